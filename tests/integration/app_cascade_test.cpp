// The application on screen: the first window, the cascade of new ones, the window count
// and the quit when it reaches zero.
#include <QWidget>

#include "ui/MessageCodes.h"
#include "app/VantoraMain.h"
#include "app_test_support.h"
#include "kit/AppDefs.h"

namespace {

using namespace app_test;

// Counts the requests and opens no box, so a test can tell that the menu item reached the
// application without a second window appearing. The counter changes while the application handles
// a message, so readers take its lock.
class AboutCounter : public VantoraApp {
public:
	void AboutRequested() override { ++aboutRequests; }
	int aboutRequests = 0;
};

// The application's count of main windows, read under its lock.
int32 CountOf(VantoraApp& app)
{
	if (!app.Lock())
		return -1;
	const int32 count = app.WindowCount();
	app.Unlock();
	return count;
}

using Launch = AppTest;

TEST_F(Launch, OpensOneWindowAt100x100ShowingThePlaceholder)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef first = Windows()[0];
		// Edges are inclusive: 100 to 399 is 300 pixels, which the native geometry states as a
		// size.
		EXPECT_EQ(first.Frame(), BRect(100, 100, 399, 399));
		EXPECT_EQ(first.Native()->geometry(), QRect(100, 100, 300, 300));
		EXPECT_EQ(first.Title(), "Vantora.C");
		EXPECT_EQ(first.Native()->windowTitle(), "Vantora.C");
		ASSERT_NE(first.InfoView(), nullptr);
		EXPECT_EQ(first.InfoView()->toPlainText(), "Drop a file here");
		EXPECT_EQ(CountOf(app), 1);
	});
}

TEST_F(Launch, MainReturnsZeroWhenTheLastWindowIsClosed)
{
	int status = -1;
	// Queued beforehand because VantoraMain() does not return until the program ends. The lambda
	// runs from its event loop and closes the only window, which is what lets the call return.
	QTimer::singleShot(0, [] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_W));
	});
	status = VantoraMain();
	EXPECT_EQ(status, 0);
}

using Cascade = AppTest;

TEST_F(Cascade, NewWindowsStep20FromTheActiveWindow)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_N));
		ASSERT_TRUE(WaitForWindows(2));
		const WindowRef second = Windows()[1];
		EXPECT_EQ(second.Frame(), BRect(120, 120, 419, 419));
		EXPECT_EQ(second.Native()->geometry(), QRect(120, 120, 300, 300));

		ASSERT_TRUE(PressShortcut(second, Qt::Key_N));
		ASSERT_TRUE(WaitForWindows(3));
		// Stepped from the second window at 120, 120. Had the first still been the reference, this
		// would be 120, 120 again.
		EXPECT_EQ(Windows()[2].Frame(), BRect(140, 140, 439, 439));
		EXPECT_EQ(CountOf(app), 3);
	});
}

TEST_F(Cascade, AResizedWindowPassesItsSizeOn)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef first = Windows()[0];
		ASSERT_TRUE(Activate(first));
		first.Native()->resize(400, 250);
		// The resize starts in Qt and reaches the kit's frame later. A new window asked for before
		// that would get the old 300 by 300 size.
		ASSERT_TRUE(WaitFor([&] { return first.Frame() == BRect(100, 100, 499, 349); }));
		ASSERT_TRUE(PressShortcut(first, Qt::Key_N));
		ASSERT_TRUE(WaitForWindows(2));
		EXPECT_EQ(Windows()[1].Frame(), BRect(120, 120, 519, 369));
		EXPECT_EQ(Windows()[1].Native()->size(), QSize(400, 250));
	});
}

TEST_F(Cascade, WithNoWindowActiveTheLastListedWindowIsTheReference)
{
	VantoraApp app;
	QWidget elsewhere;  // another program's window, in effect
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_N));
		ASSERT_TRUE(WaitForWindows(2));

		elsewhere.setGeometry(600, 600, 50, 50);
		elsewhere.show();
		elsewhere.activateWindow();
		ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, kTimeoutMs));
		for (const WindowRef& window : Windows())
			ASSERT_TRUE(WaitFor([&] {
				// Starts as true so that a window that cannot be reached counts as still active
				// and the wait fails, instead of passing unchecked.
				bool active = true;
				window.With([&](BWindow* w) { active = w->IsActive(); });
				return !active;
			}));

		// "New Window" chosen from the first window's menu, which is not the last listed.
		QAction* newWindow = Windows()[0].Item("New Window");
		ASSERT_NE(newWindow, nullptr);
		// Triggering the action does not activate its window, so no window of the application is
		// active when the request arrives. The last listed, at 120, 120, gives 140, 140; the first
		// would give 120, 120.
		newWindow->trigger();
		ASSERT_TRUE(WaitForWindows(3));
		EXPECT_EQ(Windows()[2].Frame(), BRect(140, 140, 439, 439));
	});
}

TEST_F(Cascade, AnActiveAboutBoxIsTheReferenceLikeAnyWindow)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		// A fixed-size titled window, as the About box is.
		auto* box = new BWindow(BRect(200, 200, 519, 409), "About Vantora.C",
			B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
		box->Show();
		ASSERT_TRUE(WaitForWindows(2));
		const WindowRef boxRef = Windows()[1];
		ASSERT_TRUE(Activate(boxRef));
		EXPECT_EQ(boxRef.Native()->minimumSize(), boxRef.Native()->maximumSize());

		QAction* newWindow = Windows()[0].Item("New Window");
		ASSERT_NE(newWindow, nullptr);
		newWindow->trigger();
		ASSERT_TRUE(WaitForWindows(3));
		EXPECT_EQ(Windows()[2].Frame(), BRect(220, 220, 539, 429));
		// The box is no main window: it is not counted.
		EXPECT_EQ(CountOf(app), 2);
	});
}

