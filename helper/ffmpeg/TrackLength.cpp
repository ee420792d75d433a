#include "ffmpeg/TrackLength.h"

#include <cstring>
#include <string_view>

extern "C" {
#include <libavutil/mathematics.h>
}

#include "ffmpeg/Containers.h"
#include "ffmpeg/FormatMapping.h"
#include "ffmpeg/TextNumber.h"
#include "ffmpeg/TrackFormat.h"

namespace {

using E = Exactness;
constexpr TrackExactness kAllExact{E::Exact, E::Exact, E::Exact};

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

// A DSF file's count of 1-bit samples per channel (its "fmt " chunk follows the "DSD "
// chunk, whose size says where), in FFmpeg's frames of eight; -1 where the head holds none.
int64 DsfSampleFrames(std::string_view head)
{
	const auto le64 = [&](size_t at) {
		uint64_t value = 0;
		for (size_t i = 0; i < 8; ++i)
			value |= static_cast<uint64_t>(static_cast<uint8_t>(head[at + i])) << (8 * i);
		return value;
	};
	if (head.size() < 12 || head.substr(0, 4) != "DSD ")
		return -1;
	const uint64_t format = le64(4);
	if (format > head.size() || head.size() - format < 44 || head.substr(format, 4) != "fmt ")
		return -1;
	const uint64_t samples = le64(format + 36);
	return samples > 0 && samples < (1ULL << 62) ? static_cast<int64>(samples / 8) : -1;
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

// The stream's duration as its header states it: not one FFmpeg made up from a bit rate.
bool HasStatedDuration(const AVFormatContext& format, const AVStream& stream)
{
	return IsKnown(stream.duration) && stream.time_base.num > 0 && stream.time_base.den > 0
		&& format.duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
}

// Frames from a duration in microseconds, rounded to the nearest frame.
int64 FramesIn(bigtime_t duration, AVRational rate)
{
	return av_rescale_rnd(duration, rate.num, static_cast<int64>(rate.den) * 1'000'000, AV_ROUND_NEAR_INF);
}

TrackLength ExactSamples(int64 samples, int rate)
{
	return {samples, av_rescale(samples, 1'000'000, rate), kAllExact};
}

// The length that `source` gives an audio track, if the file answers it.
std::optional<TrackLength> AudioLengthFrom(Source source, const AVFormatContext& format,
	const AVStream& stream, const FileExtent& extent)
{
	const AVCodecParameters& codec = *stream.codecpar;
	const int rate = codec.sample_rate;
	const auto pcm = RawAudioCodecFor(codec.codec_id);
	const int channels = codec.ch_layout.nb_channels;
	const int64 frameBytes = pcm && channels > 0 ? static_cast<int64>(pcm->storedBytes) * channels : 0;
	switch (source) {
		case Source::IndexBytes:
			if (const int64 bytes = IndexedBytes(stream); frameBytes > 0 && bytes > 0)
				return ExactSamples(bytes / frameBytes, rate);
			return std::nullopt;
		case Source::IndexBlocks:
			// AVI's duration of such audio is its byte count over a bit rate.
			if (const int64 samples = IndexedSamples(stream); samples > 0)
				return ExactSamples(samples, rate);
			return std::nullopt;
		case Source::StreamInfo:
			if (const int64 samples = StreamInfoSamples(codec); samples > 0)
				return ExactSamples(samples, rate);
			return std::nullopt;
		case Source::DataSize: {
			// One PCM stream after a header, whose end is where the samples begin: the bytes
			// that follow bound what the header may claim, and tell it where it does not.
			if (frameBytes <= 0 || format.nb_streams != 1 || extent.size <= extent.headerEnd)
				return AudioLengthFrom(Source::StreamHeader, format, stream, extent);
			const int64 held = (extent.size - extent.headerEnd) / frameBytes;
			if (!HasStatedDuration(format, stream))
				return ExactSamples(held, rate);
			const int64 frames = av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
			if (frames > held)
				return ExactSamples(held, rate);
			return TrackLength{frames, av_rescale_q(stream.duration, stream.time_base, kMicroseconds), kAllExact};
		}
		case Source::SampleCount:
			// The last block is padded: the header's count says how much of it is samples.
			if (const int64 frames = DsfSampleFrames(extent.head); frames > 0)
				return ExactSamples(frames, rate);
			return std::nullopt;
		case Source::StreamHeader:
		case Source::LastPage:
		case Source::SampleTables:
		case Source::XingHeader: {
			if (!HasStatedDuration(format, stream))
				return std::nullopt;
			return TrackLength{av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate}),
				av_rescale_q(stream.duration, stream.time_base, kMicroseconds), kAllExact};
		}
		case Source::Duration: {
			if (IsKnown(stream.duration) && stream.time_base.num > 0 && stream.time_base.den > 0) {
				return TrackLength{av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate}),
					av_rescale_q(stream.duration, stream.time_base, kMicroseconds),
					{E::Estimated, E::Estimated, E::Exact}};
			}
			const bigtime_t duration = DurationOf(format, stream);
			return TrackLength{av_rescale(duration, rate, 1'000'000), duration,
				{Estimate(duration), Estimate(duration), E::Exact}};
		}
		case Source::None:
		case Source::HeaderFrames:
		case Source::FrameCountTag:
		case Source::Packets:
			break;
	}
	return std::nullopt;
}

