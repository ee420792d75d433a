// A track's length in frames and in microseconds, from the best source the file offers.
//
// Exact:
//  - audio, linear PCM in AVI and QuickTime/MP4: the bytes the index lists, per frame;
//  - audio whose stream duration is kept in sample units: WAV and AIFF (from the data size),
//    FLAC (STREAMINFO), Ogg (granule positions), QuickTime/MP4 (media header and edit list),
//    MP3 with a Xing/Info frame count (whole MPEG frames, encoder delay and padding included);
//  - video with a container frame count: QuickTime/MP4 (sample table), AVI (header), and
//    Matroska files that carry NUMBER_OF_FRAMES statistics tags.
// Estimated (duration x rate, rounded):
//  - everything else, e.g. Matroska/WebM audio and video without statistics tags, MPEG
//    program and transport streams, raw elementary streams. The duration used is the
//    stream's own, else the track's DURATION tag (Matroska), else the file's.
// Frame counts are 0 where no rate is known; a cover picture is one frame of no duration.
#pragma once

#include "kit/SupportDefs.h"
#include "media/FFmpegOwners.h"

struct TrackLength {
	int64 frames = 0;
	bigtime_t duration = 0;  // microseconds
};

TrackLength MeasureTrack(const AVFormatContext& format, const AVStream& stream);
