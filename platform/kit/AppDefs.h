// Message codes the kit itself sends or understands, beside the ones in GraphicsDefs.h.
#pragma once

#include "kit/SupportDefs.h"

enum : uint32 {
	B_SIMPLE_DATA = 0x44415441,     // 'DATA': what a drop arrives as
	B_READY_TO_RUN = 0x5F525452,    // '_RTR'
	B_WINDOW_ACTIVATED = 0x5F414354,  // '_ACT': "active" (bool)
	B_WINDOW_MOVED = 0x5F574D56,    // '_WMV': "frame" (BRect), from the display
	B_WINDOW_RESIZED = 0x5F575253,  // '_WRS': "frame" (BRect), from the display
	B_TEXT_EDITED = 0x5F544544,     // '_TED': "text" (string), from the display
};

// Keys a window can be given a message for (BWindow::AddKeyShortcut).
enum : uint32 {
	B_ESCAPE = 0x1B,
};
