// FFmpeg's libraries, as the media reader calls them. Most programs link them directly
// (MediaLibraries.cpp). The window program loads them on first use instead
// (ondemand/FFmpegOnDemand.cpp): they bring some 135 shared objects whose mapping and
// relocation would otherwise delay its first window. Any thread may call both functions.
#pragma once

#include "kit/SupportDefs.h"

// B_OK when the libraries can be called, loading them first where they are loaded on
// demand (the caller then waits for that). Otherwise the status that tells why not; the
// loader's own message goes to standard error, once.
status_t MediaLibrariesStatus();

// Where they are loaded on demand, starts loading them on a thread of its own, so that the
// first report does not wait for them; returns at once. Elsewhere it does nothing.
void PreloadMediaLibraries();
