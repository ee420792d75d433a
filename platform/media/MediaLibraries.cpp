// Linked directly: the libraries were loaded with the program. The window program links
// ondemand/FFmpegOnDemand.cpp instead, which defines both functions, so this file is not
// taken from the archive there; a function added here must be added there too.
#include "media/MediaLibraries.h"

status_t MediaLibrariesStatus()
{
	return B_OK;
}

void PreloadMediaLibraries() {}
