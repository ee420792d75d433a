#include "ffmpeg/PacketScan.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
}

#include "media/LookupTable.h"
#include "ffmpeg/Containers.h"
#include "ffmpeg/MediaInput.h"
#include "ffmpeg/TrackFormat.h"
#include "ffmpeg/TrackLength.h"

namespace {

using Clock = std::chrono::steady_clock;

// Codecs with no interlaced mode: every picture they code is a whole frame. Raw video is
// stored as whole frames with nothing in them that tells fields apart.
constexpr AVCodecID kProgressiveCodecs[] = {
	AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_H261, AV_CODEC_ID_H263, AV_CODEC_ID_H263I,
	AV_CODEC_ID_FLV1, AV_CODEC_ID_MSMPEG4V1, AV_CODEC_ID_MSMPEG4V2, AV_CODEC_ID_MSMPEG4V3,
	AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2, AV_CODEC_ID_RV10, AV_CODEC_ID_RV20, AV_CODEC_ID_RV30,
	AV_CODEC_ID_RV40, AV_CODEC_ID_THEORA, AV_CODEC_ID_VP3, AV_CODEC_ID_VP5, AV_CODEC_ID_VP6,
	AV_CODEC_ID_VP6F, AV_CODEC_ID_VP6A, AV_CODEC_ID_VP7, AV_CODEC_ID_VP8, AV_CODEC_ID_VP9,
	AV_CODEC_ID_AV1, AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_PNG, AV_CODEC_ID_APNG, AV_CODEC_ID_GIF,
	AV_CODEC_ID_BMP, AV_CODEC_ID_CINEPAK, AV_CODEC_ID_MSVIDEO1, AV_CODEC_ID_MSRLE,
	AV_CODEC_ID_QTRLE, AV_CODEC_ID_SMC, AV_CODEC_ID_RPZA,
};

// Packets read for the scan type alone, once nothing is counted.
constexpr int kScanOnlyPackets = 256;

// Audio and video tracks only: what the container tells of their lengths decides.
bool IsCounted(const AVFormatContext& format, const AVStream& stream, const FileExtent& extent)
{
	const AVCodecParameters& codec = *stream.codecpar;
	if (!IsTrack(stream) || (codec.codec_type != AVMEDIA_TYPE_AUDIO && codec.codec_type != AVMEDIA_TYPE_VIDEO))
		return false;
	return NeedsCount(format, stream, extent);
}

bool NeedsScanType(const AVStream& stream)
{
	const AVCodecParameters& codec = *stream.codecpar;
	return IsTrack(stream) && codec.codec_type == AVMEDIA_TYPE_VIDEO
		&& codec.field_order == AV_FIELD_UNKNOWN && HasDecoder(stream);
}

// The earliest and latest of one kind of timestamp, and how many packets carried one.
struct Span {
	int64 first = AV_NOPTS_VALUE;
	int64 last = AV_NOPTS_VALUE;
	int64 stamped = 0;

	void Add(int64 stamp)
	{
		if (stamp == AV_NOPTS_VALUE)
			return;
		++stamped;
		if (first == AV_NOPTS_VALUE || stamp < first)
			first = stamp;
		if (last == AV_NOPTS_VALUE || stamp > last)
			last = stamp;
	}
};

// What one counted stream has shown so far.
struct Tally {
	bool counting = false;
	bool exact = true;
	int64 packets = 0;
	int64 samples = 0;
	Span decoding;       // decoding timestamps, in the stream's time base
	Span presentation;   // presentation timestamps
	int64 durations = 0; // the packets' own durations, summed
	int64 timed = 0;     // packets with a duration
};

// The samples one audio packet holds, when they are known exactly.
std::optional<int64> SamplesIn(const AVStream& stream, const AVPacket& packet)
{
	AVCodecParameters& codec = *stream.codecpar;
	const int rate = codec.sample_rate;
	if (rate <= 0)
		return std::nullopt;
	const AVRational sample = {1, rate};
	// A time base at least as fine as a sample: the demuxer's or parser's duration, rounded
	// to the time base, rounds back to the whole samples it was.
	if (packet.duration > 0 && av_cmp_q(stream.time_base, sample) <= 0)
		return av_rescale_q_rnd(packet.duration, stream.time_base, sample, AV_ROUND_NEAR_INF);
	if (const int fixed = av_get_audio_frame_duration2(&codec, packet.size); IsExactFromSize(codec, fixed))
		return fixed;
	// A coarser time base is exact only where the duration is a whole number of samples.
	if (packet.duration > 0 && packet.duration < INT32_MAX) {
		const int64 scaled = packet.duration * stream.time_base.num * static_cast<int64>(rate);
		if (stream.time_base.den > 0 && scaled % stream.time_base.den == 0)
			return scaled / stream.time_base.den;
	}
	return std::nullopt;
}

void Count(Tally& tally, const AVStream& stream, const AVPacket& packet)
{
	++tally.packets;
	if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
		const auto samples = SamplesIn(stream, packet);
		tally.exact = tally.exact && samples.has_value();
		tally.samples += samples.value_or(0);
		return;
	}
	tally.decoding.Add(packet.dts);
	tally.presentation.Add(packet.pts);
	if (packet.duration > 0) {
		++tally.timed;
		tally.durations += packet.duration;
	}
}

