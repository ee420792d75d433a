#include "VantoraView.h"

#include "kit/GraphicsDefs.h"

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
