/*
 * Hands one mailto: URL to the current display and refuses other launches with a status.
 */
#include "kit/Roster.h"

#include <cstring>
#include <string>

#include "kit/DisplayLink.h"

namespace {

const BRoster sRoster;

}  // namespace

const BRoster* be_roster = &sRoster;

status_t BRoster::Launch(const char* mimeType, int argc, const char* const* args) const
{
	if (mimeType == nullptr || std::strcmp(mimeType, "text/x-email") != 0)
		return B_NOT_SUPPORTED;
	// The arguments carry no program name in front, so the URL is args[0] and argc is 1.
	if (argc != 1 || args == nullptr || args[0] == nullptr ||
		std::strncmp(args[0], "mailto:", 7) != 0)
		return B_BAD_VALUE;
	DisplayLink* display = CurrentDisplay();
	if (display == nullptr)
		return B_NOT_SUPPORTED;
	display->OpenUrl(args[0]);
	return B_OK;
}
