#include "kit/Window.h"

#include "kit/Message.h"
#include "kit/View.h"

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32)
	: BLooper(title),
	  fTopView(nullptr),
	  fTitle(title != nullptr ? title : ""),
	  fFrame(frame),
	  fLook(look),
	  fFeel(feel),
	  fFlags(flags)
{
	fTopView = new BView(Bounds(), "", B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS);
	fTopView->SetWindow(this);
}

BWindow::~BWindow()
{
	fFocus = nullptr;
	delete fTopView;
}

void BWindow::Show() {}

void BWindow::Activate(bool active)
{
	fActive = active;
}

bool BWindow::IsActive() const
{
	return fActive;
}

BRect BWindow::Frame() const
{
	return fFrame;
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BWindow::ResizeTo(float width, float height)
{
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	if (fTopView != nullptr)
		fTopView->ResizeTo(width, height);
}

void BWindow::MoveTo(float x, float y)
{
	fFrame.OffsetTo(x, y);
}

void BWindow::SetTitle(const char* title)
{
	fTitle.assign(title != nullptr ? title : "");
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
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::SetFocus(BView* view)
{
	fFocus = view;
}

void BWindow::ViewChanged(BView*) {}
