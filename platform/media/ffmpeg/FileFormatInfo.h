// The media_file_format of an opened file: what its demuxer is and what it can do.
//
// Seeking is "perfectly seekable" when positions can be found exactly (every stream is
// linear PCM, or the file carries a seek index: QuickTime/MP4 sample tables, AVI idx1,
// Matroska cues, ASF index), and "imperfectly seekable" otherwise (FFmpeg then searches by
// timestamp or byte position). The "knows" bits are the kinds the container can hold,
// together with the kinds this file holds.
#pragma once

#include "media/ffmpeg/FFmpegOwners.h"
#include "media/MediaDefs.h"

media_file_format FileFormatOf(const AVFormatContext& format);
