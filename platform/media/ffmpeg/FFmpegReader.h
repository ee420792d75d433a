// The in-process FFmpeg reader over a file that is already open: what the parsing helper
// runs on each descriptor it is handed. Tests and fuzz targets use it, or OpenFFmpegReader
// (MediaReader.h), which opens a path the way the caller does first.
#pragma once

#include <memory>
#include <string>

#include "kit/SupportDefs.h"
#include "media/UniqueFd.h"

class MediaReader;

// `fd` is a regular file of `size` bytes opened for reading; `name` is the dropped file's
// leaf name (its extension hints at the format). The reader owns `fd` from now on.
std::unique_ptr<MediaReader> OpenFFmpegReader(UniqueFd fd, int64 size, const std::string& name);
