// The application without a display: its hooks, the quit request that asks every window,
// and the window list.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "kit/Application.h"
#include "kit/GraphicsDefs.h"
#include "kit/Message.h"
#include "kit/Roster.h"
#include "kit/Window.h"
#include "kit_test_support.h"

namespace {

constexpr uint32 kCheck = 0x6368636B;

class TestWindow : public BWindow {
public:
	TestWindow(BRect frame, bool agree, std::atomic<int>* deleted)
		: BWindow(frame, "test", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
		  fDeleted(deleted), agree(agree)
	{
	}
	~TestWindow() override { ++*fDeleted; }
	bool QuitRequested() override
	{
		++asked;
		return agree;
	}

	std::atomic<int>* fDeleted;
	std::atomic<bool> agree;
	std::atomic<int> asked{0};
};

class TestApp : public BApplication {
public:
	TestApp() : BApplication("application/x-vnd.test") {}

	void ReadyToRun() override
	{
		++readyToRun;
		first = new TestWindow(BRect(0, 0, 99, 99), true, &deleted);
		second = new TestWindow(BRect(50, 50, 149, 149), false, &deleted);
		first->Show();
		second->Show();
		windowsListed = CountWindows();
		listedFirst = WindowAt(0) == first && WindowAt(1) == second && WindowAt(2) == nullptr;
		PostMessage(B_ABOUT_REQUESTED);
		// The second window refuses: the application stays.
		PostMessage(B_QUIT_REQUESTED);
		PostMessage(kCheck);
	}
	void AboutRequested() override { ++aboutRequested; }
	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kCheck:
				firstAskedBeforeRefusal = first->asked.load();
				stayedAfterRefusal = true;
				second->agree = true;
				PostMessage(B_QUIT_REQUESTED);
				break;
			default:
				BApplication::MessageReceived(message);
		}
	}

	std::atomic<int> deleted{0};
	int readyToRun = 0;
	int aboutRequested = 0;
	int32 windowsListed = 0;
	bool listedFirst = false;
	bool stayedAfterRefusal = false;
	int firstAskedBeforeRefusal = 0;
	TestWindow* first = nullptr;
	TestWindow* second = nullptr;
};

TEST(Application, RunCallsItsHooksAndQuitsOnceEveryWindowAgrees)
{
	TestApp app;
	ASSERT_EQ(app.InitCheck(), B_OK);
	EXPECT_EQ(be_app, &app);
	app.Run();

	EXPECT_EQ(app.readyToRun, 1);
	EXPECT_EQ(app.aboutRequested, 1);
	EXPECT_EQ(app.windowsListed, 2);
	EXPECT_TRUE(app.listedFirst);
	EXPECT_TRUE(app.stayedAfterRefusal);
	// Windows are asked in the order listed: the first agreed and closed before the second
	// refused.
	EXPECT_EQ(app.firstAskedBeforeRefusal, 1);
	// Run returns with every window deleted.
	EXPECT_EQ(app.deleted, 2);
	EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Application, AClosedWindowIsDeletedOnTheApplicationThreadAndLeavesTheList)
{
	class App : public BApplication {
	public:
		App() : BApplication("application/x-vnd.test") {}
		void ReadyToRun() override
		{
			window = new TestWindow(BRect(0, 0, 99, 99), true, &deleted);
			window->Show();
			window->PostMessage(B_QUIT_REQUESTED);
		}
		void DispatchMessage(BMessage* message, BHandler* target) override
		{
			BApplication::DispatchMessage(message, target);
			if (window != nullptr && deleted == 1) {
				window = nullptr;
				countAfterDelete = CountWindows();
				PostMessage(B_QUIT_REQUESTED);
			}
		}
		std::atomic<int> deleted{0};
		TestWindow* window = nullptr;
		int32 countAfterDelete = -1;
	} app;
	app.Run();
	EXPECT_EQ(app.deleted, 1);
	EXPECT_EQ(app.countAfterDelete, 0);
}

TEST(Application, OnlyOneApplicationPerProcess)
{
	BApplication first("application/x-vnd.first");
	BApplication second("application/x-vnd.second");
	EXPECT_EQ(first.InitCheck(), B_OK);
	EXPECT_NE(second.InitCheck(), B_OK);
	EXPECT_EQ(be_app, &first);
}

TEST(Roster, LaunchesOnlyAMailtoForTheEmailType)
{
	const char* mail[] = {"mailto:someone@example.org"};
	const char* shell[] = {"sh"};
	// Nothing to hand it to without a display, and nothing else is ever launched.
	EXPECT_EQ(be_roster->Launch("text/x-email", 1, mail), B_NOT_SUPPORTED);
	EXPECT_EQ(be_roster->Launch("application/x-sh", 1, shell), B_NOT_SUPPORTED);
	EXPECT_EQ(be_roster->Launch("text/x-email", 1, shell), B_BAD_VALUE);
}

}  // namespace
