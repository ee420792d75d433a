// The in-process FFmpeg reader over a file that is already open: what the parsing helper
// runs on each descriptor it is handed. Tests and fuzz targets use it, or the overload
// below, which opens a path the way the caller does first.
#pragma once

// Only the helper's libraries and what links them define this: anything else that reaches
// this header (through the project's root, "helper/ffmpeg/...") stops here.
#ifndef VANTORA_FFMPEG_READER
#error "the FFmpeg reader is the parsing helper's alone"
#endif

#include <memory>
#include <string>

#include "kit/SupportDefs.h"
#include "media/UniqueFd.h"

class MediaReader;
struct entry_ref;

// `fd` is a regular file of `size` bytes opened for reading; `name` is the dropped file's
// leaf name (its extension hints at the format). The reader owns `fd` from now on.
std::unique_ptr<MediaReader> OpenFFmpegReader(UniqueFd fd, int64 size, const std::string& name);

// The FFmpeg reader in this process, for `ref` opened as the isolated reader opens it.
std::unique_ptr<MediaReader> OpenFFmpegReader(const entry_ref& ref);
