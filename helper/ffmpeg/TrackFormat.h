// A track's formats in the records' terms: as stored, and as its decoder delivers them.
//
// The decoder's output is what probing found (avformat_find_stream_info runs the decoders);
// `decoderFormat` is that AVSampleFormat or AVPixelFormat, or -1 when nobody knows.
// Video: the field rate is the rate of fields, so twice the frame rate for interlaced
// video (interlace 2) and the frame rate otherwise; interlace is 0 when the file does not
// say how its frames are scanned. The pixel aspect is the file's; where it states none, the
// decoded format has square pixels, and so has the stored one where the codec's default is
// square.
#pragma once

#include "kit/SupportDefs.h"
#include "ffmpeg/FFmpegOwners.h"
#include "media/MediaDefs.h"

// Frames in one buffer where the codec has no frame size of its own (FFmpeg's raw PCM
// demuxers read this many per packet).
constexpr uint32 kDefaultBufferFrames = 1024;

bool HasDecoder(const AVStream& stream);

// The stream's frame rate, or 0/1: its average rate, else its base rate unless that is only
// a container's clock (a time base of a millisecond or finer, which FFmpeg gives as the
// rate where it knows none: ASF's would be 1000 frames a second).
AVRational StatedFrameRate(const AVStream& stream);

media_format EncodedFormatOf(AVFormatContext& format, AVStream& stream, int decoderFormat);

// Fails with a status when no decoder for the stream exists.
status_t DecodedFormatOf(AVFormatContext& format, AVStream& stream, int decoderFormat,
	media_format* out);

status_t CodecInfoOf(const AVStream& stream, media_codec_info* out);

// The media type of a stream as stored (what EncodedFormatOf puts in `type`).
media_type StoredMediaType(const AVCodecParameters& codec);
