// The media_file_format of an opened file: what its demuxer is and what it can do.
//
// Seeking is "perfectly seekable" when positions can be found exactly (every stream is
// linear PCM, or the file carries a seek index: QuickTime/MP4 sample tables, AVI idx1,
// Matroska cues, ASF index), and "imperfectly seekable" otherwise (FFmpeg then searches by
// timestamp or byte position). The "knows" bits are the kinds the container can hold,
// together with the kinds this file holds. The extension is the one the user knows the file
// by (see ExtensionFor).
#pragma once

#include <string>
#include <string_view>

#include "ffmpeg/FFmpegOwners.h"
#include "media/MediaDefs.h"

// `fileName` is the name the file was given to the reader by (a path or a leaf name).
media_file_format FileFormatOf(const AVFormatContext& format, std::string_view fileName);

// The extension of `fileName` when it is one of the demuxer's comma-separated `extensions`
// (compared without case, given in the list's spelling), else the list's first, else "".
// An MP3 is "mp3" and an MP4 "mp4", though their demuxers list "mp2" and "mov" first.
std::string ExtensionFor(const char* extensions, std::string_view fileName);
