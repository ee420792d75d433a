/*
 * Turns what FFmpeg has found out about a stream into media format records, once as the file
 * stores the track and once as a decoder would hand it out. EncodedFormatOf classifies the stream
 * and fills the union member that fits its type, while DecodedFormatOf goes by the codec type and
 * refuses a stream without a decoder. Both share the audio and video builders, so the output
 * record nested in an encoded format comes from the same code. Nothing here keeps state or opens a
 * decoder, so the streams must already have been probed.
 */
#include "ffmpeg/TrackFormat.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/rational.h>
}

#include "ffmpeg/ErrorMapping.h"
#include "ffmpeg/FormatMapping.h"
#include "media/RecordText.h"

namespace {

// FFmpeg's AV_CH_* bits 0 to 17 are the WAVE speaker bits; the rest have no WAVE meaning.
constexpr uint64_t kWaveSpeakerBits = 0x3FFFF;

// The speakers of the channels that have one (a custom order names some channels' only).
uint32 ChannelMask(const AVChannelLayout& layout)
{
	// Only these two orders say which speaker each channel feeds. An unspecified order has a
	// channel count alone, so its mask stays 0 while channel_count is still filled in.
	if (layout.order != AV_CHANNEL_ORDER_NATIVE && layout.order != AV_CHANNEL_ORDER_CUSTOM)
		return 0;
	return static_cast<uint32>(av_channel_layout_subset(&layout, kWaveSpeakerBits));
}

uint32 Channels(const AVCodecParameters& codec)
{
	return codec.ch_layout.nb_channels > 0 ? static_cast<uint32>(codec.ch_layout.nb_channels) : 0;
}

// The interleaved audio the decoder hands out. Valid bits: the stream's own count where it
// gives one, the stored width for PCM, the full width of integer samples, and 0 for float
// samples decoded from a lossy codec, which have no fixed number of significant bits.
media_multi_audio_format DecodedAudio(const AVCodecParameters& codec, int decoderFormat)
{
	const auto sampleFormat = static_cast<AVSampleFormat>(decoderFormat);
	// An unknown format (-1) gives 0 bytes per sample, which makes buffer_size 0 further down and
	// leaves the sample width unclaimed.
	const int sampleBytes = decoderFormat >= 0 ? av_get_bytes_per_sample(sampleFormat) : 0;
	// Comparing the packed variant lets planar float (FLTP, DBLP) count as float too.
	const bool isInteger = decoderFormat >= 0
		&& av_get_packed_sample_fmt(sampleFormat) != AV_SAMPLE_FMT_FLT
		&& av_get_packed_sample_fmt(sampleFormat) != AV_SAMPLE_FMT_DBL;
	const uint32 bufferFrames = codec.frame_size > 0 ? static_cast<uint32>(codec.frame_size)
													 : kDefaultBufferFrames;

	media_multi_audio_format audio{};
	audio.frame_rate = static_cast<float>(codec.sample_rate);
	audio.channel_count = Channels(codec);
	audio.format = decoderFormat >= 0 ? AudioSampleFormatFor(sampleFormat) : 0;
	audio.byte_order = decoderFormat >= 0 ? B_MEDIA_HOST_ENDIAN : 0;
	// Stereo AAC with 1024 frames per packet, decoded to 4-byte floats, gives 1024 * 2 * 4 = 8192
	// bytes.
	audio.buffer_size = bufferFrames * audio.channel_count * static_cast<uint32>(sampleBytes);
	audio.channel_mask = ChannelMask(codec.ch_layout);
	// The order matters: 24-bit FLAC decodes into 32-bit samples, and asking the stream first
	// yields 24 where the sample width would yield 32.
	if (codec.bits_per_raw_sample > 0)
		audio.valid_bits = static_cast<int16>(codec.bits_per_raw_sample);
	else if (const auto pcm = RawAudioCodecFor(codec.codec_id))
		audio.valid_bits = pcm->validBits;
	else if (isInteger)
		audio.valid_bits = static_cast<int16>(sampleBytes * 8);
	return audio;
}

// Linear PCM as stored.
media_multi_audio_format StoredAudio(const AVCodecParameters& codec, const RawAudioCodec& pcm)
{
	media_multi_audio_format audio{};
	audio.frame_rate = static_cast<float>(codec.sample_rate);
	audio.channel_count = Channels(codec);
	audio.format = pcm.format;
	audio.byte_order = pcm.byteOrder;
	// Sized by the bytes in the file, not by the decoder's sample: 16-bit stereo gives 1024 * 2 *
	// 2 = 4096.
	audio.buffer_size = kDefaultBufferFrames * audio.channel_count * pcm.storedBytes;
	audio.channel_mask = ChannelMask(codec.ch_layout);
	audio.valid_bits = codec.bits_per_raw_sample > 0 ? static_cast<int16>(codec.bits_per_raw_sample)
													 : pcm.validBits;
	return audio;
}

media_encoded_audio_format EncodedAudio(const AVCodecParameters& codec, int decoderFormat)
{
	const media_multi_audio_format output = DecodedAudio(codec, decoderFormat);
	media_encoded_audio_format audio{};
	audio.output = output;
	// As stored: DSD's own rate of 1-bit samples, where the decoder puts out an eighth of it.
	audio.output.frame_rate *= static_cast<float>(StoredSamplesPerRateUnit(codec.codec_id));
	audio.bit_rate = static_cast<float>(codec.bit_rate);
	// Bytes per coded frame, where the container gives a fixed one.
	audio.frame_size = codec.block_align > 0 ? static_cast<uint32>(codec.block_align) : 0;
	// Here valid_bits holds only a count the stream itself gives, unlike output.valid_bits, which
	// may fall back to the width of the decoded sample.
	audio.multi_info.channel_mask = output.channel_mask;
	audio.multi_info.valid_bits = codec.bits_per_raw_sample > 0
		? static_cast<int16>(codec.bits_per_raw_sample) : 0;
	return audio;
}

// The pixel aspect the file states, reduced to fit the record. Where it states none, a
// decoder delivers square pixels, as does a codec whose default is square; otherwise, or
// with no picture size known at all, it stays unknown (0:0).
AVRational PixelAspect(AVFormatContext& format, AVStream& stream, bool decoded)
{
	const AVCodecParameters& codec = *stream.codecpar;
	AVRational aspect = av_guess_sample_aspect_ratio(&format, &stream, nullptr);
	// FFmpeg reports an unknown aspect with a zero numerator, so this is the case where the file
	// states none.
	if (aspect.num <= 0 || aspect.den <= 0) {
		const bool square = codec.width > 0 && codec.height > 0
			&& (decoded || HasSquarePixelsByDefault(codec.codec_id));
		return square ? AVRational{1, 1} : AVRational{0, 0};
	}
	int num = 0;
	int den = 0;
	// The limit keeps both numbers within the record's 16-bit fields, so RawVideo's casts cut
	// nothing off. 80000:60000 becomes 4:3; a ratio that can't be reduced far enough is replaced
	// by a close one.
	av_reduce(&num, &den, aspect.num, aspect.den, UINT16_MAX);
	return {num, den};
}

media_raw_video_format RawVideo(AVFormatContext& format, AVStream& stream, int pixelFormat,
	bool decoded)
{
	const AVCodecParameters& codec = *stream.codecpar;
	const FieldLayout fields = FieldLayoutFor(codec.field_order);
	const auto pixels = static_cast<AVPixelFormat>(pixelFormat);
	const uint32 width = codec.width > 0 ? static_cast<uint32>(codec.width) : 0;
	const uint32 height = codec.height > 0 ? static_cast<uint32>(codec.height) : 0;

	media_raw_video_format video{};
	// Interlaced 25 frames a second gives 50 fields, progressive 25 gives 25. An unknown rate
	// arrives as 0/1 and gives 0.
	video.field_rate = static_cast<float>(av_q2d(StatedFrameRate(stream)) * (fields.interlace == 2 ? 2 : 1));
	video.interlace = fields.interlace;
	video.first_active = 0;
	// Lines count from 0, so 1080 lines end at 1079. The test keeps an unknown height from
	// wrapping around to the largest unsigned value.
	video.last_active = height > 0 ? height - 1 : 0;
	video.orientation = B_VIDEO_TOP_LEFT_RIGHT;

	const AVRational aspect = PixelAspect(format, stream, decoded);
	video.pixel_width_aspect = static_cast<uint16>(aspect.num);
	video.pixel_height_aspect = static_cast<uint16>(aspect.den);

	video.display.format = pixelFormat >= 0 ? ColorSpaceFor(pixels) : B_NO_COLOR_SPACE;
	video.display.line_width = width;
	video.display.line_count = height;
	// This is the unpadded row of the first plane only: 1920 pixels take 1920 bytes in YUV420P and
	// 5760 in RGB24. FFmpeg answers a format it can't size with a negative number, which becomes
	// 0.
	if (pixelFormat >= 0 && width > 0) {
		const int rowBytes = av_image_get_linesize(pixels, static_cast<int>(width), 0);
		video.display.bytes_per_row = rowBytes > 0 ? static_cast<uint32>(rowBytes) : 0;
	}
	video.display.flags = fields.displayFlags;
	return video;
}

float MaxBitRate(const AVStream& stream)
{
	size_t size = 0;
	const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_CPB_PROPERTIES, &size);
	// The size test comes before the copy so that memcpy never reads past the end of a shorter
	// block. Without side data the maximum is 0, meaning not stated.
	if (data == nullptr || size < sizeof(AVCPBProperties))
		return 0;
	AVCPBProperties properties;
	std::memcpy(&properties, data, sizeof(properties));
	return properties.max_bitrate > 0 ? static_cast<float>(properties.max_bitrate) : 0;
}

