#include "app/VantoraApp.h"

#include "ui/MessageCodes.h"
#include "ui/VantoraAboutBox.h"
#include "ui/VantoraWindow.h"
#include "kit/AppDefs.h"
#include "kit/Message.h"
#include "kit/Window.h"

namespace {

constexpr BRect kFirstWindowFrame(100, 100, 399, 399);
// Only its left-top corner counts: the box sizes itself.
constexpr BRect kAboutBoxFrame(200, 200, 200, 200);
constexpr float kCascadeStep = 20;

}  // namespace

VantoraApp::VantoraApp()
	: BApplication("application/x-vnd.tamsel.Vantora"), fWindowCount(0), fAboutBox(nullptr)
{
}

void VantoraApp::ReadyToRun()
{
	++fWindowCount;
	(new VantoraWindow(kFirstWindowFrame))->Show();
}

BRect VantoraApp::CascadeFrame(BRect fallback) const
{
	BRect frame = fallback;
	for (int32 i = 0; i < CountWindows(); ++i) {
		// Read from the copy of frame and active state that the kit keeps for each window,
		// not under the window's lock: a window busy with a long report holds that lock, and
		// the walk must not wait for it. One that is closing is passed over.
		BWindow* window = WindowAt(i);
		if (window == nullptr || !BMessenger(window).IsValid())
			continue;
		frame = window->Frame();
		if (window->IsActive())
			break;
	}
	frame.OffsetBy(kCascadeStep, kCascadeStep);
	return frame;
}

void VantoraApp::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case MSG_NEW_WINDOW:
			++fWindowCount;
			(new VantoraWindow(CascadeFrame(kFirstWindowFrame)))->Show();
			break;
		case MSG_WINDOW_CLOSED: {
			const int32 before = fWindowCount--;
			if (before == 1)
				PostMessage(B_QUIT_REQUESTED);
			break;
		}
		case MSG_ABOUT_CLOSED:
			fAboutBox = nullptr;
			fAboutBoxMessenger = BMessenger();
			break;
		default:
			BApplication::MessageReceived(message);
			break;
	}
}

void VantoraApp::AboutRequested()
{
	if (fAboutBox != nullptr) {
		// A box that is closing cannot be locked any more, and is left alone.
		if (!fAboutBoxMessenger.LockTarget())
			return;
		auto* box = static_cast<BWindow*>(fAboutBoxMessenger.Target());
		box->Activate(true);
		box->Unlock();
		return;
	}
	fAboutBox = new VantoraAboutBox(CascadeFrame(kAboutBoxFrame));
	fAboutBoxMessenger = BMessenger(fAboutBox);
	fAboutBox->Show();
}
