// BView: a rectangle of a window, with child views. A view is touched only by the thread of
// its window (or by whoever builds it before the window shows). It holds its own state;
// the display mirrors it after each message the window handles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/GraphicsDefs.h"
#include "kit/Handler.h"
#include "kit/Rect.h"

class BWindow;
struct ViewState;

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	~BView() override;

	// Frame in the parent's coordinates; Bounds in the view's own, left-top at (0, 0).
	BRect Frame() const { return fFrame; }
	BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
	uint32 ResizingMode() const { return fResizingMode; }
	void SetResizingMode(uint32 mode) { fResizingMode = mode; }
	uint32 Flags() const { return fFlags; }

	// Takes ownership of `child`.
	void AddChild(BView* child);
	BView* Parent() const { return fParent; }
	BWindow* Window() const { return fWindow; }
	int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
	BView* ChildAt(int32 index) const;

	// The color text and other drawing sit on.
	void SetLowColor(rgb_color color);
	rgb_color LowColor() const { return fLowColor; }
	// The color the view's background is filled with.
	void SetViewColor(rgb_color color);
	rgb_color ViewColor() const { return fViewColor; }

	virtual void MakeFocus(bool focus = true);
	bool IsFocus() const;

	// Moves and resizes the view; calls FrameResized when the size changed and the view
	// asked for frame events. Children follow by their resizing modes.
	void MoveTo(float x, float y);
	void ResizeTo(float width, float height);

	virtual void AttachedToWindow() {}
	virtual void FrameResized(float width, float height);

	// Fills what the display needs to draw this view (not its children). Kit-internal:
	// the window calls it, with its lock held, when it sends an update.
	virtual void DescribeTo(ViewState* state) const;
	// This view and its children.
	void DescribeTree(ViewState* state) const;

protected:
	// Tells the window that something the display shows has changed.
	void Changed();

private:
	friend class BWindow;
	void SetWindow(BWindow* window);
	// Moves the edges that follow the parent's right or bottom edge by its growth.
	void ParentResized(float dw, float dh);
	void SetFrame(BRect frame);

	BRect fFrame;
	uint32 fResizingMode;
	uint32 fFlags;
	BView* fParent = nullptr;
	BWindow* fWindow = nullptr;
	std::vector<std::unique_ptr<BView>> fChildren;
	rgb_color fLowColor{255, 255, 255, 255};
	rgb_color fViewColor{255, 255, 255, 255};
	// Until the program picks a color, the display draws the view in the desktop's colors.
	bool fOwnColors = false;
};
