// Quitting while reports run: the idle windows and the About box close at once, each
// reporting window right after the work at hand, its parse cut short, and Run (and the
// program's main path) returns.
#include "app/VantoraMain.h"
#include "load_support.h"
#include "kit/AppDefs.h"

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

// Waits until the quit has been through the application: `idle` has closed, and the
// application's lock can be had, so the handling of the quit request is over.
bool QuitHandled(const WindowRef& idle)
{
	return WaitFor([&] { return !idle.messenger.IsValid(); }) &&
		WaitFor([] { return !IsBusy(BMessenger(be_app)); });
}

// Waits until every window of `running` and the application itself have quit. Nothing here
// takes the application's lock.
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

TEST_P(QuitWhileReporting, ClosesTheRestAtOnceCutsTheHeldReportsShortAndRunReturns)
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
		// The idle window and the box close without waiting for the reports; the reporting
		// windows stay until theirs are done.
		EXPECT_TRUE(QuitHandled(running.idle));
		EXPECT_TRUE(WaitFor([&] { return !running.box.messenger.IsValid(); }));
		QTest::qWait(100);
		stillThereWhileHeld = appMessenger.IsValid();
		for (const WindowRef& window : running.reporting)
			stillThereWhileHeld = stillThereWhileHeld && window.messenger.IsValid();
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
		ASSERT_TRUE(OpenMainWindows(2));
		const WindowRef window = Windows()[0];
		const WindowRef idle = Windows()[1];
		ASSERT_TRUE(DropFiles(window, {held}));
		ASSERT_TRUE(readers.WaitUntilHeld(1));
		for (int i = 0; i < queued; ++i)
			ASSERT_TRUE(DropFiles(window, {quick}));
		ASSERT_EQ(be_app->PostMessage(B_QUIT_REQUESTED), B_OK);
		// The quit has asked the busy window to close after the report at hand.
		ASSERT_TRUE(QuitHandled(idle));
		QTest::qWait(200);
		EXPECT_TRUE(window.messenger.IsValid());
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
			// Ctrl+Q reached the application: the idle window is gone, the reports held.
			EXPECT_TRUE(QuitHandled(running.idle));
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
