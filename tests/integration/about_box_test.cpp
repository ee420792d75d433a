// The About box: where it opens, what it holds and shows, that only one is open, and every
// way it closes.
#include <QImage>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/MessageCodes.h"
#include "ui/VantoraAboutBox.h"
#include "app_test_support.h"
#include "kit/AppDefs.h"
#include "kit/Button.h"
#include "kit/TextView.h"

namespace {

using namespace app_test;

const std::string kAboutText =
	"\n\n\tVantora.C version 1.0.2-P6\n\n\t\xC2\xA9 2026 Tamsel Software\n"
	"\t<vantora@tamsel.example>\n\n"
	"\tThis program comes with no warranty.\n"
	"\t\tIt is provided as is.\n"
	"\tIn no event is the author liable\n"
	"\t\tfor any damage that comes of using\n"
	"\t\tthis program or its reports.";
constexpr rgb_color kLightGrey{216, 216, 216, 255};
const QColor kLightGreyQt(216, 216, 216);

// A box laid out at `left`, `top`: 319 by 209 units.
BRect BoxFrameAt(float left, float top)
{
	// BRect edges are inclusive, so 319 by 209 units cover 320 by 210 pixels, the size the Qt
	// checks use. At 120, 120 the right edge is 439 and the bottom edge 329.
	return BRect(left, top, left + 319, top + 209);
}

int32 CountOf(VantoraApp& app)
{
	// A failed lock gives -1, which no expected count equals, so the comparing test fails instead
	// of reading the count unlocked.
	if (!app.Lock())
		return -1;
	const int32 count = app.WindowCount();
	app.Unlock();
	return count;
}

// The application's windows titled `title`.
std::vector<WindowRef> Titled(const std::string& title)
{
	std::vector<WindowRef> found;
	for (const WindowRef& window : Windows())
		if (window.Title() == title)
			found.push_back(window);
	return found;
}

// Chooses "About..." in `window`'s File menu; true once exactly one box is on screen.
bool ChooseAbout(const WindowRef& window)
{
	QAction* about = window.Item("About...");
	if (about == nullptr)
		return false;
	// The trigger comes back before the box is sure to exist, so the wait looks the windows up
	// afresh on each try and also asks for a visible native window. If a box is already open, the
	// wait can succeed at once.
	about->trigger();
	return WaitFor([] {
		const auto boxes = Titled("About Vantora.C");
		return boxes.size() == 1 && boxes[0].Native() != nullptr && boxes[0].Native()->isVisible();
	});
}

WindowRef TheBox()
{
	const auto boxes = Titled("About Vantora.C");
	return boxes.empty() ? WindowRef{} : boxes[0];
}

bool IsActive(const WindowRef& window)
{
	// Stays false when the window is gone and the callback does not run. The kit and Qt must both
	// call the window active, as one may learn of a change before the other.
	bool active = false;
	window.With([&](BWindow* w) { active = w->IsActive(); });
	return active && window.Native() != nullptr && window.Native()->isActiveWindow();
}

// The box's buttons on screen, "Send mail" first.
QList<QPushButton*> Buttons(const WindowRef& box)
{
	// Tests pick from this list by position: 0 is "Send mail" and 1 is "OK". A missing text view
	// gives an empty list, which the size checks catch.
	TextViewWidget* text = box.InfoView();
	return text != nullptr ? text->findChildren<QPushButton*>() : QList<QPushButton*>();
}

// An application that opens no window of its own.
class WindowlessApp : public VantoraApp {
public:
	// With the start-up step emptied, the box is the first window to appear and has no other
	// window to take its place from.
	void ReadyToRun() override {}
};

// --- What the box holds, before it is shown ---------------------------------------------

TEST(AboutBoxLayout, KeepsOnlyTheLeftTopCornerOfItsFrame)
{
	// The right and bottom edges differ widely, yet must not matter: (40.5, 30, 10, 10) has to
	// become (40.5, 30, 359.5, 239), and negative corners are kept as they are.
	const BRect frames[] = {
		BRect(200, 200, 200, 200),
		BRect(0, 0, 999, 999),
		BRect(40.5f, 30, 10, 10),  // not even a valid rectangle
		BRect(-20, -20, 100, 100),
	};
	for (const BRect& frame : frames) {
		VantoraAboutBox box(frame);
		EXPECT_EQ(box.Frame(), BoxFrameAt(frame.left, frame.top)) << frame.left << "," << frame.top;
		EXPECT_EQ(box.Bounds(), BRect(0, 0, 319, 209));
	}
}

TEST(AboutBoxLayout, HoldsTheTextAndTheTwoButtonsOnIt)
{
	VantoraAboutBox box(BRect(10, 10, 10, 10));
	EXPECT_STREQ(box.Title(), "About Vantora.C");
	EXPECT_EQ(box.Look(), B_TITLED_WINDOW_LOOK);
	EXPECT_EQ(box.Feel(), B_NORMAL_WINDOW_FEEL);
	EXPECT_EQ(box.Flags(), 0x42u);

	ASSERT_EQ(box.CountChildren(), 1);
	auto* text = dynamic_cast<BTextView*>(box.ChildAt(0));
	ASSERT_NE(text, nullptr);
	EXPECT_EQ(text->Frame(), BRect(0, 0, 319, 209));
	// The text rectangle is the view's own frame drawn in by 3 on each side: 319 - 3 = 316 and 209
	// - 3 = 206.
	EXPECT_EQ(text->TextRect(), BRect(3, 3, 316, 206));
	EXPECT_EQ(text->ResizingMode(), 0x1234u);
	EXPECT_EQ(text->Flags(), 0x20000000u);
	EXPECT_EQ(text->Text(), kAboutText);
	EXPECT_FALSE(text->IsEditable());
	EXPECT_FALSE(text->IsSelectable());
	EXPECT_FALSE(text->IsResizable());
	EXPECT_FALSE(text->DoesWordWrap());
	EXPECT_EQ(text->ViewColor(), kLightGrey);
	EXPECT_EQ(text->LowColor(), kLightGrey);

	struct Expected {
		const char* label;
		BRect frame;
		uint32 command;
	};
	// The order is the child order, since entry i is compared with ChildAt(i). Each button is 75
	// by 25 pixels, 150 to 224 across for the first, and OK ends 10 units short of the box's right
	// and bottom edges. OK sends the plain quit request, so pressing it closes the box like any
	// other quit.
	const Expected buttons[] = {
		{"Send mail", BRect(150, 175, 224, 199), MSG_SEND_MAIL},
		{"OK", BRect(235, 175, 309, 199), B_QUIT_REQUESTED},
	};
	ASSERT_EQ(text->CountChildren(), 2);
	for (int32 i = 0; i < 2; ++i) {
		auto* button = dynamic_cast<BButton*>(text->ChildAt(i));
		ASSERT_NE(button, nullptr);
		EXPECT_STREQ(button->Label(), buttons[i].label);
		EXPECT_EQ(button->Frame(), buttons[i].frame);
		EXPECT_EQ(button->Command(), buttons[i].command);
		EXPECT_FALSE(button->HasTarget());  // to the box itself
		EXPECT_EQ(button->ResizingMode(), 0x1212u);
		EXPECT_EQ(button->Flags(), 0x22000000u);
		EXPECT_EQ(button->Window(), &box);
	}
	EXPECT_EQ(box.DefaultButton(), text->ChildAt(1));
}

// --- On screen ------------------------------------------------------------------------------

using AboutBox = AppTest;

TEST_F(AboutBox, OpensBesideTheActiveWindowAsAFixedGreyBox)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef main = Windows()[0];
		// The box is placed from the active window, so the main window is made active first. It
		// stands at 100, 100, and one step of 20 gives the 120, 120 expected below.
		ASSERT_TRUE(Activate(main));
		ASSERT_TRUE(ChooseAbout(main));
		const WindowRef box = TheBox();
		EXPECT_EQ(box.Frame(), BoxFrameAt(120, 120));
		NativeWindow* native = box.Native();
		EXPECT_EQ(native->geometry(), QRect(120, 120, 320, 210));
		EXPECT_EQ(native->windowTitle(), "About Vantora.C");
		// Equal minimum and maximum sizes are what fix the size in Qt, and the resize at the end
		// of this test relies on them.
		EXPECT_EQ(native->minimumSize(), QSize(320, 210));
		EXPECT_EQ(native->maximumSize(), QSize(320, 210));
		EXPECT_FALSE(native->windowFlags() & Qt::WindowMaximizeButtonHint);
		// Activation comes from the window system some time after the window is visible, so it is
		// waited for and not checked once.
		EXPECT_TRUE(WaitFor([&] { return IsActive(box); }));
		EXPECT_EQ(CountOf(app), 1);  // the box is no main window

