// FFmpeg's vocabulary in the records' terms: one table per kind of value, each read through
// FindMapping. What a table does not name is 0 in the record ("FFmpeg does not know").
#pragma once

#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
#include <libavcodec/codec_par.h>
}

#include "media/MediaDefs.h"

struct MimeTypes {
	const char* mimeType;
	const char* audioOnlyMimeType;
};

// MP4-family files tell their flavour by the ftyp major brand ("qt  ", "M4A ", "3gp5"...).
MimeTypes QuickTimeBrandMimeTypes(const char* majorBrand);

// Linear PCM codecs that are raw audio as stored.
struct RawAudioCodec {
	uint32 format;      // B_AUDIO_*
	uint32 byteOrder;   // B_MEDIA_*_ENDIAN
	int16 validBits;    // significant bits of each sample
	uint32 storedBytes; // bytes of one stored sample
};
std::optional<RawAudioCodec> RawAudioCodecFor(AVCodecID codec);

// The big-endian counterpart of a little-endian PCM codec; any other codec as it is.
AVCodecID BigEndianPcmFor(AVCodecID codec);

// Stored samples per unit of FFmpeg's sample rate: 8 for DSD (FFmpeg counts bytes of 1-bit
// samples), 1 for every other codec.
int StoredSamplesPerRateUnit(AVCodecID codec);

// The B_AUDIO_* value of a decoder's sample format, planar formats read as their
// interleaved form; 0 where the kit has none.
uint32 AudioSampleFormatFor(AVSampleFormat format);

color_space ColorSpaceFor(AVPixelFormat format);

struct FieldLayout {
	uint32 interlace;     // fields per frame; 0 when the file does not say
	uint32 displayFlags;  // B_F*_DOMINANT | B_TOP_SCANLINE_F*
};
FieldLayout FieldLayoutFor(AVFieldOrder order);

// Whether the codec's pictures are square unless the container says otherwise: its
// bitstream stores no pixel aspect, or stores square as the default.
bool HasSquarePixelsByDefault(AVCodecID codec);

// The tag the reader gives an Ogg Skeleton stream, which FFmpeg's Ogg demuxer makes a data
// stream of no codec.
constexpr uint32 kOggSkeletonTag = MKTAG('f', 'i', 's', 'h');

// Whether a stream is the container's bookkeeping (DVD navigation packets, Ogg Skeleton),
// which is no track.
bool IsBookkeepingStream(const AVCodecParameters& codec);

// The media type of a stream that is neither audio nor video (subtitles are text).
media_type OtherMediaTypeFor(AVMediaType type);

// The capability bit that says a format knows streams of `type`.
uint32 KnowsBitFor(media_type type);
