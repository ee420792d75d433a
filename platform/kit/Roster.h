// BRoster: starts other programs. Only the e-mail hand-off is supported: "text/x-email"
// with one "mailto:" argument, which goes to the desktop's e-mail program through the
// display. Nothing is run from here; any thread may call it.
#pragma once

#include "kit/SupportDefs.h"

class BRoster {
public:
	status_t Launch(const char* mimeType, int argc, const char* const* args) const;
};

extern const BRoster* be_roster;