TEST_F(Cascade, AClosingWindowIsPassedOver)
{
	VantoraApp app;
	QWidget elsewhere;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_N));
		ASSERT_TRUE(WaitForWindows(2));
		const WindowRef second = Windows()[1];
		elsewhere.show();
		elsewhere.activateWindow();
		ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, kTimeoutMs));

		// With the application locked, the second window can close but not be deleted: it
		// stays listed and cannot be locked. With no window active, the walk would end on
		// it; it must end on the first instead.
		ASSERT_TRUE(be_app->Lock());
		ASSERT_EQ(second.messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
		// The messenger turns invalid as soon as the window stops taking messages, which is before
		// it leaves the application's list.
		const bool closed = WaitFor([&] { return !second.messenger.IsValid(); });
		const int32 listed = be_app->CountWindows();
		// Asked for while the lock is still held, because releasing it lets the closing window be
		// deleted and the case would be gone. The result (120, 120) is one step from the first
		// window; the closing one would have given (140, 140).
		const BRect frame = app.CascadeFrame(BRect(100, 100, 399, 399));
		be_app->Unlock();

		ASSERT_TRUE(closed);
		EXPECT_EQ(listed, 2);
		EXPECT_EQ(frame, BRect(120, 120, 419, 419));
		EXPECT_TRUE(WaitForWindows(1));
	});
}

using Count = AppTest;

TEST_F(Count, ClosingWindowsOneByOneQuitsExactlyAtZero)
{
	VantoraApp app;
	bool quitTooEarly = false;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_N));
		ASSERT_TRUE(WaitForWindows(2));

		// The close box of the second, then "Close" from the first's menu.
		Windows()[1].Native()->close();
		ASSERT_TRUE(WaitForWindows(1));
		// The window leaves the list before the application has necessarily counted it out, so the
		// count is waited for separately.
		ASSERT_TRUE(WaitFor([&] { return CountOf(app) == 1; }));
		// Sampled between the two closings, with one window left. An invalid messenger here would
		// mean the application quit at one and not at zero.
		quitTooEarly = !BMessenger(be_app).IsValid();
		QAction* close = Windows()[0].Item("Close");
		ASSERT_NE(close, nullptr);
		close->trigger();
		ASSERT_TRUE(WaitFor([&] { return !BMessenger(be_app).IsValid(); }));
	});
	EXPECT_FALSE(quitTooEarly);
	// Read without the lock, since the application's loop has ended by now.
	EXPECT_EQ(app.WindowCount(), 0);
	EXPECT_EQ(app.CountWindows(), 0);
}

using Menu = AppTest;

TEST_F(Menu, QuitFromTheMenuOrCtrlQClosesEveryWindow)
{
	for (const bool byShortcut : {false, true}) {
		SCOPED_TRACE(byShortcut ? "Ctrl+Q" : "menu item");
		// Made anew in each pass and destroyed at its end, so the second pass starts with one
		// window and there are never two applications at once.
		VantoraApp app;
		RunScenario(app, [&] {
			ASSERT_TRUE(WaitForWindows(1));
			ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_N));
			ASSERT_TRUE(WaitForWindows(2));
			if (byShortcut) {
				ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_Q));
			} else {
				QAction* quit = Windows()[1].Item("Quit");
				ASSERT_NE(quit, nullptr);
				quit->trigger();
			}
			ASSERT_TRUE(WaitFor([&] { return !BMessenger(be_app).IsValid(); }));
		});
		EXPECT_EQ(app.CountWindows(), 0);
	}
}

TEST_F(Menu, CloseFromTheMenuOrCtrlWClosesOnlyItsWindow)
{
	for (const bool byShortcut : {false, true}) {
		SCOPED_TRACE(byShortcut ? "Ctrl+W" : "menu item");
		VantoraApp app;
		RunScenario(app, [&] {
			ASSERT_TRUE(WaitForWindows(1));
			ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_N));
			ASSERT_TRUE(WaitForWindows(2));
			const WindowRef first = Windows()[0];
			const WindowRef second = Windows()[1];
			if (byShortcut) {
				ASSERT_TRUE(PressShortcut(second, Qt::Key_W));
			} else {
				QAction* close = second.Item("Close");
				ASSERT_NE(close, nullptr);
				close->trigger();
			}
			ASSERT_TRUE(WaitForWindows(1));
			// One window is left either way, so the token is what shows that the right one stayed
			// open.
			EXPECT_EQ(Windows()[0].token, first.token);
			EXPECT_FALSE(second.messenger.IsValid());
			EXPECT_TRUE(WaitFor([&] { return CountOf(app) == 1; }));
		});
	}
}

TEST_F(Menu, NewWindowFromTheMenuOpensAWindowThroughTheApplication)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		QAction* newWindow = Windows()[0].Item("New Window");
		ASSERT_NE(newWindow, nullptr);
		ASSERT_TRUE(Activate(Windows()[0]));
		newWindow->trigger();
		ASSERT_TRUE(WaitForWindows(2));
		EXPECT_TRUE(WaitFor([&] { return CountOf(app) == 2; }));
	});
}

TEST_F(Menu, AboutReachesAboutRequested)
{
	AboutCounter app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		QAction* about = Windows()[0].Item("About...");
		ASSERT_NE(about, nullptr);
		about->trigger();
		EXPECT_TRUE(WaitFor([&] {
			// A failed lock counts as not yet, and the wait tries again. Asking for exactly 1 also
			// means that a request delivered twice before the first look would not pass.
			if (!be_app->Lock())
				return false;
			const bool reached = app.aboutRequests == 1;
			be_app->Unlock();
			return reached;
		}));
	});
}

}  // namespace
