// A long report delays only its own window: the others take drops, resize, and open new
// windows, the About box and a quit at once, while it is held.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app_test_support.h"
#include "kit/AppDefs.h"
#include "kit/Entry.h"
#include "media/MediaReader.h"

namespace {

using namespace app_test;

// Opening "slow.wav" waits until the test lets it go (10 s at most); others open at once.
class SlowOpening {
public:
	SlowOpening()
	{
		SetMediaReaderFactory([this](const entry_ref& ref) {
			if (ref.name() == "slow.wav") {
				entered = true;
				std::unique_lock guard(fMutex);
				fReleased.wait_for(guard, std::chrono::seconds(10), [this] { return fRelease; });
			}
			return OpenIsolatedReader(ref);
		});
	}
	~SlowOpening()
	{
		Release();
		SetMediaReaderFactory({});
	}
	void Release()
	{
		{
			std::lock_guard guard(fMutex);
			fRelease = true;
		}
		fReleased.notify_all();
	}
	std::atomic<bool> entered{false};

private:
	std::mutex fMutex;
	std::condition_variable fReleased;
	bool fRelease = false;
};

using SlowReport = AppTest;

// A window whose report is held, and another, active one; both on screen.
struct HeldReport {
	WindowRef reporting;
	WindowRef other;
};

void StartHeldReport(const std::string& slow, SlowOpening& opening, HeldReport* held)
{
	ASSERT_TRUE(WaitForWindows(1));
	ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_N));
	ASSERT_TRUE(WaitForWindows(2));
	held->reporting = Windows()[0];
	held->other = Windows()[1];
	ASSERT_TRUE(DropFiles(held->reporting, {slow}));
	ASSERT_TRUE(WaitFor([&] { return opening.entered.load(); }));
	ASSERT_TRUE(Activate(held->other));
}

TEST_F(SlowReport, OtherWindowsRepaintTakeDropsAndAnswerTheirMenus)
{
	MediaFiles files;
	const std::string slow = files.Wav("slow.wav");
	const std::string fast = files.Wav("fast.wav");
	ASSERT_FALSE(slow.empty());
	ASSERT_FALSE(fast.empty());
	SlowOpening opening;
	VantoraApp app;
	RunScenario(app, [&] {
		HeldReport held;
		StartHeldReport(slow, opening, &held);
		if (HasFatalFailure())
			return;
		const WindowRef& reporting = held.reporting;
		const WindowRef& other = held.other;

		// The reporting window is busy (its title is set, its report not written yet)...
		ASSERT_TRUE(DropFiles(other, {fast}));
		ASSERT_TRUE(WaitFor([&] { return other.Native()->windowTitle() == "fast.wav"; }));
		EXPECT_TRUE(other.InfoView()->toPlainText().startsWith("BMediaFile info :\n"));
		other.Native()->resize(350, 320);
		ASSERT_TRUE(WaitFor([&] { return other.InfoView()->width() == 336; }));

		// ...and "New Window" and "About..." from the other window open theirs at once,
		// cascaded from it, while the report is still held.
		QAction* newWindow = other.Item("New Window");
		ASSERT_NE(newWindow, nullptr);
		newWindow->trigger();
		ASSERT_TRUE(WaitForWindows(3));
		BRect expected = other.Frame();
		expected.OffsetBy(20, 20);
		EXPECT_EQ(Windows()[2].Frame(), expected);

		ASSERT_TRUE(Activate(other));
		QAction* about = other.Item("About...");
		ASSERT_NE(about, nullptr);
		about->trigger();
		ASSERT_TRUE(WaitForWindows(4));
		const WindowRef box = Windows()[3];
		EXPECT_EQ(box.Title(), "About Vantora.C");
		EXPECT_EQ(box.Frame().left, other.Frame().left + 20);
		EXPECT_EQ(box.Frame().top, other.Frame().top + 20);

		EXPECT_EQ(reporting.InfoView()->toPlainText(), "Drop a file here");
		opening.Release();
		ASSERT_TRUE(WaitFor([&] { return reporting.Native()->windowTitle() == "slow.wav"; }));
		EXPECT_TRUE(WaitFor(
			[&] { return reporting.InfoView()->toPlainText().startsWith("BMediaFile info :\n"); }));
	});
}

TEST_F(SlowReport, QuitFromAnotherWindowClosesTheRestAtOnceAndTheBusyOneAfterItsReport)
{
	MediaFiles files;
	const std::string slow = files.Wav("slow.wav");
	ASSERT_FALSE(slow.empty());
	SlowOpening opening;
	VantoraApp app;
	const BMessenger application(&app);
	bool reportingStayedWhileHeld = false;
	RunScenario(app, [&] {
		HeldReport held;
		StartHeldReport(slow, opening, &held);
		if (HasFatalFailure())
			return;
		ASSERT_EQ(be_app->PostMessage(B_ABOUT_REQUESTED), B_OK);
		ASSERT_TRUE(WaitForWindows(3));
		const WindowRef box = Windows()[2];

		ASSERT_TRUE(Activate(held.other));
		QAction* quit = held.other.Item("Quit");
		ASSERT_NE(quit, nullptr);
		quit->trigger();
		EXPECT_TRUE(WaitFor([&] { return !held.other.messenger.IsValid() && !box.messenger.IsValid(); }));
		QTest::qWait(100);
		reportingStayedWhileHeld = held.reporting.messenger.IsValid() && application.IsValid();

		// Once its report is done, the busy window closes and the program ends.
		opening.Release();
		EXPECT_TRUE(WaitFor([&] { return !held.reporting.messenger.IsValid(); }));
		EXPECT_TRUE(WaitFor([&] { return !application.IsValid(); }));
	});
	EXPECT_TRUE(reportingStayedWhileHeld);
	EXPECT_EQ(app.CountWindows(), 0);
}

}  // namespace