		TextViewWidget* text = box.InfoView();
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(text->toPlainText(), QString::fromStdString(kAboutText));
		EXPECT_EQ(text->geometry(), QRect(0, 0, 320, 210));
		EXPECT_TRUE(text->isReadOnly());
		EXPECT_EQ(text->textInteractionFlags(), Qt::NoTextInteraction);
		EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
		EXPECT_EQ(text->palette().color(QPalette::Base), kLightGreyQt);

		const auto buttons = Buttons(box);
		ASSERT_EQ(buttons.size(), 2);
		EXPECT_EQ(buttons[0]->text(), "Send mail");
		EXPECT_EQ(buttons[0]->geometry(), QRect(150, 175, 75, 25));
		EXPECT_FALSE(buttons[0]->isDefault());
		EXPECT_EQ(buttons[1]->text(), "OK");
		EXPECT_EQ(buttons[1]->geometry(), QRect(235, 175, 75, 25));
		EXPECT_TRUE(buttons[1]->isDefault());

		// The user cannot make it bigger.
		native->resize(500, 400);
		// The pause lets a late resize event arrive, so that a size that changed after the call
		// would show in both the native window and the kit's frame.
		QTest::qWait(50);
		EXPECT_EQ(native->size(), QSize(320, 210));
		EXPECT_EQ(box.Frame(), BoxFrameAt(120, 120));
	});
}

