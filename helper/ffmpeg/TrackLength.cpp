#include "ffmpeg/TrackLength.h"

#include <cstring>
#include <string_view>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "ffmpeg/FormatMapping.h"
#include "ffmpeg/TextNumber.h"
#include "ffmpeg/TrackFormat.h"

namespace {

using E = Exactness;
constexpr TrackExactness kAllExact{E::Exact, E::Exact, E::Exact};

// A duration the container or FFmpeg gave: the file's own word where it is not 0.
E Told(bigtime_t duration)
{
	return duration > 0 ? E::Exact : E::Unknown;
}

// A value worked out from a duration, as far as there is one.
E Estimate(bigtime_t duration)
{
	return duration > 0 ? E::Estimated : E::Unknown;
}

constexpr AVRational kMicroseconds = {1, 1000000};

bool IsKnown(int64_t timestamp)
{
	return timestamp != AV_NOPTS_VALUE && timestamp >= 0;
}

const char* Tag(const AVStream& stream, const char* key)
{
	const AVDictionaryEntry* entry = av_dict_get(stream.metadata, key, nullptr, 0);
	return entry != nullptr ? entry->value : nullptr;
}

// Matroska's per-track "HH:MM:SS.nnnnnnnnn" (up to a million hours, digits beyond
// microseconds dropped); -1 when the text is not one.
bigtime_t ParseClockDuration(const char* text)
{
	if (text == nullptr)
		return -1;
	const std::string_view clock(text);
	const size_t firstColon = clock.find(':');
	const size_t secondColon = firstColon == std::string_view::npos ? firstColon : clock.find(':', firstColon + 1);
	if (secondColon == std::string_view::npos)
		return -1;
	const size_t dot = clock.find('.', secondColon);
	const std::string_view seconds = clock.substr(secondColon + 1,
		dot == std::string_view::npos ? std::string_view::npos : dot - secondColon - 1);
	const auto h = DecimalFromText(clock.substr(0, firstColon), 1'000'000);
	const auto m = DecimalFromText(clock.substr(firstColon + 1, secondColon - firstColon - 1), 59);
	const auto s = DecimalFromText(seconds, 59);
	if (!h || !m || !s)
		return -1;
	int64 micros = 0;
	if (dot != std::string_view::npos) {
		const std::string_view fraction = clock.substr(dot + 1);
		if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string_view::npos)
			return -1;
		for (size_t i = 0; i < 6; ++i)
			micros = micros * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
	}
	return static_cast<int64>(((*h * 60 + *m) * 60 + *s) * 1'000'000) + micros;
}

// A count of things stated as text: 1 or more, within a 64-bit count; -1 when it is not.
int64 ParseCount(const char* text)
{
	if (text == nullptr)
		return -1;
	const auto value = DecimalFromText(text, INT64_MAX);
	return value && *value > 0 ? static_cast<int64>(*value) : -1;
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

// The samples of the chunks the container's index lists, or -1 where a chunk's samples do
// not follow from its size.
int64 IndexedSamples(const AVStream& stream)
{
	const int entries = avformat_index_get_entries_count(&stream);
	if (entries <= 0)
		return -1;
	int64 samples = 0;
	for (int i = 0; i < entries; ++i) {
		const int size = avformat_index_get_entry(const_cast<AVStream*>(&stream), i)->size;
		const int held = av_get_audio_frame_duration2(stream.codecpar, size);
		if (!IsExactFromSize(*stream.codecpar, held))
			return -1;
		samples += held;
	}
	return samples;
}

// The total samples of a FLAC STREAMINFO block (alone, or after the "fLaC" mark and its
// block header), or -1 where it is missing or says it does not know.
int64 StreamInfoSamples(const AVCodecParameters& codec)
{
	const uint8_t* info = codec.extradata;
	int size = codec.extradata_size;
	if (info != nullptr && size >= 8 && std::memcmp(info, "fLaC", 4) == 0) {
		info += 8;
		size -= 8;
	}
	if (info == nullptr || size < 34)
		return -1;
	const int64 samples = (static_cast<int64>(info[13] & 0x0F) << 32) | (static_cast<int64>(info[14]) << 24)
		| (info[15] << 16) | (info[16] << 8) | info[17];
	return samples > 0 ? samples : -1;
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
		return {0, DurationOf(format, stream), {E::Unknown, Told(DurationOf(format, stream)), E::Unknown}};

	const auto pcm = RawAudioCodecFor(codec.codec_id);
	const int channels = codec.ch_layout.nb_channels;
	const int64 frameBytes = pcm && channels > 0 ? static_cast<int64>(pcm->storedBytes) * channels : 0;
	const bool indexed = ContainerTraitsFor(format.iformat->name).indexesEveryChunk;
	if (frameBytes > 0 && indexed) {
		if (const int64 bytes = IndexedBytes(stream); bytes > 0) {
			const int64 frames = bytes / frameBytes;
			return {frames, av_rescale(frames, 1'000'000, rate), kAllExact};
		}
	}
	// AVI's duration of other audio is its byte count over a bit rate.
	if (!pcm && indexed && format.iformat->name == std::string_view("avi")) {
		if (const int64 samples = IndexedSamples(stream); samples > 0)
			return {samples, av_rescale(samples, 1'000'000, rate), kAllExact};
	}
	if (codec.codec_id == AV_CODEC_ID_FLAC && format.iformat->name == std::string_view("matroska,webm")) {
		if (const int64 samples = StreamInfoSamples(codec); samples > 0)
			return {samples, av_rescale(samples, 1'000'000, rate), kAllExact};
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
			const int64 held = (extent.size - extent.headerEnd) / frameBytes;
			if (frames > held)
				return {held, av_rescale(held, 1'000'000, rate), kAllExact};
		}
		return {frames, av_rescale_q(stream.duration, stream.time_base, kMicroseconds), kAllExact};
	}
	const bigtime_t duration = DurationOf(format, stream);
	return {av_rescale(duration, rate, 1'000'000), duration, {Estimate(duration), Estimate(duration), E::Exact}};
}

