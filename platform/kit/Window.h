// BWindow: a looper with views.
// Before Show() (and headless, with no display) it is a plain object owned by its creator,
// whose views work on whichever thread holds the lock. Show() hands it to the kit: it runs
// its own thread from then on, the application lists it, and after a true QuitRequested the
// kit deletes it with its views (on the application's thread when there is one).
// Title and frame live here; the display keeps the frame and the active state current as
// the user moves, resizes and activates the window, and is sent every other change as one
// update whenever the lock is released (after each dispatched message).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/GraphicsDefs.h"
#include "kit/Looper.h"
#include "kit/Rect.h"

class BApplication;
class BButton;
class BView;
struct WindowFeedback;

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	~BWindow() override;

	// Puts the window on screen and starts its thread. Call it once, before the window is
	// used from another thread.
	void Show();
	// Asks for the window to come to the front and take the focus.
	void Activate(bool active = true);
	// What the display last reported (headless: what Activate last set). Any thread; never
	// waits for the window.
	bool IsActive() const;

	// Screen coordinates. Any thread: the lock holder gets the window's own frame, anyone
	// else the last frame the window or the display knew, without waiting for the window
	// (which may be busy with a long message).
	BRect Frame() const;
	// The lock holder's.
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

	// The button that Enter presses.
	void SetDefaultButton(BButton* button);
	BButton* DefaultButton() const { return fDefaultButton; }

	// The key alone (B_ESCAPE), pressed anywhere in the window, sends `message` to it; the
	// window takes ownership of `message`. The command-key shortcuts are the menus'.
	void AddKeyShortcut(uint32 key, BMessage* message);

	BView* CurrentFocus() const { return fFocus; }

	void DispatchMessage(BMessage* message, BHandler* target) override;
	// Closes the window; the kit deletes a shown window once its thread has ended.
	void Quit() override;

	// Hooks, on the window's thread.
	virtual void FrameResized(float width, float height);
	virtual void FrameMoved(BPoint origin);
	virtual void WindowActivated(bool active);

protected:
	void LockReleasing() override;
	void LoopEnded() override;

private:
	friend class BApplication;
	friend class BView;
	void SetFocus(BView* view);
	void ViewChanged(BView* view);
	void SetFrame(BRect frame);
	void MarkChanged() { fChanged = true; }

	BView* fTopView;
	std::string fTitle;
	BRect fFrame;
	window_look fLook;
	window_feel fFeel;
	uint32 fFlags;
	BButton* fDefaultButton = nullptr;
	std::vector<std::pair<uint32, std::shared_ptr<const BMessage>>> fKeyShortcuts;
	BView* fFocus = nullptr;
	std::shared_ptr<WindowFeedback> fFeedback;
	bool fShown = false;
	bool fChanged = false;       // the display has not been told yet
	bool fApplyFrame = false;    // the kit moved or resized the window
	bool fActivateRequest = false;
	bool fClosedOnDisplay = false;
};
