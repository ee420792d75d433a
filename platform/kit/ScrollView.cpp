/*
 * Wraps a target view in a larger frame and takes it as a child. The outer frame is worked out
 * from the target's old position, so the target is moved inside the border only after the base
 * class has been built. The description sent to the display names the target by its token.
 */
#include "kit/ScrollView.h"

#include "kit/DisplayLink.h"

namespace {

float BorderWidth(border_style border)
{
	switch (border) {
		case B_FANCY_BORDER:
			return 2;
		case B_PLAIN_BORDER:
			return 1;
		case B_NO_BORDER:
			break;
	}
	return 0;
}

// The target's frame grown by the border and the bars.
BRect OuterFrame(const BView* target, bool horizontal, bool vertical, border_style border)
{
	BRect frame = target != nullptr ? target->Frame() : BRect();
	const float inset = BorderWidth(border);
	// A negative inset grows the frame: with a fancy border and a vertical bar, (10, 10, 110, 60)
	// becomes (8, 8, 126, 62).
	frame.InsetBy(-inset, -inset);
	if (vertical)
		frame.right += B_V_SCROLL_BAR_WIDTH;
	if (horizontal)
		frame.bottom += B_H_SCROLL_BAR_HEIGHT;
	return frame;
}

}  // namespace

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
	bool horizontal, bool vertical, border_style border)
	: BView(OuterFrame(target, horizontal, vertical, border), name, resizingMode, flags),
	  fTarget(target),
	  fHorizontal(horizontal),
	  fVertical(vertical)
{
	if (target == nullptr)
		return;
	const float inset = BorderWidth(border);
	target->MoveTo(inset, inset);
	AddChild(target);
}

void BScrollView::DescribeTo(ViewState* state) const
{
	BView::DescribeTo(state);
	state->kind = ViewState::Kind::Scroll;
	state->scrollTarget = fTarget != nullptr ? fTarget->Token() : 0;
	state->verticalBar = fVertical;
	state->horizontalBar = fHorizontal;
}