TEST_F(AboutBox, TextIsDrawnOnLightGrey)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(ChooseAbout(Windows()[0]));
		TextViewWidget* text = TheBox().InfoView();
		ASSERT_NE(text, nullptr);
		// Above the buttons: only the grey background and the text's own shades.
		int grey = 0;
		int dark = 0;
		int other = 0;
		int pixels = 0;
		// Run again on each try until some text has been painted. The counters are captured by
		// reference, so the checks after the wait see the numbers of the last picture taken.
		const auto count = [&] {
			// The strip covers rows 0 to 169 and the buttons start at 175, so none of their colors
			// get in.
			const QImage image = text->grab(QRect(0, 0, 320, 170)).toImage();
			// Taken from the picture and not from 320 * 170, because a grab on a scaled screen has
			// more pixels than the widget has units.
			pixels = image.width() * image.height();
			// Without this reset a second try would add to the first one's counts, and the sum
			// could pass the size of one picture.
			grey = dark = other = 0;
			for (int y = 0; y < image.height(); ++y)
				for (int x = 0; x < image.width(); ++x) {
					const QColor pixel = image.pixelColor(x, y);
					// Exact background, then any darker neutral shade, which covers black text and
					// its smoothed edges: (120, 120, 120) is dark, while (120, 130, 140) has a
					// tint and counts as other.
					if (pixel == kLightGreyQt)
						++grey;
					else if (pixel.red() < 216 && pixel.red() == pixel.green() &&
						pixel.green() == pixel.blue())
						++dark;
					else
						++other;
				}
			return dark > 0;  // the version line and the notice are there
		};
		EXPECT_TRUE(WaitFor(count));
		EXPECT_GT(grey, pixels / 2);
		EXPECT_EQ(other, 0);
	});
}

// Where each line of the box's text begins (after its tabs) and ends, in the text view's
// coordinates, as the screen lays it out.
struct LineExtent {
	int begin = 0;
	int end = 0;
	int top = 0;
	// The last pixel row of the line, as QRect counts it, so a line's height is bottom - top + 1.
	int bottom = 0;
};

// Gives one entry per text block, which is one screen line because the box does not wrap. A blank
// line is kept, with begin equal to end, so indexes match the lines of the text.
std::vector<LineExtent> LineExtents(TextViewWidget* text)
{
	std::vector<LineExtent> lines;
	// cursorRect() answers in viewport coordinates, while the buttons and the text rectangle are
	// given in the view's. Adding the viewport's corner brings them together.
	const QPoint offset = text->viewport()->geometry().topLeft();
	for (QTextBlock block = text->document()->firstBlock(); block.isValid(); block = block.next()) {
		QTextCursor cursor(block);
		const QString content = block.text();
		int tabs = 0;
		while (tabs < content.size() && content[tabs] == '\t')
			++tabs;
		// Cursor positions count from the start of the document, so the block's own position is
		// added. For "\t\tIt is provided as is." two tabs are skipped and the cursor stands before
		// the "I".
		cursor.setPosition(block.position() + tabs);
		const QRect begin = text->cursorRect(cursor).translated(offset);
		cursor.setPosition(block.position() + static_cast<int>(content.size()));
		const QRect end = text->cursorRect(cursor).translated(offset);
		lines.push_back({begin.left(), end.left(), begin.top(), begin.bottom()});
	}
	return lines;
}

