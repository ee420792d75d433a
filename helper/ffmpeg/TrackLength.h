// A track's length in frames and in microseconds, from the best source the file offers:
// the first of its container's ways (Containers.h) that the file answers. Exact where a
// header, index or table states it; counted where ScanPackets counted the packets within
// its budget; else estimated, the duration times the rate (the duration used is the
// stream's own, else the track's DURATION tag, else the file's). An audio track's duration
// is its length over its rate. A WAV or AIFF header that promises more samples than the
// file holds (a cut-off file) is not believed: the whole frames that the bytes after the
// header hold are counted instead. Frame counts are 0 where no rate is known.
#pragma once

#include <optional>

#include "kit/SupportDefs.h"
#include "media/Exactness.h"

#include "ffmpeg/FFmpegOwners.h"
#include "ffmpeg/MediaInput.h"
#include "ffmpeg/PacketScan.h"

struct TrackLength {
	int64 frames = 0;
	bigtime_t duration = 0;  // microseconds
	TrackExactness exactness;
};

// Whether the stream's length must be counted: no way of its container before the count
// answers, or FFmpeg made the file's durations up from a bit rate.
bool NeedsCount(const AVFormatContext& format, const AVStream& stream, const FileExtent& extent);

// `counted` is what ScanPackets counted for the stream, if anything: it stands over the
// container's estimates. `fieldCoded`: ScanPackets found the stream's first picture a field,
// so a count of pictures the container states is one of fields, two to a frame. Where the
// pairs were not counted, half that count is an estimate: the first pictures alone told.
TrackLength MeasureTrack(const AVFormatContext& format, const AVStream& stream,
	const FileExtent& extent, const std::optional<CountedLength>& counted, bool fieldCoded = false);

// Whether `samples`, what av_get_audio_frame_duration2 made of a packet's size, is the
// packet's exact count: for PCM and ADPCM (fixed bytes per sample or per block) and for
// codecs of one fixed frame size; not where FFmpeg guesses from the bit rate.
bool IsExactFromSize(const AVCodecParameters& codec, int samples);

// The stream's NUMBER_OF_FRAMES statistics tag (Matroska), or -1 without a valid one.
int64 FrameCountTag(const AVStream& stream);
