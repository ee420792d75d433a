/*
 * Keeps a window's state under the looper's lock and passes it to the display in batches. Setters
 * change fields and raise fChanged; when the lock is released, LockReleasing packs the whole
 * window, views included, into a fresh WindowState and lowers the flags. Moves, resizes and
 * activation by the user come back as messages through DispatchMessage, while a shared
 * WindowFeedback holds the frame and active state for readers without the lock. When the loop
 * ends, LoopEnded closes the window on the display and has the application delete it, or deletes
 * it itself.
 */
#include "kit/Window.h"

#include "kit/AppDefs.h"
#include "kit/Application.h"
#include "kit/Button.h"
#include "kit/DisplayLink.h"
#include "kit/LooperPort.h"
#include "kit/Message.h"
#include "kit/Messenger.h"
#include "kit/View.h"

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32)
	: BLooper(title),
	  fTopView(nullptr),
	  fTitle(title != nullptr ? title : ""),
	  fFrame(frame),
	  fLook(look),
	  fFeel(feel),
	  fFlags(flags),
	  fFeedback(std::make_shared<WindowFeedback>())
{
	fFeedback->SetFrame(fFrame);
	fTopView = new BView(Bounds(), "", B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS);
	fTopView->SetWindow(this);
}

BWindow::~BWindow()
{
	// LoopEnded may have told the display already; the flag keeps it from being told twice.
	if (fShown && !fClosedOnDisplay)
		if (DisplayLink* display = CurrentDisplay(); display != nullptr)
			display->WindowClosed(Token());
	if (fShown && be_app != nullptr)
		be_app->RemoveWindow(this);
	// Cleared before the views go, so that nothing run by their destructors finds a pointer to a
	// deleted view here.
	fFocus = nullptr;
	fDefaultButton = nullptr;
	delete fTopView;
	fTopView = nullptr;
}

void BWindow::Show()
{
	Lock();
	const bool first = !fShown;
	fShown = true;
	MarkChanged();
	if (first) {
		if (be_app != nullptr)
			be_app->AddWindow(this);
		// Windows come to the front when they first appear.
		fActivateRequest = true;
		Run();
	}
	// The first update goes out with this release, so the activation request had to be set before
	// it.
	Unlock();
}

void BWindow::Activate(bool active)
{
	if (CurrentDisplay() == nullptr) {
		fFeedback->active = active;
		return;
	}
	// On a display, only the display knows: ask, and let it report back.
	if (active) {
		fActivateRequest = true;
		MarkChanged();
	}
}

bool BWindow::IsActive() const
{
	return fFeedback->active.load();
}

BRect BWindow::Frame() const
{
	// fFrame may change under another thread's lock, so a caller without the lock reads the
	// feedback's copy.
	if (IsLocked())
		return fFrame;
	return fFeedback->Frame();
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BWindow::ResizeTo(float width, float height)
{
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	// The left top corner stays: with left at 10, a width of 200 puts the right edge at 210.
	SetFrame(BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height));
	// Set here and not in SetFrame, which also takes frames the native window already has; those
	// must not be sent back to it.
	fApplyFrame = true;
}

void BWindow::MoveTo(float x, float y)
{
	if (x == fFrame.left && y == fFrame.top)
		return;
	BRect frame = fFrame;
	frame.OffsetTo(x, y);
	SetFrame(frame);
	fApplyFrame = true;
}

void BWindow::SetFrame(BRect frame)
{
	// Both are worked out before fFrame is overwritten; the hooks run last and so see the new
	// frame.
	const bool resized = frame.Width() != fFrame.Width() || frame.Height() != fFrame.Height();
	const bool moved = frame.left != fFrame.left || frame.top != fFrame.top;
	fFrame = frame;
	fFeedback->SetFrame(frame);
	MarkChanged();
	if (resized) {
		if (fTopView != nullptr)
			fTopView->ResizeTo(frame.Width(), frame.Height());
		FrameResized(frame.Width(), frame.Height());
	}
	if (moved)
		FrameMoved(frame.LeftTop());
}

