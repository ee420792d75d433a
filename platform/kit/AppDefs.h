// Every message code the kit itself sends or understands; the program's own are in
// ui/MessageCodes.h.
#pragma once

#include "kit/SupportDefs.h"

enum : uint32 {
	B_SIMPLE_DATA = 0x44415441,     // 'DATA': what a drop arrives as
	B_READY_TO_RUN = 0x5F525452,    // '_RTR'
	B_WINDOW_ACTIVATED = 0x5F414354,  // '_ACT': "active" (bool)
	B_WINDOW_MOVED = 0x5F574D56,    // '_WMV': "frame" (BRect), from the display
	B_WINDOW_RESIZED = 0x5F575253,  // '_WRS': "frame" (BRect), from the display
	B_TEXT_EDITED = 0x5F544544,     // '_TED': "text" (string), from the display
	B_ABOUT_REQUESTED = 0x5F414252,  // '_ABR'
	B_QUIT_REQUESTED = 0x5F515251,   // '_QRQ'
};

// Kit-internal, between the application and its windows.
enum : uint32 {
	kDeleteWindow = 0x5F44454C,        // '_DEL': a window whose thread has ended, to delete
	kQuitForApplication = 0x5F415152,  // '_AQR': the application's quit, asked of a window
	                                   // that was busy when it was asked
	kQuitRefused = 0x5F515246,         // '_QRF': such a window refused, so the application stays
};

// Keys a window can be given a message for (BWindow::AddKeyShortcut).
enum : uint32 {
	B_ESCAPE = 0x1B,
};