media_encoded_video_format EncodedVideo(AVFormatContext& format, AVStream& stream, int decoderFormat)
{
	const AVCodecParameters& codec = *stream.codecpar;
	media_encoded_video_format video{};
	// Passing false for `decoded` keeps an unstated pixel aspect at 0:0 unless the codec's own
	// default is square, even though the pixel format is the decoder's.
	video.output = RawVideo(format, stream, decoderFormat, false);
	video.avg_bit_rate = static_cast<float>(codec.bit_rate);
	video.max_bit_rate = MaxBitRate(stream);
	// Frames a B-frame decoder must hold back: the stream's reorder depth.
	video.backward_history = static_cast<int16>(codec.video_delay);
	return video;
}

}  // namespace

media_type StoredMediaType(const AVCodecParameters& codec)
{
	switch (codec.codec_type) {
		case AVMEDIA_TYPE_AUDIO:
			// EncodedFormatOf dereferences the same lookup without a test whenever this yields
			// B_MEDIA_RAW_AUDIO, so the two must keep using the same condition.
			return RawAudioCodecFor(codec.codec_id) ? B_MEDIA_RAW_AUDIO : B_MEDIA_ENCODED_AUDIO;
		case AVMEDIA_TYPE_VIDEO:
			return codec.codec_id == AV_CODEC_ID_RAWVIDEO ? B_MEDIA_RAW_VIDEO : B_MEDIA_ENCODED_VIDEO;
		case AVMEDIA_TYPE_DATA:
			// QuickTime timecode tracks; other data has no kit type
			return codec.codec_tag == MKTAG('t', 'm', 'c', 'd') ? B_MEDIA_TIMECODE : B_MEDIA_UNKNOWN_TYPE;
		default:
			return OtherMediaTypeFor(codec.codec_type);
	}
}

