#include "report/VantoraView.h"

#include <memory>

#include "kit/Entry.h"
#include "kit/GraphicsDefs.h"
#include "kit/Message.h"
#include "kit/PrintableText.h"
#include "kit/Window.h"
#include "media/MediaFile.h"

namespace {

constexpr float kTextInset = 3;

}  // namespace

VantoraView::VantoraView(BRect frame)
	: BTextView(frame, "", frame, B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS)
{
	BRect textRect = Bounds();
	textRect.InsetBy(kTextInset, kTextInset);
	SetTextRect(textRect);
	SetText("Drop a file here");
	MakeEditable(false);
	MakeSelectable(true);
	SetWordWrap(true);
}

void VantoraView::AttachedToWindow()
{
	MakeFocus(true);
}

void VantoraView::FrameResized(float width, float height)
{
	BRect textRect = Bounds();
	textRect.InsetBy(kTextInset, 0);
	// Absolute, so that a scrolled view does not push its text rectangle down.
	textRect.top = kTextInset;
	SetTextRect(textRect);
	BTextView::FrameResized(width, height);
}

// A drop: the report of its first file replaces the whole text.
void VantoraView::MessageReceived(BMessage* message)
{
	fPrefix[0] = '\0';
	if (message == nullptr || !message->WasDropped()) {
		BTextView::MessageReceived(message);
		return;
	}

	Delete(0, TextLength());
	fFileStatus = B_NO_INIT;
	fFileFailure.clear();
	entry_ref ref;
	if (message->FindRef("refs", &ref) != B_OK) {
		BTextView::MessageReceived(message);
		return;
	}
	Select(0, 0);
	// The name as it is, but no control or bidirectional override of it reaches the title bar.
	if (BWindow* window = Window(); window != nullptr)
		window->SetTitle(PrintableTitle(ref.name()).c_str());

	const auto file = std::make_unique<BMediaFile>(&ref);
	fFileStatus = file->InitCheck();
	if (fFileStatus != B_OK) {
		fFileFailure = file->FailureReason();
		PrintLine("Not a valid media file\n");
	} else {
		PrintMediaFile(file.get());
	}
}