// The exactness of a video duration from `source`, as far as there is one.
E VideoDurationExactness(DurationSource source, bigtime_t duration)
{
	return duration > 0 ? FactsOf(source).exactness : E::Unknown;
}

// `fieldCoded`: a stated count is of field pictures, and the rate (ScanPackets halved it)
// follows from the first pictures only.
std::optional<TrackLength> VideoLengthFrom(Source source, const Container& container,
	const AVFormatContext& format, const AVStream& stream, bool fieldCoded = false)
{
	const bigtime_t duration = DurationOf(format, stream);
	const AVRational rate = StatedFrameRate(stream);
	const E rateExactness = rate.num > 0 ? (fieldCoded ? E::Estimated : E::Exact) : E::Unknown;
	const E durationExactness = VideoDurationExactness(container.videoDuration, duration);
	const auto stated = [&](int64 pictures) {
		if (fieldCoded)
			return TrackLength{(pictures + 1) / 2, duration, {E::Estimated, durationExactness, rateExactness}};
		return TrackLength{pictures, duration, {E::Exact, durationExactness, rateExactness}};
	};
	switch (source) {
		case Source::HeaderFrames:
		case Source::SampleTables:
			if (stream.nb_frames > 0)
				return stated(stream.nb_frames);
			return std::nullopt;
		case Source::FrameCountTag:
			if (const int64 counted = FrameCountTag(stream); counted > 0)
				return stated(counted);
			return std::nullopt;
		case Source::LastPage:
			if (rate.num > 0 && duration > 0 && HasStatedDuration(format, stream))
				return TrackLength{FramesIn(duration, rate), duration,
					{fieldCoded ? E::Estimated : E::Exact, durationExactness, rateExactness}};
			return std::nullopt;
		case Source::Duration:
			if (rate.num <= 0)
				return TrackLength{0, duration, {E::Unknown, durationExactness, E::Unknown}};
			return TrackLength{FramesIn(duration, rate), duration,
				{Estimate(duration), durationExactness, rateExactness}};
		default:
			break;
	}
	return std::nullopt;
}

const Ways* WaysOf(const Container& container, const AVStream& stream)
{
	switch (stream.codecpar->codec_type) {
		case AVMEDIA_TYPE_AUDIO:
			return &container.audio;
		case AVMEDIA_TYPE_VIDEO:
			return &container.video;
		default:
			return nullptr;
	}
}

