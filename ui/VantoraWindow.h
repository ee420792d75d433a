// VantoraWindow: one report window: the File menu and, below it, the info view in a scroll
// view. Runs on its own thread; it reaches the application only through messages.
#pragma once

#include "kit/Window.h"

class VantoraWindow : public BWindow {
public:
	// `frame` in screen coordinates. The creator calls Show().
	explicit VantoraWindow(BRect frame);

	// Tells the application and agrees: safe on any thread, it only posts.
	bool QuitRequested() override;
};
