// Buttons, the default button and a fixed-size window, as a box like the About box uses
// them: buttons as children of a non-selectable text view covering the window.
#include <QPushButton>

#include "app_test_support.h"
#include "kit/AppDefs.h"
#include "kit/Button.h"
#include "kit/Message.h"
#include "kit/TextView.h"

namespace {

using namespace app_test;

// Drives kit windows through the Qt widgets that show them: mouse clicks and keys go to the
// widgets, and the results are read back from the kit objects through WindowRef::With. Effects may
// arrive later than the input, so the checks wait for them. Box counts its presses for the first
// test, and the second compares the text held by the kit view with that of its widget.
constexpr uint32 kPressed = 0x70727373;

class Box : public BWindow {
public:
	Box()
		: BWindow(BRect(200, 200, 200, 200), "box", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
			  B_NOT_RESIZABLE | B_NOT_ZOOMABLE)
	{
		// The size must be set before Bounds() is read for the text view. Both edges of a BRect
		// count, so 319 by 209 becomes the 320 by 210 pixels checked below.
		ResizeTo(319, 209);
		auto* text = new BTextView(Bounds(), "", BRect(3, 3, 316, 206), B_FOLLOW_ALL_SIDES,
			B_WILL_DRAW);
		text->MakeEditable(false);
		text->MakeSelectable(false);
		text->SetWordWrap(false);
		text->SetViewColor(rgb_color{216, 216, 216, 255});
		text->SetText("\n\n\tA box\n");
		auto* other = new BButton(BRect(150, 175, 224, 199), "", "Other",
			new BMessage(kPressed), B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
		auto* ok = new BButton(BRect(235, 175, 309, 199), "", "OK", new BMessage(B_QUIT_REQUESTED),
			B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE);
		SetDefaultButton(ok);
		// The test finds the buttons by index, so "Other" has to be added before "OK".
		text->AddChild(other);
		text->AddChild(ok);
		AddChild(text);
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kPressed) {
			++pressed;
			return;
		}
		// Only presses end here; without this call the window would lose BWindow's handling of all
		// other messages.
		BWindow::MessageReceived(message);
	}
	int pressed = 0;
};

using Controls = AppTest;

TEST_F(Controls, ButtonsSendToTheirWindowAndEnterPressesTheDefaultOne)
{
	BApplication app("application/x-vnd.test");
	RunScenario(app, [&] {
		(new Box)->Show();
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef box = Windows()[0];
		NativeWindow* native = box.Native();
		EXPECT_EQ(native->geometry(), QRect(200, 200, 320, 210));
		// Equal minimum and maximum sizes are what keep the user from resizing the window.
		EXPECT_EQ(native->minimumSize(), native->maximumSize());
		EXPECT_FALSE(native->windowFlags() & Qt::WindowMaximizeButtonHint);

		TextViewWidget* text = native->findChild<TextViewWidget*>();
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(text->textInteractionFlags(), Qt::NoTextInteraction);
		EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
		EXPECT_EQ(text->palette().color(QPalette::Base), QColor(216, 216, 216));
		const auto buttons = text->findChildren<QPushButton*>();
		ASSERT_EQ(buttons.size(), 2);
		EXPECT_EQ(buttons[0]->text(), "Other");
		// The width is 224 - 150 + 1 = 75 and the height 199 - 175 + 1 = 25.
		EXPECT_EQ(buttons[0]->geometry(), QRect(150, 175, 75, 25));
		EXPECT_TRUE(buttons[1]->isDefault());

		QTest::mouseClick(buttons[0], Qt::LeftButton);
		QTest::mouseClick(buttons[0], Qt::LeftButton);
		EXPECT_TRUE(WaitFor([&] {
			int pressed = 0;
			box.With([&](BWindow* w) { pressed = static_cast<Box*>(w)->pressed; });
			return pressed == 2;
		}));

		ASSERT_TRUE(Activate(box));
		// The key goes to the window and not to a button, so only the default button can answer
		// it, and its B_QUIT_REQUESTED closes the window.
		QTest::keyClick(native, Qt::Key_Return);
		EXPECT_TRUE(WaitForWindows(0));
	});
}

}  // namespace

namespace {

using namespace app_test;

TEST_F(Controls, TypingIntoAnEditableTextViewReachesItsText)
{
	BApplication app("application/x-vnd.test");
	BTextView* kitView = nullptr;
	RunScenario(app, [&] {
		auto* window = new BWindow(BRect(50, 50, 249, 149), "edit", B_TITLED_WINDOW_LOOK,
			B_NORMAL_WINDOW_FEEL, 0);
		kitView = new BTextView(window->Bounds(), "", BRect(3, 3, 196, 96), B_FOLLOW_ALL_SIDES,
			B_WILL_DRAW);
		window->AddChild(kitView);
		kitView->SetText("ab");
		// An empty selection at offset 1 puts the caret between "a" and "b", so typing "XY" gives
		// "aXYb".
		kitView->Select(1, 1);
		kitView->MakeFocus(true);
		window->Show();
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef ref = Windows()[0];
		ASSERT_TRUE(Activate(ref));
		TextViewWidget* widget = ref.Native()->findChild<TextViewWidget*>();
		ASSERT_NE(widget, nullptr);
		EXPECT_FALSE(widget->isReadOnly());
		// Typing before the caret has reached the widget could put the letters in the wrong place.
		ASSERT_TRUE(WaitFor([&] { return widget->textCursor().position() == 1; }));

		QTest::keyClicks(widget, "XY");
		const auto kitText = [&] {
			std::string text;
			// The text is copied inside With, so the comparison outside does not read the view's
			// own buffer.
			ref.With([&](BWindow*) { text = kitView->Text(); });
			return text;
		};
		ASSERT_TRUE(WaitFor([&] { return kitText() == "aXYb"; }));
		int32 start = -1;
		int32 end = -1;
		ref.With([&](BWindow*) { kitView->GetSelection(&start, &end); });
		// The caret began at 1 and moved past two typed letters to 3; equal ends mean that nothing
		// is selected.
		EXPECT_EQ(start, 3);
		EXPECT_EQ(end, 3);
		// The kit does not echo the edit back over what the user sees.
		EXPECT_EQ(widget->toPlainText(), "aXYb");
	});
}

}  // namespace