// The length from the first of the container's ways that the file answers without a count.
std::optional<TrackLength> UncountedLength(const AVFormatContext& format, const AVStream& stream,
	const FileExtent& extent, bool fieldCoded)
{
	const Container& container = ContainerFor(format.iformat->name);
	const Ways* ways = WaysOf(container, stream);
	if (ways == nullptr)
		return std::nullopt;
	const bool audio = stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
	for (const Way& way : *ways) {
		if (way.source == Source::None || !Applies(way, stream.codecpar->codec_id))
			continue;
		if (way.source == Source::Packets)
			continue;
		const auto length = audio ? AudioLengthFrom(way.source, format, stream, extent)
			: VideoLengthFrom(way.source, container, format, stream, fieldCoded);
		if (length)
			return length;
	}
	return std::nullopt;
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

bool NeedsCount(const AVFormatContext& format, const AVStream& stream, const FileExtent& extent)
{
	const Container& container = ContainerFor(format.iformat->name);
	const Ways* ways = WaysOf(container, stream);
	if (ways == nullptr)
		return false;
	const bool audio = stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
	if (audio && stream.codecpar->sample_rate <= 0)
		return false;
	// Durations FFmpeg made up from a bit rate are no better than a count: counted before
	// the estimate.
	const bool madeUp = format.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
	for (const Way& way : *ways) {
		if (way.source == Source::None || !Applies(way, stream.codecpar->codec_id))
			continue;
		if (way.source == Source::Packets)
			return true;
		if (way.source == Source::Duration)
			return madeUp;
		const auto length = audio ? AudioLengthFrom(way.source, format, stream, extent)
			: VideoLengthFrom(way.source, container, format, stream);
		if (length)
			return false;
	}
	return madeUp;
}

TrackLength MeasureTrack(const AVFormatContext& format, const AVStream& stream,
	const FileExtent& extent, const std::optional<CountedLength>& counted, bool fieldCoded)
{
	const AVCodecParameters& codec = *stream.codecpar;
	const Container& container = ContainerFor(format.iformat->name);
	const bigtime_t duration = DurationOf(format, stream);
	if (counted) {
		if (codec.codec_type == AVMEDIA_TYPE_AUDIO)
			return {counted->frames, counted->duration, {E::Counted, E::Counted, E::Exact}};
		const AVRational rate = StatedFrameRate(stream);
		const E rateExactness = counted->rateCounted ? E::Counted : rate.num > 0 ? E::Exact : E::Unknown;
		// Field pairs counted where the container states a length: its duration, where exact,
		// stands (the time is the same whether pictures are fields or frames).
		if (fieldCoded && counted->frames > 0) {
			const auto stated = UncountedLength(format, stream, extent, false);
			if (stated && stated->exactness.duration == E::Exact && stated->duration > 0)
				return {counted->frames, stated->duration, {E::Counted, E::Exact, rateExactness}};
		}
		if (counted->duration > 0 || counted->frames <= 0)
			return {counted->frames, counted->duration, {E::Counted, E::Counted, rateExactness}};
		// Frames without timing of their own (a single one, or no timestamps): the track's
		// duration is the container's, else the frames over the rate.
		if (duration > 0)
			return {counted->frames, duration,
				{E::Counted, VideoDurationExactness(container.videoDuration, duration), rateExactness}};
		if (rate.num > 0)
			return {counted->frames, av_rescale(counted->frames, static_cast<int64>(rate.den) * 1'000'000, rate.num),
				{E::Counted, E::Counted, rateExactness}};
		return {counted->frames, 0, {E::Counted, E::Unknown, rateExactness}};
	}
	switch (codec.codec_type) {
		case AVMEDIA_TYPE_AUDIO:
			if (codec.sample_rate <= 0)
				return {0, duration, {E::Unknown, Estimate(duration), E::Unknown}};
			break;
		case AVMEDIA_TYPE_VIDEO:
			break;
		default: {
			// Subtitles and data: their duration is as exact as the container's video ones.
			const E told = VideoDurationExactness(container.videoDuration, duration);
			return {stream.nb_frames > 0 ? stream.nb_frames : 0, duration,
				{stream.nb_frames > 0 ? E::Exact : E::Unknown, told == E::Unknown ? Estimate(duration) : told,
					E::Unknown}};
		}
	}
	const bool audio = codec.codec_type == AVMEDIA_TYPE_AUDIO;
	TrackLength length = UncountedLength(format, stream, extent, fieldCoded && !audio)
		.value_or(*(audio ? AudioLengthFrom(Source::Duration, format, stream, extent)
			: VideoLengthFrom(Source::Duration, container, format, stream, fieldCoded)));
	// A track with a frame count and a rate has a duration: where the container's is missing,
	// or is by its design the frames over the rate.
	const AVRational rate = StatedFrameRate(stream);
	if (!audio && length.frames > 0 && rate.num > 0
		&& (length.duration <= 0 || container.videoDuration == DurationSource::LengthOverRate)) {
		length.duration = av_rescale(length.frames, static_cast<int64>(rate.den) * 1'000'000, rate.num);
		length.exactness.duration = length.exactness.length;
	}
	return length;
}