void BWindow::SetTitle(const char* title)
{
	fTitle.assign(title != nullptr ? title : "");
	MarkChanged();
}

const char* BWindow::Title() const
{
	return fTitle.c_str();
}

void BWindow::AddChild(BView* view)
{
	fTopView->AddChild(view);
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

int32 BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

void BWindow::SetDefaultButton(BButton* button)
{
	fDefaultButton = button;
	MarkChanged();
}

void BWindow::AddKeyShortcut(uint32 key, BMessage* message)
{
	std::shared_ptr<const BMessage> owned(message);
	if (!owned)
		return;
	fKeyShortcuts.emplace_back(key, std::move(owned));
	MarkChanged();
}

void BWindow::DispatchMessage(BMessage* message, BHandler* target)
{
	if (message != nullptr && (target == nullptr || target == this)) {
		BRect frame;
		switch (message->what) {
			case B_WINDOW_MOVED:
			case B_WINDOW_RESIZED:
				// The user moved or resized the native window: it is there already.
				if (message->FindRect("frame", &frame) == B_OK && frame.IsValid() &&
					frame != fFrame)
					SetFrame(frame);
				return;
			case B_WINDOW_ACTIVATED: {
				bool active = false;
				message->FindBool("active", &active);
				WindowActivated(active);
				return;
			}
			case kQuitForApplication:
				if (QuitRequested())
					Quit();
				else if (be_app != nullptr)
					be_app->PostMessage(kQuitRefused);
				return;
			default:
				break;
		}
	}
	BLooper::DispatchMessage(message, target);
}

void BWindow::Quit()
{
	// Never waits: a shown window's thread tears it down and hands it over for deletion.
	Port()->Close();
}

void BWindow::FrameResized(float, float) {}

void BWindow::FrameMoved(BPoint) {}

void BWindow::WindowActivated(bool) {}

void BWindow::SetFocus(BView* view)
{
	if (fFocus == view)
		return;
	fFocus = view;
	MarkChanged();
}

void BWindow::ViewChanged(BView*)
{
	MarkChanged();
}

void BWindow::LockReleasing()
{
	// Without a display, or before Show, fChanged stays raised, so the changes wait for a later
	// release.
	DisplayLink* display = CurrentDisplay();
	if (!fShown || !fChanged || display == nullptr)
		return;
	auto state = std::make_shared<WindowState>();
	state->title = fTitle;
	state->frame = fFrame;
	state->applyFrame = fApplyFrame;
	state->look = fLook;
	state->feel = fFeel;
	state->flags = fFlags;
	state->visible = true;
	state->activate = fActivateRequest;
	// Tokens, not pointers, go into the update; 0 means no view.
	state->focus = fFocus != nullptr ? fFocus->Token() : 0;
	state->defaultButton = fDefaultButton != nullptr ? fDefaultButton->Token() : 0;
	state->window = BMessenger(this);
	for (const auto& [key, message] : fKeyShortcuts)
		state->keys.push_back({key, InvokeState{message, state->window}});
	state->feedback = fFeedback;
	fTopView->DescribeTree(&state->root);
	fChanged = false;
	fApplyFrame = false;
	fActivateRequest = false;
	display->WindowChanged(Token(), std::move(state));
}

void BWindow::LoopEnded()
{
	if (DisplayLink* display = CurrentDisplay(); display != nullptr) {
		display->WindowClosed(Token());
		fClosedOnDisplay = true;
	}
	fFeedback->active = false;
	BApplication* app = be_app;
	if (app != nullptr) {
		// The application deletes the window on its own thread, so that a window it got
		// from WindowAt() stays valid while it runs; if it is quitting, Run() does.
		BMessage* message = new BMessage(kDeleteWindow);
		message->AddPointer("window", this);
		// Once this is posted the application may delete the window, so no member is touched
		// afterwards.
		app->PostMessage(message);
		return;
	}
	// With no application the window's own thread deletes it; a thread cannot join itself, so it
	// is let go first.
	DetachThread();
	delete this;
}
