// A track's length in frames and in microseconds, from the best source the file offers.
//
// Exact, because the container says so in its headers or index:
//  - audio, linear PCM in AVI and QuickTime/MP4: the bytes the index lists, per frame;
//    other audio in AVI: the samples of each chunk the index lists (fixed-size blocks);
//  - audio with a stream duration in the header: WAV and AIFF (from the data size), FLAC
//    (STREAMINFO, in Matroska too), Ogg (last granule position), QuickTime/MP4 (media
//    header and edit list), MP3 with a Xing/Info frame count (whole MPEG frames: encoder
//    delay and padding count);
//  - video with a container frame count: QuickTime/MP4 (sample table), AVI (header), and
//    Matroska files that carry NUMBER_OF_FRAMES statistics tags.
// Exact, because ScanPackets counted the packets within its budget: raw elementary streams
// (ADTS, AMR, AC-3, DTS, MPEG video, WavPack, MP3 without a Xing/Info frame), FLV, ASF,
// VOC, NUT, MPEG program and transport streams, Matroska video without statistics tags and
// Matroska audio whose packets tell their samples exactly.
// Estimated (duration x rate, rounded), where counting was past its budget or not exact:
//  - Matroska/WebM (its per-track DURATION tag, in milliseconds at the last packet's end),
//    MPEG program and transport streams (durations from timestamps), MP3 without a
//    Xing/Info frame and raw elementary streams (FFmpeg's estimate from size and bit
//    rate). The duration used is the stream's own, else the track's DURATION tag, else the
//    file's.
// A WAV or AIFF header that promises more samples than the file holds (a cut-off file) is
// not believed: the whole frames that the bytes after the header hold are counted instead.
// Frame counts are 0 where no rate is known.
#pragma once

#include <optional>

#include "kit/SupportDefs.h"
#include "media/Exactness.h"

#include "ffmpeg/FFmpegOwners.h"
#include "ffmpeg/PacketScan.h"

struct TrackLength {
	int64 frames = 0;
	bigtime_t duration = 0;  // microseconds
	TrackExactness exactness;
};

// Where the file's bytes lie: its size, and the end of the header FFmpeg read.
struct FileExtent {
	int64 size = 0;
	int64 headerEnd = 0;
};

// `counted` is what ScanPackets counted for the stream, if anything: it stands over the
// container's estimates.
TrackLength MeasureTrack(const AVFormatContext& format, const AVStream& stream,
	const FileExtent& extent, const std::optional<CountedLength>& counted);

// Whether `samples`, what av_get_audio_frame_duration2 made of a packet's size, is the
// packet's exact count: for PCM and ADPCM (fixed bytes per sample or per block) and for
// codecs of one fixed frame size; not where FFmpeg guesses from the bit rate.
bool IsExactFromSize(const AVCodecParameters& codec, int samples);

// The stream's NUMBER_OF_FRAMES statistics tag (Matroska), or -1 without a valid one.
int64 FrameCountTag(const AVStream& stream);
