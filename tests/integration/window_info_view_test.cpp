// The main window on screen: its layout, the info view's drops, focus, margins and
// read-only text.
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>

#include "app_test_support.h"
#include "kit/AppDefs.h"
#include "kit/Message.h"
#include "kit/TextView.h"

namespace {

using namespace app_test;

using MainWindow = AppTest;

// Everything is measured against a 300 by 300 window: the bar spans its full width, and below it
// the 286 wide view and the 14 wide scroll bar share the 300 units with no gap or overlap.
TEST_F(MainWindow, HasTheFileMenuAndTheInfoViewBelowItWithTheBarAtItsRight)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		QMenuBar* bar = window.MenuBar();
		ASSERT_NE(bar, nullptr);
		ASSERT_EQ(bar->actions().size(), 1);
		EXPECT_EQ(bar->actions()[0]->text(), "File");
		QMenu* file = bar->actions()[0]->menu();
		ASSERT_NE(file, nullptr);
		struct Item {
			QString label;
			QKeySequence shortcut;
		};
		// The order matters, since entry i is compared with action i. An empty QKeySequence means
		// the item must have no shortcut.
		const std::vector<Item> expected = {
			{"About...", QKeySequence()},
			{"New Window", QKeySequence(Qt::CTRL | Qt::Key_N)},
			{"Close", QKeySequence(Qt::CTRL | Qt::Key_W)},
			{"Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
		};
		// A different count ends the scenario here, before the loop could index past the end of
		// the shorter list.
		ASSERT_EQ(file->actions().size(), static_cast<qsizetype>(expected.size()));
		for (size_t i = 0; i < expected.size(); ++i) {
			EXPECT_EQ(file->actions()[static_cast<int>(i)]->text(), expected[i].label);
			EXPECT_EQ(file->actions()[static_cast<int>(i)]->shortcut(), expected[i].shortcut);
		}

		// Asked of the display instead of written as a number, because the top and the height of
		// everything below the bar derive from it.
		const int menuHeight = static_cast<int>(QtDisplay::Instance()->MenuBarHeight());
		EXPECT_EQ(bar->geometry(), QRect(0, 0, 300, menuHeight));
		TextViewWidget* view = window.InfoView();
		ASSERT_NE(view, nullptr);
		// The view is nested in other widgets, so its own position is relative to its parent;
		// mapTo turns it into window coordinates.
		const QRect viewRect(view->mapTo(window.Native(), QPoint(0, 0)), view->size());
		EXPECT_EQ(viewRect, QRect(0, menuHeight, 286, 300 - menuHeight));
		// This is a sibling of the view, found by its object name, not the bar that the text
		// widget owns itself.
		auto* scrollBar = view->parentWidget()->findChild<QScrollBar*>("verticalScrollBar");
		ASSERT_NE(scrollBar, nullptr);
		EXPECT_TRUE(scrollBar->isVisible());
		EXPECT_EQ(QRect(scrollBar->mapTo(window.Native(), QPoint(0, 0)), scrollBar->size()),
			QRect(286, menuHeight, 14, 300 - menuHeight));

		window.With([&](BWindow* w) {
			ASSERT_GE(w->CountChildren(), 2);
			EXPECT_STREQ(w->ChildAt(0)->Name(), "menubar");
			// A BRect names its last unit while a QRect takes a size: the 300 wide bar ends at
			// 299, and its bottom is menuHeight - 1.
			EXPECT_EQ(w->ChildAt(0)->Frame(), BRect(0, 0, 299, menuHeight - 1));
		});
	});
}

TEST_F(MainWindow, TheInfoViewTakesTheFocusAndIsReadOnlyButSelectableAndCopyable)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(Activate(window));
		TextViewWidget* view = window.InfoView();
		ASSERT_NE(view, nullptr);
		EXPECT_TRUE(WaitFor([&] { return view->hasFocus(); }));
		window.With([](BWindow* w) {
			auto* focus = dynamic_cast<BTextView*>(w->CurrentFocus());
			ASSERT_NE(focus, nullptr);
			EXPECT_STREQ(focus->Text(), "Drop a file here");
		});

		// The flag alone would not prove much, so real key events follow, and the text must come
		// through them unchanged.
		EXPECT_TRUE(view->isReadOnly());
		QTest::keyClicks(view, "typed");
		QTest::keyClick(view, Qt::Key_Backspace);
		EXPECT_EQ(view->toPlainText(), "Drop a file here");

		// Cleared first, so that text left over from earlier cannot pass for the copy.
		QApplication::clipboard()->clear();
		QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
		QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
		EXPECT_EQ(QApplication::clipboard()->text(), "Drop a file here");
	});
}