AVRational StatedFrameRate(const AVStream& stream)
{
	if (stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0)
		return stream.avg_frame_rate;
	const AVRational rate = stream.r_frame_rate;
	// A rate is taken for a clock only if it is both the inverse of the time base and at least
	// 1000. A time base of 1/1000 with rate 1000/1 is dropped, while 1/25 with 25/1 is kept as a
	// real frame rate.
	const bool clock = av_cmp_q(rate, av_inv_q(stream.time_base)) == 0 && av_cmp_q(rate, {1000, 1}) >= 0;
	if (rate.num > 0 && rate.den > 0 && !clock)
		return rate;
	// The denominator is 1 so that av_q2d turns this into 0; 0/0 would become NaN in the field
	// rate. Callers test num > 0 to see whether a rate is known.
	return {0, 1};
}

bool HasDecoder(const AVStream& stream)
{
	return avcodec_find_decoder(stream.codecpar->codec_id) != nullptr;
}

media_format EncodedFormatOf(AVFormatContext& format, AVStream& stream, int decoderFormat)
{
	const AVCodecParameters& codec = *stream.codecpar;
	media_format result;
	result.type = StoredMediaType(codec);
	switch (result.type) {
		case B_MEDIA_RAW_AUDIO:
			result.u.raw_audio = StoredAudio(codec, *RawAudioCodecFor(codec.codec_id));
			break;
		case B_MEDIA_ENCODED_AUDIO:
			result.u.encoded_audio = EncodedAudio(codec, decoderFormat);
			break;
		case B_MEDIA_RAW_VIDEO:
			// Raw video takes the pixel format from the stream's parameters, since the stored
			// pixels are wanted here, so decoderFormat plays no part.
			result.u.raw_video = RawVideo(format, stream, codec.format, false);
			break;
		case B_MEDIA_ENCODED_VIDEO:
			result.u.encoded_video = EncodedVideo(format, stream, decoderFormat);
			break;
		default:
			break;
	}
	return result;
}

