// The kit's side of the screen: what a window tells the display, and the display's entry
// points. The display (platform/display) implements DisplayLink with Qt; with none installed
// the kit runs headless.
// Rule: the display never takes a looper's lock and never waits for a looper. Every call
// below returns at once: it posts work to the display thread or reads a value cached there.
// The display answers by posting kit messages through BMessengers.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/GraphicsDefs.h"
#include "kit/Message.h"
#include "kit/Messenger.h"
#include "kit/Rect.h"

// What invoking something (a menu item, a button) sends, and where.
struct InvokeState {
	std::shared_ptr<const BMessage> message;  // null: invoking does nothing
	BMessenger target;
};

struct MenuItemState {
	std::string label;
	char shortcut = 0;  // upper-case character, with the command key (Ctrl); 0 for none
	uint32 modifiers = 0;
	bool enabled = true;
	InvokeState invoke;
	std::vector<MenuItemState> submenu;  // non-empty for an item that opens a menu
};

struct ViewState {
	enum class Kind { Plain, Text, Scroll, MenuBar, Button };

	Kind kind = Kind::Plain;
	int64 token = 0;
	BMessenger handler;  // where input for this view goes (drops, edits)
	BRect frame;  // in the parent's coordinates
	rgb_color viewColor{255, 255, 255, 255};
	rgb_color lowColor{255, 255, 255, 255};
	bool ownColors = false;  // false: the desktop's palette, dark themes included

	// Text: `text` is only sent when it changed since the last update (`hasText`).
	bool hasText = false;
	std::string text;
	int32 selectionStart = 0;
	int32 selectionEnd = 0;
	BRect textRect;
	bool editable = true;
	bool selectable = true;
	bool wordWrap = true;

	// Scroll: the bars sit right of and below the target child.
	int64 scrollTarget = 0;
	bool verticalBar = false;
	bool horizontalBar = false;

	// Menu bar: its menus, one item each.
	std::vector<MenuItemState> menus;

	// Button.
	std::string label;
	InvokeState invoke;

	std::vector<ViewState> children;
};

// A window's place on screen and its active state, for any thread to read without waiting
// for the window: written by the display as the user acts, and by the window as it moves
// itself. The mutex is held only to copy the frame.
struct WindowFeedback {
	std::atomic<bool> active{false};

	BRect Frame() const
	{
		std::lock_guard guard(mutex);
		return frame;
	}
	void SetFrame(BRect newFrame)
	{
		std::lock_guard guard(mutex);
		frame = newFrame;
	}

private:
	mutable std::mutex mutex;
	BRect frame;
};

// A key pressed alone in the window, and what it sends.
struct KeyShortcutState {
	uint32 key = 0;
	InvokeState invoke;
};

struct WindowState {
	std::string title;
	BRect frame;          // screen coordinates
	bool applyFrame = false;  // the kit moved or resized the window since the last update
	window_look look = B_TITLED_WINDOW_LOOK;
	window_feel feel = B_NORMAL_WINDOW_FEEL;
	uint32 flags = 0;
	bool visible = false;
	bool activate = false;    // a request to bring the window to the front
	int64 focus = 0;          // token of the focus view, 0 for none
	int64 defaultButton = 0;  // token of the button Enter presses, 0 for none
	std::vector<KeyShortcutState> keys;
	ViewState root;
	BMessenger window;        // where input for the window goes
	std::shared_ptr<WindowFeedback> feedback;
};

class DisplayLink {
public:
	virtual ~DisplayLink() = default;

	// Runs the display on the calling thread (the main thread) until Quit().
	virtual void Run() = 0;
	// Any thread: ends Run() once what was posted before has been shown.
	virtual void Quit() = 0;

	// Any thread: creates or updates the native window `id` to look like `state`.
	virtual void WindowChanged(int64 id, std::shared_ptr<const WindowState> state) = 0;
	// Any thread: the window has quit; its native window goes.
	virtual void WindowClosed(int64 id) = 0;
	// Any thread: hands `url` to the desktop (mailto: to the e-mail program).
	virtual void OpenUrl(const std::string& url) = 0;

	// The height of a one-line menu bar, in pixels. Cached: never waits.
	virtual float MenuBarHeight() const = 0;
};

// The installed display, or null (headless). Set by the display before any looper runs.
DisplayLink* CurrentDisplay();
void SetCurrentDisplay(DisplayLink* display);
