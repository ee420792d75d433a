// What a video stream's own headers state, where probing decoded no frame to tell it (an
// MP4 whose sample tables are whole but whose media data is cut off). FFmpeg's QuickTime
// demuxer leaves the picture size of MPEG-4 Part 2 (and H.263) to the decoder, and its
// scan type is told by frames alone; an MPEG-4 Part 2 stream's configuration, its video
// object layer header, states them: picture size, whether it is interlaced, pixel aspect.
#pragma once

#include "ffmpeg/FFmpegOwners.h"

// Fills in what probing left unknown of each video stream from its configuration header.
void TakeStatedHeaders(AVFormatContext& format);