status_t DecodedFormatOf(AVFormatContext& format, AVStream& stream, int decoderFormat,
	media_format* out)
{
	const AVCodecParameters& codec = *stream.codecpar;
	// On either failure path `out` is left untouched, because the result is built in a local and
	// copied only at the end.
	if (!HasDecoder(stream))
		return kStatusNoDecoder;

	media_format result;
	switch (codec.codec_type) {
		case AVMEDIA_TYPE_AUDIO:
			result.type = B_MEDIA_RAW_AUDIO;
			result.u.raw_audio = DecodedAudio(codec, decoderFormat);
			break;
		case AVMEDIA_TYPE_VIDEO:
			result.type = B_MEDIA_RAW_VIDEO;
			// Passing true makes an unstated aspect 1:1 once the picture size is known, the one
			// way this record differs from the same call for a stored track.
			result.u.raw_video = RawVideo(format, stream, decoderFormat, true);
			break;
		case AVMEDIA_TYPE_SUBTITLE:
			result.type = B_MEDIA_TEXT;
			break;
		default:
			// A decoder may exist for other kinds of stream, but no decoded record is defined for
			// them here, so they get the same status.
			return kStatusNoDecoder;
	}
	*out = result;
	return B_OK;
}

status_t CodecInfoOf(const AVStream& stream, media_codec_info* out)
{
	// Descriptors are FFmpeg's table of known codecs, separate from its decoders, so a track can
	// be named even where HasDecoder is false.
	const AVCodecDescriptor* codec = avcodec_descriptor_get(stream.codecpar->codec_id);
	if (codec == nullptr)
		return kStatusNoCodec;
	media_codec_info info{};
	CopyRecordText(info.pretty_name, codec->long_name);
	CopyRecordText(info.short_name, codec->name);
	info.id = static_cast<int32>(codec->id);
	*out = info;
	return B_OK;
}
