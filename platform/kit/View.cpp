#include "kit/View.h"

#include "kit/Window.h"

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags)
{
}

BView::~BView()
{
	if (fWindow != nullptr && fWindow->CurrentFocus() == this)
		fWindow->SetFocus(nullptr);
}

void BView::AddChild(BView* child)
{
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
	for (auto& child : fChildren)
		child->SetWindow(window);
}

void BView::SetViewColor(rgb_color color)
{
	fViewColor = color;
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
	fFrame.OffsetTo(x, y);
	Changed();
}

void BView::ResizeTo(float width, float height)
{
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	Changed();
	if (fFlags & B_FRAME_EVENTS)
		FrameResized(width, height);
}

void BView::FrameResized(float, float) {}

void BView::Changed()
{
	if (fWindow != nullptr)
		fWindow->ViewChanged(this);
}
