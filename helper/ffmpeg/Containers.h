// What the reader knows about each container, in one table keyed by FFmpeg's demuxer name:
// its family and names, where each kind of track gets its length from and how exact that
// is, whether its packets are counted, where its video durations come from, and the few
// ways its demuxer's answers need mending. The file format's record, the packet count and
// the track lengths all read it; the README's table of exact and estimated values is
// printed from it (tests/integration/container_table_test.cpp holds the two together).
#pragma once

#include <array>
#include <cstdint>

#include "media/Exactness.h"
#include "media/MediaDefs.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

// Where a length comes from. Each source has one exactness and one text (SourceFacts).
enum class Source : uint8 {
	None,           // ends a list of ways
	DataSize,       // the samples after the header, no more than the file holds (WAV, AIFF)
	StreamHeader,   // the stream's own length in its header (FLAC's STREAMINFO)
	LastPage,       // the last page's granule position (Ogg)
	SampleTables,   // the sample tables and edit list (QuickTime/MP4)
	HeaderFrames,   // a frame count in the stream's header (AVI)
	IndexBytes,     // linear PCM: the bytes of the chunks the index lists
	IndexBlocks,    // the samples of each block the index lists, where its size tells them
	FrameCountTag,  // Matroska's NUMBER_OF_FRAMES statistics tag
	StreamInfo,     // FLAC's STREAMINFO in the track's codec data (Matroska)
	XingHeader,     // an MPEG audio Xing/Info frame's count (whole MPEG frames)
	SampleCount,    // the header's count of samples per channel (DSF)
	Packets,        // counted: every packet, through FFmpeg's demuxer and parsers
	Duration,       // estimated: the duration times the rate
};

// Which tracks of a kind a way applies to.
enum class Tracks : uint8 {
	Any,
	Pcm,       // linear PCM
	NotPcm,    // every other codec
	Flac,
};

struct Way {
	Tracks tracks = Tracks::Any;
	Source source = Source::None;
};

// The ways of one kind of track, tried in order; the first that the file answers stands.
using Ways = std::array<Way, 4>;

// Where a video track's duration comes from where nothing was counted.
enum class DurationSource : uint8 {
	None,          // the container holds no video
	LengthOverRate,  // follows from the frame count and the rate (AVI)
	MediaHeader,   // the track's own duration in its header (QuickTime/MP4)
	PlayDuration,  // the header's play duration less its preroll (ASF)
	LastPage,      // the last page's granule position (Ogg)
	Milliseconds,  // the file's own durations, rounded to the millisecond (Matroska)
	Timestamps,    // FFmpeg's, from the first and last timestamps (MPEG systems)
	Metadata,      // a duration the file's metadata claims (FLV)
	BitRate,       // FFmpeg's, from the file's size and a bit rate (raw streams)
	Demuxer,       // whatever a demuxer the table does not know gives
};

// Where the container stands in the README's table.
enum class Shown : uint8 {
	No,          // not in the table
	Container,   // a row of its own, or joined to the rows beside it that say the same
	RawStream,   // among "Raw elementary streams"
};

struct Container {
	const char* demuxer;            // FFmpeg's name for its demuxer: the key
	const char* name;               // what the README calls it
	Shown shown;
	media_format_family family;
	const char* mimeType;           // for files that hold video
	const char* audioOnlyMimeType;  // for files that hold no video
	const char* extension;          // used only when the demuxer lists none
	uint32 knows;                   // B_KNOWS_* kinds the container can hold
	bool seeksByIndex;              // it carries a seek index (when the file has one)
	Ways video;                     // where a video track's length comes from
	Ways audio;                     // where an audio track's length comes from
	DurationSource videoDuration;   // where a video track's duration comes from
	bool rateIsMetadata;            // the stated frame rate is only the metadata's claim
	bool rifxIsBigEndian;           // a "RIFX" file's samples are big-endian (WAV)
};

// Keyed by the demuxer's name; an unknown demuxer is misc, knows nothing in advance and
// estimates every length from a duration.
const Container& ContainerFor(const char* demuxerName);

// Every row, in the table's order.
const Container* BeginContainers();
const Container* EndContainers();

struct SourceFacts {
	Exactness exactness;
	const char* text;  // what the README says of it, after its exactness
};
SourceFacts FactsOf(Source source);

struct DurationFacts {
	Exactness exactness;
	const char* text;
};
DurationFacts FactsOf(DurationSource source);

// Whether `way` applies to a track of `codec`.
bool Applies(const Way& way, AVCodecID codec);
