/*
 * Picks a way of measuring by the stream's codec type and returns frames and microseconds
 * together. Audio tries the bytes in the container's index, then the stream's own duration, then
 * an estimate from DurationOf. Video prefers a stored frame count and falls back to duration times
 * rate. The text parsers answer -1 for unusable input, which keeps a real zero distinct from a
 * missing value and lets the next source be tried.
 */
#include "media/ffmpeg/TrackLength.h"

#include <cctype>
#include <cstdlib>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "media/ffmpeg/FormatMapping.h"

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};

bool IsKnown(int64_t timestamp)
{
	// Negative values other than FFmpeg's "no timestamp" mark are refused too, since no length is
	// below zero.
	return timestamp != AV_NOPTS_VALUE && timestamp >= 0;
}

const char* Tag(const AVStream& stream, const char* key)
{
	const AVDictionaryEntry* entry = av_dict_get(stream.metadata, key, nullptr, 0);
	return entry != nullptr ? entry->value : nullptr;
}

// Matroska's per-track "HH:MM:SS.nnnnnnnnn"; -1 when the text is not one.
bigtime_t ParseClockDuration(const char* text)
{
	if (text == nullptr)
		return -1;
	int64 fields[3] = {0, 0, 0};
	const char* p = text;
	for (int i = 0; i < 3; ++i) {
		// strtoll would accept leading spaces or a sign, so a digit is required first: "-1:00:00"
		// is refused.
		if (!std::isdigit(static_cast<unsigned char>(*p)))
			return -1;
		char* end = nullptr;
		fields[i] = std::strtoll(p, &end, 10);
		p = end;
		if (i < 2 && *p++ != ':')
			return -1;
	}
	int64 micros = 0;
	int digits = 0;
	if (*p == '.') {
		for (++p; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
			// Digits after the sixth are read but dropped, so nanoseconds are truncated, not
			// rounded.
			if (digits < 6) {
				micros = micros * 10 + (*p - '0');
				++digits;
			}
		}
	}
	// The cap on hours keeps the product below well inside 64 bits, and also catches the maximum
	// that strtoll gives on overflow.
	if (*p != '\0' || fields[1] >= 60 || fields[2] >= 60 || fields[0] > 1'000'000)
		return -1;
	// Pads a short fraction: ".5" leaves 5 after one digit, and five more zeros make it 500000.
	for (; digits < 6; ++digits)
		micros *= 10;
	return ((fields[0] * 60 + fields[1]) * 60 + fields[2]) * 1'000'000 + micros;
}

int64 ParseCount(const char* text)
{
	if (text == nullptr || !std::isdigit(static_cast<unsigned char>(*text)))
		return -1;
	char* end = nullptr;
	const long long value = std::strtoll(text, &end, 10);
	return *end == '\0' ? value : -1;
}

// The stream's own duration, then the track's tag, then the file's.
bigtime_t DurationOf(const AVFormatContext& format, const AVStream& stream)
{
	if (IsKnown(stream.duration) && stream.time_base.num > 0 && stream.time_base.den > 0)
		return av_rescale_q(stream.duration, stream.time_base, kMicroseconds);
	if (const bigtime_t tagged = ParseClockDuration(Tag(stream, "DURATION")); tagged >= 0)
		return tagged;
	return IsKnown(format.duration) ? format.duration : 0;
}

// Linear PCM bytes the container's index lists for the stream, or -1.
int64 IndexedBytes(const AVStream& stream)
{
	const int entries = avformat_index_get_entries_count(&stream);
	if (entries <= 0)
		return -1;
	int64 bytes = 0;
	for (int i = 0; i < entries; ++i)
		bytes += avformat_index_get_entry(const_cast<AVStream*>(&stream), i)->size;
	return bytes;
}

