/*
 * Builds a menu bar in two steps: the constructor takes the caller's frame, and attachment to a
 * parent view replaces it with a strip across the parent's top when resize-to-fit is on.
 */
#include "kit/MenuBar.h"

#include "kit/DisplayLink.h"
#include "kit/Window.h"

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
	bool resizeToFit)
	: BMenu(name, layout), fResizeToFit(resizeToFit)
{
	// BMenu's constructor gave an empty frame and a fixed mode: take the caller's.
	MoveTo(frame.left, frame.top);
	ResizeTo(frame.Width(), frame.Height());
	SetResizingMode(resizingMode);
}

void BMenuBar::AttachedToWindow()
{
	if (!fResizeToFit || Parent() == nullptr)
		return;
	const DisplayLink* display = CurrentDisplay();
	const float height = display != nullptr ? display->MenuBarHeight() : kHeadlessHeight;
	MoveTo(0, 0);
	// A frame's height is one less than the pixels it covers, so a 20 pixel bar gets height 19.
	ResizeTo(Parent()->Bounds().Width(), height - 1);
}

void BMenuBar::DescribeTo(ViewState* state) const
{
	BView::DescribeTo(state);
	state->kind = ViewState::Kind::MenuBar;
	state->menus = DescribeItems(Window());
}
