// What a video stream's own headers state, where probing decoded no frame to tell it (an
// MP4 whose sample tables are whole but whose media data is cut off). FFmpeg's QuickTime
// demuxer leaves the picture size of MPEG-4 Part 2 (and H.263) to the decoder, and the
// scan type of MPEG-4 Part 2 and H.264 is told by frames alone. A stream's configuration
// states them: MPEG-4 Part 2's video object layer header its picture size, whether it is
// interlaced and its pixel aspect; H.264's sequence parameter set whether any picture may
// be coded as fields, and its pixel aspect.
#pragma once

#include "ffmpeg/FFmpegOwners.h"

// Fills in what probing left unknown of each video stream from its configuration header.
void TakeStatedHeaders(AVFormatContext& format);