TEST_F(AboutBox, EveryLineFitsTheTextRectangleAndClearsTheButtons)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(ChooseAbout(Windows()[0]));
		const WindowRef box = TheBox();
		TextViewWidget* text = box.InfoView();
		ASSERT_NE(text, nullptr);
		const auto buttons = Buttons(box);
		ASSERT_EQ(buttons.size(), 2);
		const std::vector<LineExtent> lines = LineExtents(text);
		ASSERT_EQ(lines.size(), 12u);
		// The same rectangle in Qt's terms, from corner and size: 316 - 3 + 1 = 314 wide and 206 -
		// 3 + 1 = 204 high, so right() is 316 again.
		const QRect textRect(3, 3, 314, 204);  // (3, 3, 316, 206)
		for (size_t i = 0; i < lines.size(); ++i) {
			SCOPED_TRACE("line " + std::to_string(i + 1));
			const LineExtent& line = lines[i];
			EXPECT_GE(line.begin, textRect.left());
			EXPECT_LE(line.end, textRect.right());
			EXPECT_LE(line.bottom, textRect.bottom());
			// A blank line would be 0 wide, and an empty QRect intersects nothing, so it gets a
			// width of at least 1 and is still tested against the buttons.
			const QRect span(line.begin, line.top, std::max(line.end - line.begin, 1),
				line.bottom - line.top + 1);
			for (QPushButton* button : buttons)
				EXPECT_FALSE(span.intersects(button->geometry())) << button->text().toStdString();
		}
		// The notice is there: lines 8 to 12 are not empty.
		for (size_t i = 7; i < lines.size(); ++i)
			EXPECT_GT(lines[i].end, lines[i].begin) << "line " << i + 1;
	});
}

TEST_F(AboutBox, ATabIndentsByAFewCharactersNotAQuarterOfTheBox)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(ChooseAbout(Windows()[0]));
		TextViewWidget* text = TheBox().InfoView();
		ASSERT_NE(text, nullptr);
		const std::vector<LineExtent> lines = LineExtents(text);
		ASSERT_EQ(lines.size(), 12u);
		// The limits are set in characters of the view's own font, so the test holds whichever
		// font the machine supplies.
		const int character = text->fontMetrics().averageCharWidth();
		// The 3 is the left edge of the text rectangle, where tab stops are measured from. What
		// remains is the width of the tab alone.
		const int oneTab = lines[2].begin - 3;   // "\tVantora.C version ..."
		const int twoTabs = lines[8].begin - 3;  // "\t\tIt is provided as is."
		EXPECT_GE(oneTab, 2 * character);
		EXPECT_LE(oneTab, 6 * character);
		// 320 / 8 is 40 pixels. Qt's default tab stop of 80 pixels, a quarter of the box, would
		// fail here.
		EXPECT_LT(oneTab, 320 / 8);
		EXPECT_EQ(twoTabs, 2 * oneTab);
	});
}

// A text view whose low color differs from its view color: its characters sit on the low
// color, the rest on the view color; setting the low color back takes that away again.
class TwoColorWindow : public BWindow {
public:
	static constexpr uint32 kSameColors = 0x73616d65;

	TwoColorWindow()
		: BWindow(BRect(300, 300, 499, 399), "colors", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0)
	{
		fText = new BTextView(Bounds(), "", BRect(3, 3, 196, 96), B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
		fText->SetViewColor(kLightGrey);
		// Pure red occurs nowhere else in this view, so counting red pixels measures the area
		// painted in the low color.
		fText->SetLowColor(rgb_color{255, 0, 0, 255});
		fText->SetText("WWWW\nWWWW");
		AddChild(fText);
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kSameColors) {
			// The change is made while the window handles its own message, so the test only has to
			// send kSameColors and never touches the view itself.
			fText->SetLowColor(kLightGrey);
			return;
		}
		BWindow::MessageReceived(message);
	}

private:
	BTextView* fText;
};

int CountPixels(QWidget* widget, const QColor& color)
{
	// Matches the color exactly, so blended pixels at the edges of letters count for neither red
	// nor grey.
	const QImage image = widget->grab().toImage();
	int count = 0;
	for (int y = 0; y < image.height(); ++y)
		for (int x = 0; x < image.width(); ++x)
			count += image.pixelColor(x, y) == color ? 1 : 0;
	return count;
}

