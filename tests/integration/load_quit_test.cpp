// Quitting while reports run: the quit waits for what a report does in this process (here a
// gate in front of its reader), cuts its parse short, then every window closes, the About
// box too, and Run (and the program's main path) returns.
#include "VantoraMain.h"
#include "load_support.h"

namespace {

using namespace load_test;

// How the quit is asked for.
enum class QuitBy { Shortcut, QuitRequest };

struct Running {
	std::vector<WindowRef> reporting;
	WindowRef idle;
	WindowRef box;
};

// With the first window idle and the About box open, drops a held file on each of `count`
// new windows and waits until all their reports are under way.
void StartHeldReports(int count, const NamedCopies& copies, GatedReaders& readers,
	Running* running)
{
	ASSERT_TRUE(WaitForWindows(1));
	ASSERT_EQ(be_app->PostMessage(B_ABOUT_REQUESTED), B_OK);
	ASSERT_TRUE(WaitForWindows(2));
	ASSERT_TRUE(OpenMainWindows(static_cast<size_t>(count) + 2));
	std::vector<WindowRef> windows = Windows();
	running->idle = windows[0];
	running->box = windows[1];
	ASSERT_EQ(running->box.Title(), "About Vantora.C");
	running->reporting.assign(windows.begin() + 2, windows.end());
	for (int i = 0; i < count; ++i) {
		const std::string held = copies.Copy("wav-s16-stereo-44100.wav",
			"held-" + std::to_string(i) + ".wav");
		ASSERT_FALSE(held.empty());
		ASSERT_TRUE(DropFiles(running->reporting[static_cast<size_t>(i)], {held}));
	}
	ASSERT_TRUE(readers.WaitUntilHeld(count));
}

void AskToQuit(QuitBy by, const Running& running)
{
	switch (by) {
		case QuitBy::Shortcut:
			ASSERT_TRUE(ActivateNative(running.idle));
			QTest::keyClick(running.idle.Native(), Qt::Key_Q, Qt::ControlModifier);
			break;
		case QuitBy::QuitRequest:
			ASSERT_EQ(be_app->PostMessage(B_QUIT_REQUESTED), B_OK);
			break;
	}
}

// Waits until every window of `running` and the application itself have quit. The
// application may be waiting for a window's lock meanwhile: nothing here takes its lock.
bool AllGone(const Running& running, const BMessenger& app)
{
	return WaitFor([&] {
		if (app.IsValid() || running.idle.messenger.IsValid() || running.box.messenger.IsValid())
			return false;
		for (const WindowRef& window : running.reporting)
			if (window.messenger.IsValid())
				return false;
		return true;
	}, kLoadTimeoutMs);
}

class QuitWhileReporting : public AppTest, public testing::WithParamInterface<QuitBy> {};

TEST_P(QuitWhileReporting, WaitsForTheHeldReportsCutsThemShortClosesEveryWindowAndRunReturns)
{
	const int count = 50;
	NamedCopies copies;
	GatedReaders readers;
	VantoraApp app;
	const BMessenger appMessenger(&app);
	bool stillThereWhileHeld = false;
	RunScenario(app, [&] {
		const auto release = readers.ReleasedOnExit();
		Running running;
		StartHeldReports(count, copies, readers, &running);
		if (HasFatalFailure())
			return;
		AskToQuit(GetParam(), running);
		if (HasFatalFailure())
			return;
		// The quit is under way, and cannot get past a window that is busy with its report.
		EXPECT_TRUE(WaitFor([&] { return IsBusy(appMessenger); }));
		QTest::qWait(100);
		stillThereWhileHeld = appMessenger.IsValid() && running.reporting.back().messenger.IsValid();
		readers.Release();
		EXPECT_TRUE(AllGone(running, appMessenger));
	});
	// Run has returned: every window is gone, and every report was cut short before its parse.
	EXPECT_TRUE(stillThereWhileHeld);
	EXPECT_EQ(app.CountWindows(), 0);
	EXPECT_EQ(readers.ledger.released.load(), 0);
	EXPECT_EQ(readers.ledger.destroyed.load(), count);
	EXPECT_FALSE(readers.ledger.gateTimedOut.load());
}

INSTANTIATE_TEST_SUITE_P(Load, QuitWhileReporting,
	testing::Values(QuitBy::Shortcut, QuitBy::QuitRequest),
	[](const testing::TestParamInfo<QuitBy>& info) {
		return info.param == QuitBy::Shortcut ? "CtrlQ" : "QuitRequest";
	});

using QuitBehindDrops = AppTest;

TEST_F(QuitBehindDrops, WaitsForTheReportAtHandNotForEveryDropQueuedBehindIt)
{
	const int queued = 1000;
	NamedCopies copies;
	const std::string held = copies.Copy("wav-s16-stereo-44100.wav", "held-first.wav");
	ASSERT_FALSE(held.empty());
	const std::string quick = Fixture("flac-s16-stereo-44100.flac");
	GatedReaders readers;
	VantoraApp app;
	RunScenario(app, [&] {
		const auto release = readers.ReleasedOnExit();
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(DropFiles(window, {held}));
		ASSERT_TRUE(readers.WaitUntilHeld(1));
		for (int i = 0; i < queued; ++i)
			ASSERT_TRUE(DropFiles(window, {quick}));
		ASSERT_EQ(be_app->PostMessage(B_QUIT_REQUESTED), B_OK);
		// The application is at the window's lock, waiting for the held report.
		const BMessenger application(be_app);
		ASSERT_TRUE(WaitFor([&] { return IsBusy(application); }));
		QTest::qWait(200);
		readers.Release();
		ASSERT_TRUE(WaitFor([&] { return !window.messenger.IsValid(); }, kLoadTimeoutMs));
	});
	// The drops still queued were dropped with the window, unread.
	EXPECT_EQ(readers.ledger.opened.load(), 1);
	EXPECT_EQ(readers.ledger.destroyed.load(), 1);
	EXPECT_EQ(app.CountWindows(), 0);
}

using QuitFromMain = AppTest;

TEST_F(QuitFromMain, ReturnsZeroWhenQuitWhileReportsRun)
{
	const int count = 10;
	NamedCopies copies;
	GatedReaders readers;
	QTimer::singleShot(0, [&] {
		const auto release = readers.ReleasedOnExit();
		Running running;
		StartHeldReports(count, copies, readers, &running);
		if (!HasFatalFailure()) {
			AskToQuit(QuitBy::Shortcut, running);
			// Ctrl+Q reached the application, which now waits for the held reports.
			EXPECT_TRUE(WaitFor([] { return IsBusy(BMessenger(be_app)); }));
		}
		// Whatever happened above, the program is asked to quit: main must come back.
		be_app->PostMessage(B_QUIT_REQUESTED);
	});
	const int status = VantoraMain();
	EXPECT_EQ(status, 0);
	EXPECT_EQ(be_app, nullptr);
	EXPECT_EQ(readers.ledger.released.load(), 0);
	EXPECT_EQ(readers.ledger.destroyed.load(), count);
}

}  // namespace