// The text is set on the kit's view and copied from the Qt widget, so the check covers the way
// between them as well as the copy itself.
TEST_F(MainWindow, ACopyIsPlainTextAloneExactlyTheSelectedLines)
{
	// Lines as a report has them, with a character that plain-text conversions like to
	// change (a non-breaking space) and one from outside Latin-1.
	const std::string text = "BMediaFile info :\ncopyright : No\u00a0copyright info\n"
							 "1 track(s)\n\tname : \u97f3\u697d\nlast line";
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(Activate(window));
		TextViewWidget* view = window.InfoView();
		ASSERT_NE(view, nullptr);
		window.With([&](BWindow* w) {
			auto* focus = dynamic_cast<BTextView*>(w->CurrentFocus());
			ASSERT_NE(focus, nullptr);
			focus->SetText(text.c_str());
		});
		// The widget gets the new text some time after SetText, so keys sent at once could act on
		// the placeholder.
		ASSERT_TRUE(WaitFor([&] { return view->toPlainText().startsWith("BMediaFile"); }));
		ASSERT_TRUE(WaitFor([&] { return view->hasFocus(); }));

		// The returned data belongs to the clipboard and may become invalid when its contents
		// change, so each result must be checked before the next call.
		const auto copied = [&] {
			QApplication::clipboard()->clear();
			QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
			return QApplication::clipboard()->mimeData();
		};
		QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
		const QMimeData* all = copied();
		ASSERT_NE(all, nullptr);
		EXPECT_EQ(all->formats().join(' ').toStdString(), "text/plain");
		// Compared as UTF-8 bytes: the non-breaking space is C2 A0 and would differ from a plain
		// space, 20.
		EXPECT_EQ(all->data("text/plain").toStdString(), text);
		EXPECT_EQ(all->text().toStdString(), text);

		// Two whole lines from the keyboard: those lines and the break after the second.
		QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
		QTest::keyClick(view, Qt::Key_Down);
		QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
		QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
		const QMimeData* lines = copied();
		ASSERT_NE(lines, nullptr);
		EXPECT_EQ(lines->formats().join(' ').toStdString(), "text/plain");
		EXPECT_EQ(lines->data("text/plain").toStdString(),
			"copyright : No\u00a0copyright info\n1 track(s)\n");
	});
}

TEST_F(MainWindow, TheMarginsAroundTheTextArePaintedInTheViewsColor)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		TextViewWidget* view = Windows()[0].InfoView();
		ASSERT_NE(view, nullptr);
		const QColor base = view->palette().color(QPalette::Base);
		// Otherwise there is nothing to tell apart.
		ASSERT_NE(view->palette().color(QPalette::Window), base);
		// Until the viewport has moved in by 3 there is no left margin to look at. The grab below
		// takes the whole widget, so the points with x or y under 3 lie outside the viewport.
		ASSERT_TRUE(WaitFor([&] { return view->viewport()->geometry().left() == 3; }));
		const QImage image = view->grab().toImage();
		// The left and top margins, and a blank spot of the text area below the placeholder.
		for (const QPoint at : {QPoint(1, 100), QPoint(0, 200), QPoint(100, 1), QPoint(150, 0),
				 QPoint(150, 200)})
			EXPECT_EQ(image.pixelColor(at), base) << at.x() << "," << at.y();
	});
}

TEST_F(MainWindow, TheReadOnlyViewShowsNoCaretYetSelectsFromTheKeyboard)
{
	// The flash time belongs to the whole application, so it is kept here and put back at the end.
	const int flashTime = QApplication::cursorFlashTime();
	QApplication::setCursorFlashTime(0);  // a caret would stay on, not blink
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(Activate(window));
		TextViewWidget* view = window.InfoView();
		ASSERT_NE(view, nullptr);
		ASSERT_TRUE(WaitFor([&] { return view->hasFocus(); }));
		QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
		QTest::qWait(50);
		// Where the caret would stand, just after the last character: only the background.
		const QRect caret = view->cursorRect().translated(view->viewport()->geometry().topLeft());
		// cursorRect is in viewport coordinates and grab wants the widget's, hence the shift by
		// the viewport's corner. The strip is 2 pixels wide, and one pixel of another color is
		// enough to fail.
		const QImage image = view->grab(QRect(caret.left(), caret.top(), 2, caret.height())).toImage();
		const QColor base = view->palette().color(QPalette::Base);
		int ink = 0;
		for (int y = 0; y < image.height(); ++y)
			for (int x = 0; x < image.width(); ++x)
				ink += image.pixelColor(x, y) != base ? 1 : 0;
		EXPECT_EQ(ink, 0);

		// Shift+Left takes the last "e", and with Ctrl the selection then grows back to the start
		// of the word.
		QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
		QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
		EXPECT_EQ(view->textCursor().selectedText(), "here");
	});
	// A failed ASSERT leaves only the lambda, so this line still runs after one.
	QApplication::setCursorFlashTime(flashTime);
}