TrackLength MeasureAudio(const AVFormatContext& format, const AVStream& stream,
	const FileExtent& extent)
{
	const AVCodecParameters& codec = *stream.codecpar;
	const int rate = codec.sample_rate;
	if (rate <= 0)
		return {0, DurationOf(format, stream)};

	const auto pcm = RawAudioCodecFor(codec.codec_id);
	const int channels = codec.ch_layout.nb_channels;
	// Stays 0 for audio that is not raw or has no channel count, which turns off both byte-based
	// paths below. With 2 stored bytes and 2 channels it is 4.
	const int64 frameBytes = pcm && channels > 0 ? static_cast<int64>(pcm->storedBytes) * channels : 0;
	const bool indexed = ContainerTraitsFor(format.iformat->name).indexesEveryChunk;
	if (frameBytes > 0 && indexed) {
		// An empty index, or one whose sizes add up to nothing, falls through to the stream's
		// duration.
		if (const int64 bytes = IndexedBytes(stream); bytes > 0) {
			const int64 frames = bytes / frameBytes;
			return {frames, av_rescale(frames, 1'000'000, rate)};
		}
	}
	if (IsKnown(stream.duration) && stream.time_base.num > 0 && stream.time_base.den > 0) {
		const int64 frames = av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
		// WAV and AIFF: one PCM stream after a header, whose end is where the samples begin.
		// The bytes that follow bound what the header may claim.
		const media_format_family family = ContainerTraitsFor(format.iformat->name).family;
		const bool headerThenSamples
			= family == B_WAV_FORMAT_FAMILY || family == B_AIFF_FORMAT_FAMILY;
		if (frameBytes > 0 && headerThenSamples && format.nb_streams == 1
			&& extent.size > extent.headerEnd) {
			// Rounds down, so a partial last frame is not counted. A file of 1044 bytes with a
			// 44-byte header and 4-byte frames holds 250 frames; a header claiming 1000 is cut to
			// 250, and the duration is recomputed to match.
			const int64 held = (extent.size - extent.headerEnd) / frameBytes;
			if (frames > held)
				return {held, av_rescale(held, 1'000'000, rate)};
		}
		return {frames, av_rescale_q(stream.duration, stream.time_base, kMicroseconds)};
	}
	// Only the tag or the file's duration is left: 2000000 microseconds at 48000 Hz give 96000
	// frames.
	const bigtime_t duration = DurationOf(format, stream);
	return {av_rescale(duration, rate, 1'000'000), duration};
}

TrackLength MeasureVideo(const AVFormatContext& format, const AVStream& stream)
{
	const bigtime_t duration = DurationOf(format, stream);
	if (stream.nb_frames > 0)
		return {stream.nb_frames, duration};
	// Testing for more than 0 rejects both a failed parse (-1) and a useless count of zero.
	if (const int64 counted = ParseCount(Tag(stream, "NUMBER_OF_FRAMES")); counted > 0)
		return {counted, duration};

	// The average rate fits a total best; r_frame_rate serves only when it is unset. At
	// 30000/1001, ten seconds come to 299.7 frames, returned as 300.
	AVRational rate = stream.avg_frame_rate;
	if (rate.num <= 0 || rate.den <= 0)
		rate = stream.r_frame_rate;
	if (rate.num <= 0 || rate.den <= 0)
		return {0, duration};
	// frames = duration * rate, rounded to the nearest frame
	return {av_rescale_rnd(duration, rate.num, static_cast<int64>(rate.den) * 1'000'000,
				AV_ROUND_NEAR_INF),
		duration};
}

}  // namespace

TrackLength MeasureTrack(const AVFormatContext& format, const AVStream& stream,
	const FileExtent& extent)
{
	switch (stream.codecpar->codec_type) {
		case AVMEDIA_TYPE_AUDIO:
			return MeasureAudio(format, stream, extent);
		case AVMEDIA_TYPE_VIDEO:
			return MeasureVideo(format, stream);
		default:
			return {stream.nb_frames > 0 ? stream.nb_frames : 0, DurationOf(format, stream)};
	}
}
