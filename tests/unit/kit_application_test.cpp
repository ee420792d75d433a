// The application without a display: its hooks, the quit request that asks every window
// without waiting for a busy one, and the window list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kit/AppDefs.h"
#include "kit/Application.h"
#include "kit/GraphicsDefs.h"
#include "kit/Message.h"
#include "kit/Roster.h"
#include "kit/Window.h"
#include "kit_test_support.h"

namespace {

using kit_test::WaitUntil;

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

// A window that works on kBlock until the gate opens, as a main window reports on a file
// that does not come; what it handles, is asked and how it ends goes to a shared record.
struct BusyRecord {
	kit_test::Signal entered;
	kit_test::Signal gate;
	std::atomic<BWindow*> window{nullptr};
	std::atomic<bool> agree{true};
	std::atomic<int> asked{0};
	std::atomic<int> countedAfterWork{0};
	std::atomic<int> deleted{0};
};

constexpr uint32 kBlock = 0x626C636B;
constexpr uint32 kCount = 0x636F756E;
constexpr BRect kMovedWhileBusy(300, 200, 399, 299);

class BusyWindow : public BWindow {
public:
	explicit BusyWindow(BusyRecord* record)
		: BWindow(BRect(0, 0, 99, 99), "busy", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
		  fRecord(record)
	{
		record->window = this;
	}
	~BusyWindow() override
	{
		fRecord->window = nullptr;
		++fRecord->deleted;
	}
	void MessageReceived(BMessage* message) override
	{
		switch (message->what) {
			case kBlock:
				MoveTo(kMovedWhileBusy.left, kMovedWhileBusy.top);
				fRecord->entered.Set();
				fRecord->gate.Wait();
				break;
			case kCount:
				++fRecord->countedAfterWork;
				break;
			default:
				BWindow::MessageReceived(message);
		}
	}
	bool QuitRequested() override
	{
		++fRecord->asked;
		return fRecord->agree.load();
	}

private:
	BusyRecord* fRecord;
};

// An idle window and a busy one with messages queued behind its work.
class BusyApp : public BApplication {
public:
	BusyApp() : BApplication("application/x-vnd.test") {}
	void ReadyToRun() override
	{
		(new TestWindow(BRect(0, 0, 99, 99), true, &idleDeleted))->Show();
		auto* window = new BusyWindow(&busy);
		window->Show();
		window->PostMessage(kBlock);
		for (int i = 0; i < 10; ++i)
			window->PostMessage(kCount);
	}
	std::atomic<int> idleDeleted{0};
	BusyRecord busy;
};

TEST(Application, AQuitClosesIdleWindowsAtOnceAndABusyOneRightAfterItsMessage)
{
	BusyApp app;
	std::atomic<bool> idleGoneWhileBusy{false};
	std::atomic<bool> appFreeWhileBusy{false};
	std::atomic<int> askedWhileBusy{-1};
	BRect frameWhileBusy;
	std::thread driver([&] {
		if (!app.busy.entered.Wait()) {
			app.busy.gate.Set();
			return;
		}
		// Read without the window's lock, which its work holds.
		frameWhileBusy = app.busy.window.load()->Frame();
		app.PostMessage(B_QUIT_REQUESTED);
		idleGoneWhileBusy = WaitUntil([&] { return app.idleDeleted.load() == 1; });
		appFreeWhileBusy = app.LockWithTimeout(5'000'000) == B_OK;
		if (appFreeWhileBusy)
			app.Unlock();
		askedWhileBusy = app.busy.asked.load();
		app.busy.gate.Set();
	});
	app.Run();
	driver.join();

	EXPECT_EQ(frameWhileBusy, kMovedWhileBusy);
	EXPECT_TRUE(idleGoneWhileBusy);
	EXPECT_TRUE(appFreeWhileBusy);
	EXPECT_EQ(askedWhileBusy.load(), 0);
	// Asked once, right after its work: what was queued behind it went with it, unread.
	EXPECT_EQ(app.busy.asked.load(), 1);
	EXPECT_EQ(app.busy.countedAfterWork.load(), 0);
	EXPECT_EQ(app.busy.deleted.load(), 1);
	EXPECT_EQ(app.CountWindows(), 0);
}

TEST(Application, ABusyWindowThatRefusesKeepsTheApplicationUntilAskedAgain)
{
	BusyApp app;
	app.busy.agree = false;
	std::atomic<bool> refused{false};
	std::atomic<bool> stayed{false};
	std::thread driver([&] {
		if (!app.busy.entered.Wait()) {
			app.busy.gate.Set();
			return;
		}
		app.PostMessage(B_QUIT_REQUESTED);
		WaitUntil([&] { return app.idleDeleted.load() == 1; });
		app.busy.gate.Set();
		refused = WaitUntil([&] { return app.busy.asked.load() == 1; });
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		stayed = app.IsRunning() && app.busy.deleted.load() == 0;
		// Asked again, now idle, it agrees and the application quits.
		app.busy.agree = true;
		app.PostMessage(B_QUIT_REQUESTED);
	});
	app.Run();
	driver.join();

	EXPECT_TRUE(refused);
	EXPECT_TRUE(stayed);
	EXPECT_EQ(app.busy.asked.load(), 2);
	// It handled its queue while it stayed.
	EXPECT_EQ(app.busy.countedAfterWork.load(), 10);
	EXPECT_EQ(app.busy.deleted.load(), 1);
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