TEST_F(AboutBox, TheLowColorIsWhatCharactersSitOn)
{
	// A plain application is enough, since the colors tested here are the text view's own and need
	// nothing of the About box.
	BApplication app("application/x-vnd.test");
	RunScenario(app, [&] {
		(new TwoColorWindow)->Show();
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		TextViewWidget* text = window.InfoView();
		ASSERT_NE(text, nullptr);
		const QColor red(255, 0, 0);
		EXPECT_TRUE(WaitFor([&] { return CountPixels(text, red) > 0; }));
		EXPECT_GT(CountPixels(text, kLightGreyQt), CountPixels(text, red));

		// The message is handled later, so the red is waited out. The grey count after it shows
		// that the picture was not simply empty.
		window.messenger.SendMessage(TwoColorWindow::kSameColors);
		EXPECT_TRUE(WaitFor([&] { return CountPixels(text, red) == 0; }));
		EXPECT_GT(CountPixels(text, kLightGreyQt), 0);
	});
}

// Under a dark desktop theme the report keeps the desktop's colors, and the box its own
// grey with text that reads on it.
TEST_F(AboutBox, OnlyTheBoxsChosenColorsOverrideADarkDesktop)
{
	// The palette belongs to the whole process. It is kept here and put back at the end, or the
	// tests that follow would run dark.
	const QPalette desktop = QApplication::palette();
	QPalette dark = desktop;
	dark.setColor(QPalette::Base, QColor(30, 30, 30));
	dark.setColor(QPalette::Window, QColor(40, 40, 40));
	dark.setColor(QPalette::Text, QColor(230, 230, 230));
	dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
	// Set before the application exists, so that its windows are created under the dark theme.
	QApplication::setPalette(dark);

	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef main = Windows()[0];
		TextViewWidget* report = main.InfoView();
		ASSERT_NE(report, nullptr);
		EXPECT_EQ(report->palette().color(QPalette::Base), QColor(30, 30, 30));
		EXPECT_EQ(report->palette().color(QPalette::Text), QColor(230, 230, 230));

		ASSERT_TRUE(ChooseAbout(main));
		TextViewWidget* text = TheBox().InfoView();
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(text->palette().color(QPalette::Base), kLightGreyQt);
		// The desktop's text shade of 230 would hardly show on the box's grey of 216, so the box
		// must bring its own black.
		EXPECT_EQ(text->palette().color(QPalette::Text), QColor(Qt::black));
	});
	QApplication::setPalette(desktop);
}

TEST_F(AboutBox, WithNoWindowItOpensAt220x220)
{
	WindowlessApp app;
	RunScenario(app, [&] {
		app.PostMessage(B_ABOUT_REQUESTED);
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef box = TheBox();
		EXPECT_EQ(box.Frame(), BoxFrameAt(220, 220));
		EXPECT_EQ(box.Native()->geometry(), QRect(220, 220, 320, 210));
	});
}

TEST_F(AboutBox, IsOnlyOneAndASecondRequestActivatesIt)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef main = Windows()[0];
		ASSERT_TRUE(ChooseAbout(main));
		const WindowRef box = TheBox();

		// The new box may be active already, and then the wait below would succeed without a
		// second request. Activating the main window first makes the change visible.
		ASSERT_TRUE(Activate(main));
		ASSERT_FALSE(IsActive(box));
		main.Item("About...")->trigger();
		EXPECT_TRUE(WaitFor([&] { return IsActive(box); }));
		EXPECT_EQ(Titled("About Vantora.C").size(), 1u);
		EXPECT_EQ(Windows().size(), 2u);
		EXPECT_EQ(box.Frame(), BoxFrameAt(120, 120));
	});
}

TEST_F(AboutBox, AnActiveBoxIsWhereTheNextMainWindowCascadesFrom)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(ChooseAbout(Windows()[0]));
		ASSERT_TRUE(WaitFor([&] { return IsActive(TheBox()); }));
		app.PostMessage(MSG_NEW_WINDOW);
		ASSERT_TRUE(WaitForWindows(3));
		// The box's frame of (120, 120, 439, 329) moved by 20. The new main window takes the box's
		// size as well, and though three windows are open, two are counted.
		EXPECT_EQ(Windows()[2].Frame(), BRect(140, 140, 459, 349));
		EXPECT_EQ(CountOf(app), 2);
	});
}

