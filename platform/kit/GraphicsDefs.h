// Colors and the view constants the program passes.
#pragma once

#include "kit/SupportDefs.h"

struct rgb_color {
	uint8 red = 0;
	uint8 green = 0;
	uint8 blue = 0;
	uint8 alpha = 255;
	bool operator==(const rgb_color&) const = default;
};

// Resizing modes: which edges of the parent a view's edges follow.
enum : uint32 {
	B_FOLLOW_ALL_SIDES = 0x1234,       // resizes with its parent
	B_FOLLOW_LEFT_RIGHT_TOP = 0x1214,  // keeps its height, stretches with the width
	B_FOLLOW_LEFT_TOP = 0x1212,        // keeps size and distance to the left-top corner
};

// View flags.
enum : uint32 {
	B_NAVIGABLE = 0x02000000,
	B_FRAME_EVENTS = 0x04000000,
	B_WILL_DRAW = 0x20000000,
};

enum border_style : int32 {
	B_PLAIN_BORDER = 0,
	B_FANCY_BORDER = 1,
	B_NO_BORDER = 2,
};

// Window looks, feels and flags.
enum window_look : int32 {
	B_TITLED_WINDOW_LOOK = 1,
	B_DOCUMENT_WINDOW_LOOK = 11,
};

enum window_feel : int32 {
	B_NORMAL_WINDOW_FEEL = 0,
};

enum : uint32 {
	B_NOT_RESIZABLE = 0x2,
	B_NOT_ZOOMABLE = 0x40,
};

constexpr uint32 B_CURRENT_WORKSPACE = 0;

enum menu_layout : int32 {
	B_ITEMS_IN_ROW = 0,
	B_ITEMS_IN_COLUMN = 1,
};