TrackLength MeasureVideo(const AVFormatContext& format, const AVStream& stream)
{
	const bigtime_t duration = DurationOf(format, stream);
	const AVRational rate = StatedFrameRate(stream);
	const E rateExactness = rate.num > 0 ? E::Exact : E::Unknown;
	if (stream.nb_frames > 0)
		return {stream.nb_frames, duration, {E::Exact, Told(duration), rateExactness}};
	if (const int64 counted = FrameCountTag(stream); counted > 0)
		return {counted, duration, {E::Exact, Told(duration), rateExactness}};

	if (rate.num <= 0)
		return {0, duration, {E::Unknown, Told(duration), E::Unknown}};
	// frames = duration * rate, rounded to the nearest frame
	return {av_rescale_rnd(duration, rate.num, static_cast<int64>(rate.den) * 1'000'000,
				AV_ROUND_NEAR_INF),
		duration, {Estimate(duration), Told(duration), E::Exact}};
}

}  // namespace

bool IsExactFromSize(const AVCodecParameters& codec, int samples)
{
	if (samples <= 0)
		return false;
	// FFmpeg numbers PCM codecs from 0x10000 and ADPCM ones from 0x11000, up to AMR.
	const bool pcmOrAdpcm = codec.codec_id >= AV_CODEC_ID_FIRST_AUDIO && codec.codec_id < AV_CODEC_ID_AMR_NB;
	return pcmOrAdpcm || (codec.frame_size > 0 && samples == codec.frame_size);
}

int64 FrameCountTag(const AVStream& stream)
{
	return ParseCount(Tag(stream, "NUMBER_OF_FRAMES"));
}

TrackLength MeasureTrack(const AVFormatContext& format, const AVStream& stream,
	const FileExtent& extent, const std::optional<CountedLength>& counted)
{
	if (counted) {
		const bool audio = stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
		const E rate = audio ? (stream.codecpar->sample_rate > 0 ? E::Exact : E::Unknown)
			: (StatedFrameRate(stream).num > 0 ? E::Exact : E::Unknown);
		return {counted->frames, counted->duration, {E::Counted, E::Counted, rate}};
	}
	switch (stream.codecpar->codec_type) {
		case AVMEDIA_TYPE_AUDIO:
			return MeasureAudio(format, stream, extent);
		case AVMEDIA_TYPE_VIDEO:
			return MeasureVideo(format, stream);
		default:
			return {stream.nb_frames > 0 ? stream.nb_frames : 0, DurationOf(format, stream),
				{stream.nb_frames > 0 ? E::Exact : E::Unknown, Told(DurationOf(format, stream)), E::Unknown}};
	}
}