// Every way of closing the box: the application forgets it, and its count is untouched.
struct ClosePath {
	// Also becomes the last part of the test's name, so it must be unique and made of characters
	// GoogleTest accepts there, without spaces.
	const char* name;
	std::function<void(const WindowRef& box)> close;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of ClosePath.
// Failures then print the name and not raw bytes.
void PrintTo(const ClosePath& path, std::ostream* out)
{
	*out << path.name;
}

class AboutBoxCloses : public AppTest, public testing::WithParamInterface<ClosePath> {};

TEST_P(AboutBoxCloses, AndTheNextRequestOpensANewOne)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef main = Windows()[0];
		ASSERT_TRUE(ChooseAbout(main));
		const WindowRef box = TheBox();
		ASSERT_TRUE(Activate(box));

		GetParam().close(box);
		ASSERT_TRUE(WaitForWindows(1));
		// With() reports false once the window is gone. The reference outlives the window, which
		// also lets its token be compared with the next box's below.
		EXPECT_FALSE(box.With([](BWindow*) {}));
		EXPECT_EQ(Windows()[0].token, main.token);
		EXPECT_EQ(CountOf(app), 1);

		ASSERT_TRUE(ChooseAbout(main));
		EXPECT_NE(TheBox().token, box.token);
	});
}

INSTANTIATE_TEST_SUITE_P(AboutBox, AboutBoxCloses,
	testing::Values(
		ClosePath{"OkButton", [](const WindowRef& box) {
			QTest::mouseClick(Buttons(box).at(1), Qt::LeftButton);
		}},
		ClosePath{"Enter", [](const WindowRef& box) {
			QTest::keyClick(box.Native(), Qt::Key_Return);
		}},
		ClosePath{"EnterWhileSendMailHasTheFocus", [](const WindowRef& box) {
			// Enter presses the default button, not the focused one.
			QPushButton* sendMail = Buttons(box).at(0);
			sendMail->setFocus(Qt::TabFocusReason);
			QTest::keyClick(sendMail, Qt::Key_Enter);
		}},
		ClosePath{"Escape", [](const WindowRef& box) {
			QTest::keyClick(box.Native(), Qt::Key_Escape);
		}},
		ClosePath{"CloseBox", [](const WindowRef& box) { box.Native()->close(); }}),
	[](const testing::TestParamInfo<ClosePath>& info) { return std::string(info.param.name); });

TEST_F(AboutBox, ABoxAlreadyClosingIsLeftAloneByTheNextRequest)
{
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(ChooseAbout(Windows()[0]));
		const WindowRef box = TheBox();

		// The request arrives while the box is closing, ahead of the box's own report
		// that it closed.
		ASSERT_TRUE(app.Lock());
		// Holding the lock keeps the application from handling messages, so this request is queued
		// ahead of anything the box sends as it closes. When the lock is released, the application
		// still remembers a box that can no longer answer.
		app.PostMessage(B_ABOUT_REQUESTED);
		box.messenger.SendMessage(B_QUIT_REQUESTED);
		const bool closed = WaitFor([&] { return !box.messenger.IsValid(); });
		// Released before the assertion, which on failure leaves the lambda at once and would keep
		// the application locked.
		app.Unlock();
		ASSERT_TRUE(closed);

		ASSERT_TRUE(WaitForWindows(1));
		// The early request opened no box and brought none back. Once the box's own report has
		// been handled, the next request works as usual.
		EXPECT_TRUE(Titled("About Vantora.C").empty());
		EXPECT_EQ(CountOf(app), 1);
		ASSERT_TRUE(ChooseAbout(Windows()[0]));
	});
}

TEST_F(AboutBox, ClosingTheLastMainWindowEndsTheProgramWithTheBoxOpen)
{
	VantoraApp app;
	// Declared outside the scenario because it is checked after the application has ended.
	WindowRef box;
	bool ended = false;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef main = Windows()[0];
		ASSERT_TRUE(ChooseAbout(main));
		box = TheBox();
		ASSERT_TRUE(PressShortcut(main, Qt::Key_W));
		ended = WaitFor([&] { return !app.IsRunning(); });
	});
	EXPECT_TRUE(ended);
	EXPECT_FALSE(box.With([](BWindow*) {}));
	EXPECT_EQ(app.CountWindows(), 0);
}

}  // namespace