// A window 500 wide leaves 500 - 14 = 486 for the view. Its BRect is then 485 wide, the text runs
// from 3 to 482, and the viewport is 486 - 6 = 480 wide. Only the top has a margin in height, none
// the bottom.
TEST_F(MainWindow, KeepsThreeUnitMarginsWhenResized)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		window.Native()->resize(500, 260);
		TextViewWidget* view = window.InfoView();
		ASSERT_NE(view, nullptr);
		// The kit's text rectangle, and the widget once the update has arrived.
		ASSERT_TRUE(WaitFor([&] { return view->width() == 486; }));
		window.With([](BWindow* w) {
			auto* info = dynamic_cast<BTextView*>(w->CurrentFocus());
			ASSERT_NE(info, nullptr);
			const BRect bounds = info->Bounds();
			EXPECT_EQ(bounds.Width(), 485);
			EXPECT_EQ(info->TextRect(), BRect(3, 3, bounds.right - 3, bounds.bottom));
		});
		EXPECT_TRUE(WaitFor([&] {
			return view->viewport()->geometry() == QRect(3, 3, 480, view->height() - 3);
		}));
	});
}

TEST_F(MainWindow, AFileDropReportsItAndANonFileDropEmptiesTheViewAndKeepsTheTitle)
{
	MediaFiles files;
	const std::string wav = files.Wav("tone.wav");
	ASSERT_FALSE(wav.empty());
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(DropFiles(window, {wav}));
		// The text check that follows has no wait of its own, so the report must be in the view by
		// the time the title changes.
		ASSERT_TRUE(WaitFor([&] { return window.Native()->windowTitle() == "tone.wav"; }));
		TextViewWidget* view = window.InfoView();
		EXPECT_TRUE(view->toPlainText().startsWith("BMediaFile info :\n"));
		// The report is read from its top, and the bar beside the view scrolls it.
		EXPECT_EQ(view->verticalScrollBar()->value(), 0);
		auto* bar = view->parentWidget()->findChild<QScrollBar*>("verticalScrollBar");
		ASSERT_NE(bar, nullptr);
		// With a maximum of 0 the next steps would prove nothing, so the report has to be longer
		// than the view.
		ASSERT_TRUE(WaitFor([&] { return bar->maximum() > 0; }));
		EXPECT_EQ(bar->maximum(), view->verticalScrollBar()->maximum());
		bar->setValue(bar->maximum());
		EXPECT_EQ(view->verticalScrollBar()->value(), bar->maximum());

		QMimeData text;
		text.setText("just some text");
		ASSERT_TRUE(Drop(view->viewport(), &text));
		ASSERT_TRUE(WaitFor([&] { return view->toPlainText().isEmpty(); }));
		EXPECT_EQ(window.Title(), "tone.wav");

		QMimeData remote;
		remote.setUrls({QUrl("https://example.org/tone.wav")});
		// The text drop left the view empty, so it is filled again; otherwise the remote URL's
		// emptying could not be seen.
		ASSERT_TRUE(DropFiles(window, {wav}));
		ASSERT_TRUE(WaitFor([&] { return !view->toPlainText().isEmpty(); }));
		ASSERT_TRUE(Drop(view->viewport(), &remote));
		ASSERT_TRUE(WaitFor([&] { return view->toPlainText().isEmpty(); }));
		EXPECT_EQ(window.Native()->windowTitle(), "tone.wav");
	});
}

// The title follows the dropped file even when no report can be made, and the view then holds the
// error line alone.
TEST_F(MainWindow, ADropOfAFileThatIsNoMediaNamesTheWindowAfterIt)
{
	MediaFiles files;
	const std::string notes = files.Text("notes.txt", "not a media file\n");
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(DropFiles(window, {notes}));
		ASSERT_TRUE(WaitFor([&] { return window.Native()->windowTitle() == "notes.txt"; }));
		EXPECT_EQ(window.InfoView()->toPlainText(), "Not a valid media file\n");
	});
}

}  // namespace
