// The program's own message codes: each message carries nothing but its code.
#pragma once

#include "kit/SupportDefs.h"

enum : uint32 {
	MSG_NEW_WINDOW = 0x6E657777,     // 'neww': "New Window", to the application
	MSG_WINDOW_CLOSED = 0x77676F6E,  // 'wgon': a main window closed, to the application
	MSG_ABOUT_CLOSED = 0x61676F6E,   // 'agon': the About box closed, to the application
	MSG_SEND_MAIL = 0x6D61696C,      // 'mail': "Send mail", to the About box
};
