// Start-up work the program hands to the display (loading the media libraries) waits for
// the first window: it runs once, when that window has been painted, and never again.
#include <QApplication>

#include "ui/MessageCodes.h"
#include "app_test_support.h"

namespace {

using namespace app_test;

int VisibleNativeWindows()
{
	int visible = 0;
	for (QWidget* widget : QApplication::topLevelWidgets())
		if (qobject_cast<NativeWindow*>(widget) != nullptr && widget->isVisible())
			++visible;
	return visible;
}

using StartupWork = AppTest;

TEST_F(StartupWork, RunsOnceWhenTheFirstWindowHasBeenPainted)
{
	int calls = 0;
	int visibleAtCall = -1;
	bool exposedAtCall = false;
	fDisplay.AfterFirstWindowShown([&] {
		++calls;
		visibleAtCall = VisibleNativeWindows();
		for (QWidget* widget : QApplication::topLevelWidgets())
			if (auto* native = qobject_cast<NativeWindow*>(widget))
				exposedAtCall = exposedAtCall || !native->visibleRegion().isEmpty();
	});
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(WaitFor([&] { return calls > 0; }));
		EXPECT_EQ(visibleAtCall, 1);
		EXPECT_TRUE(exposedAtCall);

		be_app->PostMessage(MSG_NEW_WINDOW);
		ASSERT_TRUE(WaitForWindows(2));
		// Both windows have painted by now; the work still ran only for the first.
		QTest::qWait(100);
		EXPECT_EQ(calls, 1);
	});
}

}  // namespace
