// VantoraAboutBox: the small fixed-size window that names the program and its version and
// offers "Send mail" (a message to the author, through the desktop's e-mail program) and
// "OK". It runs on its own thread; it tells the application that it is closing by posting
// MSG_ABOUT_CLOSED, and the kit deletes it with its views once it has quit.
#pragma once

#include "kit/Rect.h"
#include "kit/Window.h"

class VantoraAboutBox : public BWindow {
public:
	// Only the frame's left-top corner counts: the box has a size of its own. It is not shown
	// until its creator calls Show().
	explicit VantoraAboutBox(BRect frame);

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
};
