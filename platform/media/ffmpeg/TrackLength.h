// A track's length in frames and in microseconds, from the best source the file offers.
//
// Exact, because the container says so in its headers or index:
//  - audio, linear PCM in AVI and QuickTime/MP4: the bytes the index lists, per frame;
//  - audio with a stream duration in the header: WAV and AIFF (from the data size), FLAC
//    (STREAMINFO), Ogg (last granule position), QuickTime/MP4 (media header and edit list),
//    MP3 with a Xing/Info frame count (whole MPEG frames: encoder delay and padding count);
//  - video with a container frame count: QuickTime/MP4 (sample table), AVI (header), and
//    Matroska files that carry NUMBER_OF_FRAMES statistics tags.
// Estimated (duration x rate, rounded):
//  - Matroska/WebM without statistics tags (its per-track DURATION tag, in milliseconds at
//    the last packet's end), MPEG program and transport streams (durations from timestamps),
//    MP3 without a Xing/Info frame and raw elementary streams (FFmpeg's estimate from size
//    and bit rate). The duration used is the stream's own, else the track's DURATION tag,
//    else the file's.
// A WAV or AIFF header that promises more samples than the file holds (a cut-off file) is
// not believed: the whole frames that the bytes after the header hold are counted instead.
// Frame counts are 0 where no rate is known.
#pragma once

#include "kit/SupportDefs.h"
#include "media/ffmpeg/FFmpegOwners.h"

struct TrackLength {
	int64 frames = 0;
	bigtime_t duration = 0;  // microseconds
};

// Where the file's bytes lie: its size, and the end of the header FFmpeg read.
struct FileExtent {
	int64 size = 0;
	int64 headerEnd = 0;
};

TrackLength MeasureTrack(const AVFormatContext& format, const AVStream& stream,
	const FileExtent& extent);
