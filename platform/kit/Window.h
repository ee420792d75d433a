// BWindow: a looper with views. From Show() on it runs its own thread; before that, and
// headless (no display), it is a plain object whose views work on the calling thread.
// Title, frame and active state live here; the display keeps frame and active state
// current and is told of every other change after each dispatched message.
#pragma once

#include <string>

#include "kit/GraphicsDefs.h"
#include "kit/Looper.h"
#include "kit/Rect.h"

class BButton;
class BView;

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	~BWindow() override;

	void Show();
	void Activate(bool active = true);
	bool IsActive() const;

	// Screen coordinates.
	BRect Frame() const;
	BRect Bounds() const;
	void ResizeTo(float width, float height);
	void MoveTo(float x, float y);

	void SetTitle(const char* title);
	const char* Title() const;

	window_look Look() const { return fLook; }
	window_feel Feel() const { return fFeel; }
	uint32 Flags() const { return fFlags; }

	// Takes ownership of `view`.
	void AddChild(BView* view);
	BView* ChildAt(int32 index) const;
	int32 CountChildren() const;

	void SetDefaultButton(BButton* button);
	BButton* DefaultButton() const { return fDefaultButton; }

	BView* CurrentFocus() const { return fFocus; }

	void MessageReceived(BMessage* message) override;

private:
	friend class BView;
	void SetFocus(BView* view);
	void ViewChanged(BView* view);

	BView* fTopView;
	std::string fTitle;
	BRect fFrame;
	window_look fLook;
	window_feel fFeel;
	uint32 fFlags;
	BButton* fDefaultButton = nullptr;
	BView* fFocus = nullptr;
	bool fActive = false;
};
