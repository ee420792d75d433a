#include "ui/VantoraAboutBox.h"

#include <string>

#include "ui/MessageCodes.h"
#include "VantoraVersion.h"
#include "kit/AppDefs.h"
#include "kit/Application.h"
#include "kit/Button.h"
#include "kit/GraphicsDefs.h"
#include "kit/Message.h"
#include "kit/Roster.h"
#include "kit/TextView.h"

namespace {

// The one place the author's address is written: the box shows it and mails to it.
constexpr char kAuthorAddress[] = "vantora@tamsel.example";
constexpr char kCopyright[] = "\u00A9 2026 Tamsel Software";
// Lines 8 to 12, each after its tabs: short enough for the fixed box at the desktop's font.
constexpr const char* kWarrantyNotice[] = {
	"This program comes with no warranty.",
	"It is provided as is.",
	"In no event is the author liable",
	"for any damage that comes of using",
	"this program or its reports.",
};

constexpr rgb_color kLightGrey{216, 216, 216, 255};
constexpr float kWidth = 319;
constexpr float kHeight = 209;
constexpr float kTextInset = 3;
constexpr BRect kSendMailFrame(150, 175, 224, 199);
constexpr BRect kOkFrame(235, 175, 309, 199);

struct AboutLine {
	int tabs;
	std::string text;
};

// The lines joined by newlines, with none after the last.
std::string AboutText()
{
	const AboutLine lines[] = {
		{0, ""},
		{0, ""},
		{1, "Vantora.C version " VANTORA_VERSION},
		{0, ""},
		{1, kCopyright},
		{1, std::string("<") + kAuthorAddress + ">"},
		{0, ""},
		{1, kWarrantyNotice[0]},
		{2, kWarrantyNotice[1]},
		{1, kWarrantyNotice[2]},
		{2, kWarrantyNotice[3]},
		{2, kWarrantyNotice[4]},
	};
	std::string text;
	for (const AboutLine& line : lines) {
		if (&line != lines)
			text += '\n';
		text.append(static_cast<size_t>(line.tabs), '\t');
		text += line.text;
	}
	return text;
}

}  // namespace

VantoraAboutBox::VantoraAboutBox(BRect frame)
	: BWindow(frame, "About Vantora.C", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
		  B_NOT_RESIZABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE)
{
	ResizeTo(kWidth, kHeight);

	BRect textRect = Bounds();
	textRect.InsetBy(kTextInset, kTextInset);
	auto* text = new BTextView(Bounds(), "", textRect, B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	text->MakeEditable(false);
	text->MakeSelectable(false);
	text->MakeResizable(false);
	text->SetWordWrap(false);
	text->SetLowColor(kLightGrey);
	text->SetViewColor(kLightGrey);
	text->SetText(AboutText().c_str());

	// The buttons sit on the text, as its children. Without a target they send to the box.
	text->AddChild(new BButton(kSendMailFrame, "", "Send mail", new BMessage(MSG_SEND_MAIL),
		B_FOLLOW_LEFT_TOP, B_WILL_DRAW | B_NAVIGABLE));
	auto* ok = new BButton(kOkFrame, "", "OK", new BMessage(B_QUIT_REQUESTED), B_FOLLOW_LEFT_TOP,
		B_WILL_DRAW | B_NAVIGABLE);
	SetDefaultButton(ok);
	text->AddChild(ok);
	// Escape dismisses the box, as Enter does.
	AddKeyShortcut(B_ESCAPE, new BMessage(B_QUIT_REQUESTED));

	AddChild(text);
}

void VantoraAboutBox::MessageReceived(BMessage* message)
{
	if (message->what != MSG_SEND_MAIL) {
		BWindow::MessageReceived(message);
		return;
	}
	// Whether a mail program came up is the desktop's business; the box stays as it is.
	const std::string mailto = std::string("mailto:") + kAuthorAddress;
	const char* args[] = {mailto.c_str()};
	be_roster->Launch("text/x-email", 1, args);
}

bool VantoraAboutBox::QuitRequested()
{
	if (be_app != nullptr)
		be_app->PostMessage(MSG_ABOUT_CLOSED);
	return true;
}