std::optional<CountedLength> LengthOf(const Tally& tally, const AVStream& stream)
{
	if (!tally.counting || !tally.exact || tally.packets == 0)
		return std::nullopt;
	constexpr AVRational kMicroseconds = {1, 1000000};
	CountedLength length;
	if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
		length.frames = tally.samples;
		length.duration = av_rescale(tally.samples, 1'000'000, stream.codecpar->sample_rate);
		return length;
	}
	length.frames = tally.packets;
	// Where every frame has a timestamp of one kind, they span all frames but the last,
	// which lasts as long as the others on average; else the frames' own durations, where
	// all have one.
	int64 ticks = 0;
	for (const Span& span : {tally.decoding, tally.presentation}) {
		if (ticks == 0 && span.stamped == tally.packets && tally.packets >= 2 && span.last > span.first)
			ticks = av_rescale(span.last - span.first, tally.packets, tally.packets - 1);
	}
	if (ticks == 0 && tally.timed == tally.packets)
		ticks = tally.durations;
	if (ticks > 0 && stream.time_base.num > 0 && stream.time_base.den > 0) {
		length.duration = av_rescale_q(ticks, stream.time_base, kMicroseconds);
		av_reduce(&length.frameRate.num, &length.frameRate.den,
			tally.packets * static_cast<int64>(stream.time_base.den),
			ticks * static_cast<int64>(stream.time_base.num), INT32_MAX);
	}
	return length;
}

// Decodes a video stream's first frame to learn how it is scanned.
class ScanDecoder {
public:
	explicit ScanDecoder(AVStream& stream) : fStream(stream)
	{
		const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
		fCodec.reset(avcodec_alloc_context3(decoder));
		fFrame.reset(av_frame_alloc());
		if (!fCodec || !fFrame
			|| avcodec_parameters_to_context(fCodec.get(), stream.codecpar) < 0) {
			Finish();
			return;
		}
		fCodec->thread_count = 1;
		fCodec->max_pixels = PacketScan::kScanPixels;  // a picture larger than that stays unknown
		if (avcodec_open2(fCodec.get(), decoder, nullptr) < 0)
			Finish();
	}

	bool Done() const { return fDone; }

	// `packet` null: the stream has ended, the decoder gives what it holds back.
	void Feed(const AVPacket* packet)
	{
		if (fDone)
			return;
		if (avcodec_send_packet(fCodec.get(), packet) < 0 && packet == nullptr)
			return Finish();
		if (avcodec_receive_frame(fCodec.get(), fFrame.get()) == 0) {
			fStream.codecpar->field_order = !fFrame->interlaced_frame ? AV_FIELD_PROGRESSIVE
				: fFrame->top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
			return Finish();
		}
		if (packet == nullptr || ++fPackets >= PacketScan::kScanPackets)
			Finish();
	}

private:
	void Finish()
	{
		fDone = true;
		fCodec.reset();
	}

	AVStream& fStream;
	CodecContextPtr fCodec;
	FramePtr fFrame;
	int fPackets = 0;
	bool fDone = false;
};

}  // namespace

PacketScan ScanPackets(MediaInput& input)
{
	AVFormatContext& format = *input.Format();
	const int64 fileSize = input.Size();
	const FileExtent extent{fileSize, input.HeaderEnd()};
	const unsigned streams = format.nb_streams;
	PacketScan scan;
	scan.lengths.resize(streams);
	std::vector<Tally> tallies(streams);
	std::vector<std::unique_ptr<ScanDecoder>> decoders(streams);
	bool counting = false;
	int scanning = 0;
	for (unsigned i = 0; i < streams; ++i) {
		AVStream& stream = *format.streams[i];
		if (fileSize <= PacketScan::kCountBytes && IsCounted(format, stream, extent))
			counting = tallies[i].counting = true;
		if (!NeedsScanType(stream))
			continue;
		if (IsListed(kProgressiveCodecs, stream.codecpar->codec_id)) {
			stream.codecpar->field_order = AV_FIELD_PROGRESSIVE;
		} else {
			decoders[i] = std::make_unique<ScanDecoder>(stream);
			scanning += decoders[i]->Done() ? 0 : 1;
		}
	}
	if (!counting && scanning == 0)
		return scan;

	PacketPtr packet(av_packet_alloc());
	if (!packet)
		return scan;
	const Clock::time_point stop = Clock::now() + PacketScan::kCountTime;
	bool ended = false;
	int scanOnly = 0;
	while (counting || scanning > 0) {
		if (counting && Clock::now() > stop)
			counting = false;  // past the budget: the estimates stand
		if (!counting && ++scanOnly > kScanOnlyPackets)
			break;
		const int read = av_read_frame(&format, packet.get());
		if (read < 0) {
			ended = read == AVERROR_EOF;
			break;
		}
		const unsigned index = static_cast<unsigned>(packet->stream_index);
		if (index < streams) {
			if (counting && tallies[index].counting)
				Count(tallies[index], *format.streams[index], *packet);
			if (decoders[index] && !decoders[index]->Done()) {
				decoders[index]->Feed(packet.get());
				scanning -= decoders[index]->Done() ? 1 : 0;
			}
		}
		av_packet_unref(packet.get());
	}
	for (auto& decoder : decoders) {
		if (decoder && ended)
			decoder->Feed(nullptr);
	}
	if (!counting || !ended || input.ReadFailed())
		return scan;
	for (unsigned i = 0; i < streams; ++i) {
		AVStream& stream = *format.streams[i];
		scan.lengths[i] = LengthOf(tallies[i], stream);
		if (!scan.lengths[i] || stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
			continue;
		// Where the file states no rate of its own, or only the metadata's claim (FLV), the
		// frames' own timing tells it.
		const AVRational rate = stream.avg_frame_rate;
		const bool stated = rate.num > 0 && rate.den > 0 && !ContainerFor(format.iformat->name).rateIsMetadata;
		if (!stated && scan.lengths[i]->frameRate.num > 0)
			stream.avg_frame_rate = scan.lengths[i]->frameRate;
	}
	return scan;
}
