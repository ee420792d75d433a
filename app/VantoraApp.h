// VantoraApp: opens the first window, opens cascaded ones on request, counts the main
// windows and quits when the last has closed, and keeps at most one About box open. Its
// code runs on the application thread.
#pragma once

#include "kit/Application.h"
#include "kit/Messenger.h"
#include "kit/Rect.h"

class VantoraAboutBox;

class VantoraApp : public BApplication {
public:
	VantoraApp();

	void MessageReceived(BMessage* message) override;
	void ReadyToRun() override;
	void AboutRequested() override;

	// The frame a new window takes: that of the first active window, or of the last window
	// listed when none is active, or `fallback` with no window, moved by (20, 20). It reads
	// the frame and active state the kit keeps for each window, so it never waits for a
	// window that is busy with a report; one that is closing is passed over.
	// Call it on the application thread, or with the application locked.
	BRect CascadeFrame(BRect fallback) const;

	int32 WindowCount() const { return fWindowCount; }

private:
	int32 fWindowCount;
	VantoraAboutBox* fAboutBox;
	// The box may be closing while fAboutBox is still set (its MSG_ABOUT_CLOSED queued):
	// it is reached only through this, which fails once the box has quit.
	BMessenger fAboutBoxMessenger;
};
