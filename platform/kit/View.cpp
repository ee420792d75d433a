/*
 * Keeps the tree of views: parents own their children, and the window pointer, size changes and
 * descriptions travel from parent to child. MoveTo and ResizeTo end in SetFrame, which passes a
 * size change to the children through ParentResized, and that calls SetFrame again one level down.
 * Changes to colors, frame and children are reported through Changed, which does nothing for a
 * view without a window.
 */
#include "kit/View.h"

#include "kit/DisplayLink.h"
#include "kit/Window.h"

namespace {

// A resizing mode holds, per edge (top, left, bottom, right from the high nibble down),
// the parent edge it keeps its distance to.
enum Follow : uint32 { kTop = 1, kLeft = 2, kBottom = 3, kRight = 4, kCenter = 5 };

// How far one edge moves when the parent grows: for a growth of 40, an edge following the right
// moves 40, a centered one 20, and one following the left stays.
float Shift(uint32 follow, float growth, bool horizontal)
{
	if (follow == kCenter)
		return growth / 2;
	if (horizontal)
		return follow == kRight ? growth : 0;
	return follow == kBottom ? growth : 0;
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags)
{
}

BView::~BView()
{
	// Otherwise the window would go on naming a destroyed view as its focus.
	if (fWindow != nullptr && fWindow->CurrentFocus() == this)
		fWindow->SetFocus(nullptr);
}

void BView::AddChild(BView* child)
{
	// A child that already has a parent is refused, since two owners would delete it twice.
	if (child == nullptr || child->fParent != nullptr)
		return;
	child->fParent = this;
	fChildren.emplace_back(child);
	if (fWindow != nullptr)
		child->SetWindow(fWindow);
	Changed();
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || static_cast<size_t>(index) >= fChildren.size())
		return nullptr;
	return fChildren[static_cast<size_t>(index)].get();
}

void BView::SetWindow(BWindow* window)
{
	fWindow = window;
	if (window != nullptr)
		window->AddHandler(this);
	// Children first learn their window, then each is told it is attached, parents first.
	if (window != nullptr)
		AttachedToWindow();
	// This runs after the view's own AttachedToWindow has returned, so a resize made there reaches
	// the children before this call hands them the window.
	for (auto& child : fChildren)
		child->SetWindow(window);
}

void BView::SetLowColor(rgb_color color)
{
	fLowColor = color;
	fOwnColors = true;
	Changed();
}

void BView::SetViewColor(rgb_color color)
{
	fViewColor = color;
	fOwnColors = true;
	Changed();
}

void BView::MakeFocus(bool focus)
{
	if (fWindow == nullptr)
		return;
	if (focus)
		fWindow->SetFocus(this);
	else if (fWindow->CurrentFocus() == this)
		fWindow->SetFocus(nullptr);
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

void BView::MoveTo(float x, float y)
{
	BRect frame = fFrame;
	frame.OffsetTo(x, y);
	SetFrame(frame);
}

void BView::ResizeTo(float width, float height)
{
	SetFrame(BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height));
}

void BView::SetFrame(BRect frame)
{
	if (frame == fFrame)
		return;
	const float dw = frame.Width() - fFrame.Width();
	const float dh = frame.Height() - fFrame.Height();
	fFrame = frame;
	Changed();
	// Child frames are relative to this view, so a pure move leaves them alone.
	if (dw == 0 && dh == 0)
		return;
	for (auto& child : fChildren)
		child->ParentResized(dw, dh);
	if (fFlags & B_FRAME_EVENTS)
		FrameResized(fFrame.Width(), fFrame.Height());
}

void BView::ParentResized(float dw, float dh)
{
	const uint32 mode = fResizingMode;
	BRect frame = fFrame;
	// With mode 0x1234 each edge follows its own side: a parent growing by 40 and 10 moves the
	// right edge 40 and the bottom 10, so the view grows with it.
	frame.top += Shift((mode >> 12) & 0xF, dh, false);
	frame.left += Shift((mode >> 8) & 0xF, dw, true);
	frame.bottom += Shift((mode >> 4) & 0xF, dh, false);
	frame.right += Shift(mode & 0xF, dw, true);
	SetFrame(frame);
}

void BView::DescribeTo(ViewState* state) const
{
	state->kind = ViewState::Kind::Plain;
	state->viewColor = fViewColor;
	state->lowColor = fLowColor;
	state->ownColors = fOwnColors;
}

void BView::DescribeTree(ViewState* state) const
{
	// These fields are filled here, so an override of DescribeTo adds only what its own kind
	// needs.
	state->token = Token();
	state->handler = BMessenger(this);
	state->frame = fFrame;
	DescribeTo(state);
	state->children.reserve(fChildren.size());
	for (const auto& child : fChildren) {
		state->children.emplace_back();
		child->DescribeTree(&state->children.back());
	}
}

void BView::FrameResized(float, float) {}

void BView::Changed()
{
	if (fWindow != nullptr)
		fWindow->ViewChanged(this);
}
