// One pass over a file's packets after probing, read through the demuxer and its parsers
// and never decoded, for what probing leaves to a guess:
//  - lengths, where the container's table row counts them (Containers.h: no index or
//    count in the file), and any file whose length FFmpeg estimates from a bit rate: video
//    frames are packets, audio frames the samples each packet holds;
//  - the scan type of a video track whose codec may be interlaced but whose field order
//    neither the container nor the parser told: its first frame is decoded (one decoder
//    per such track, at most kScanPackets packets, pictures of at most kScanPixels);
//  - whether the pictures of an H.264 or HEVC track are fields: a parser of the
//    track's own reads each packet it is handed whole (the demuxer's, where it has one, may
//    be ahead of the packet handed out). Where the first picture is a field, a pair of
//    fields is one frame: the track's pictures are counted within the budget even where
//    the container states a count, which is a count of fields.
// The budget: only files of at most kCountBytes are counted, and counting stops after
// kCountTime; past either the estimate stands. The scan type alone reads a few packets.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "kit/SupportDefs.h"
#include "ffmpeg/FFmpegOwners.h"

struct CountedLength {
	int64 frames = 0;
	bigtime_t duration = 0;  // microseconds
	AVRational frameRate{0, 1};  // video: frames over the time they span; else 0
	bool rateCounted = false;    // the stream's rate is frameRate: the file states none
};

struct PacketScan {
	// Per stream index; empty where the stream was not counted, or not exactly.
	std::vector<std::optional<CountedLength>> lengths;
	// Per stream index: the stream's first picture is a field, one of a frame's two.
	std::vector<bool> fieldCoded;

	static constexpr int64 kCountBytes = 16 * 1024 * 1024;
	static constexpr std::chrono::milliseconds kCountTime{250};
	static constexpr int kScanPackets = 16;
	static constexpr int64 kScanPixels = 4096LL * 2304;
};

class MediaInput;

// Reads the file's packets from where probing left them. Sets `field_order` of video
// streams whose scan type it finds (from the codec's definition or the first frame), and
// `avg_frame_rate` of counted video streams whose file states no rate of its own. Of a
// field-coded stream, `avg_frame_rate` becomes the rate of its frames (the counted pairs
// over their time, else half the stated rate, which is the rate of its pictures) and an
// HEVC stream's `height` a frame's, two fields (its parameter sets give a field's). Nothing
// counted is kept when a read failed or the reader's deadline cut one short.
PacketScan ScanPackets(MediaInput& input);
