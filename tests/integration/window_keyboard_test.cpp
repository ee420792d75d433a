// The windows from the keyboard alone: F10 opens the File menu, the arrow keys walk it and
// Enter chooses; Escape dismisses the About box and leaves a main window as it is.
#include <QMenu>

#include "app_test_support.h"
#include "kit/AppDefs.h"

namespace {

using namespace app_test;

// The open popup menu of `window`'s menu bar, or null.
QMenu* OpenMenu(const WindowRef& window)
{
	QMenuBar* bar = window.MenuBar();
	if (bar == nullptr || bar->actions().isEmpty())
		return nullptr;
	QMenu* menu = bar->actions()[0]->menu();
	return menu != nullptr && menu->isVisible() ? menu : nullptr;
}

QString ActiveItem(const WindowRef& window)
{
	QMenu* menu = OpenMenu(window);
	return menu != nullptr && menu->activeAction() != nullptr ? menu->activeAction()->text()
															   : QString();
}

using Keyboard = AppTest;

TEST_F(Keyboard, F10OpensTheFileMenuWhereArrowsAndEnterChoose)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef first = Windows()[0];
		ASSERT_TRUE(Activate(first));
		QTest::keyClick(first.Native(), Qt::Key_F10);
		ASSERT_TRUE(WaitFor([&] { return OpenMenu(first) != nullptr; }));
		EXPECT_EQ(ActiveItem(first), "About...");
		QMenu* menu = OpenMenu(first);
		QTest::keyClick(menu, Qt::Key_Down);
		EXPECT_EQ(ActiveItem(first), "New Window");
		QTest::keyClick(menu, Qt::Key_Return);
		EXPECT_TRUE(WaitFor([&] { return OpenMenu(first) == nullptr; }));
		EXPECT_TRUE(WaitForWindows(2));
	});
}

TEST_F(Keyboard, EscapeClosesTheAboutBoxButNotAMainWindow)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef main = Windows()[0];
		ASSERT_TRUE(Activate(main));
		QTest::keyClick(main.Native(), Qt::Key_Escape);
		QTest::qWait(100);
		EXPECT_TRUE(main.messenger.IsValid());

		ASSERT_EQ(be_app->PostMessage(B_ABOUT_REQUESTED), B_OK);
		ASSERT_TRUE(WaitForWindows(2));
		const WindowRef box = Windows()[1];
		ASSERT_TRUE(Activate(box));
		QTest::keyClick(box.Native(), Qt::Key_Escape);
		EXPECT_TRUE(WaitFor([&] { return !box.messenger.IsValid(); }));
		EXPECT_TRUE(WaitForWindows(1));
		EXPECT_TRUE(main.messenger.IsValid());
	});
}

}  // namespace
