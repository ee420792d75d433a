#include "ffmpeg/PacketScan.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/intreadwrite.h>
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

// Codecs whose pictures may each be one field of a frame, their parsers telling which.
// FFmpeg's MPEG-2 parser tells no picture structure: it joins the two field pictures of a
// frame into one packet instead, so MPEG-2's packets are frames.
constexpr AVCodecID kFieldPictureCodecs[] = {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC};

bool IsField(AVPictureStructure structure)
{
	return structure == AV_PICTURE_STRUCTURE_TOP_FIELD || structure == AV_PICTURE_STRUCTURE_BOTTOM_FIELD;
}

// The picture structure of each packet of one stream, from a parser of its own that takes
// each packet as one whole picture. The stream's configuration (MP4's and Matroska's codec
// data) tells it how the packets hold their units.
class FieldParser {
public:
	explicit FieldParser(const AVStream& stream)
	{
		fParser.reset(av_parser_init(stream.codecpar->codec_id));
		fCodec.reset(avcodec_alloc_context3(nullptr));
		if (!fParser || !fCodec || avcodec_parameters_to_context(fCodec.get(), stream.codecpar) < 0) {
			fParser.reset();
			return;
		}
		fParser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
	}

	bool Works() const { return fParser != nullptr; }

	AVPictureStructure Parse(const AVPacket& packet)
	{
		if (!fParser || packet.size <= 0)
			return AV_PICTURE_STRUCTURE_UNKNOWN;
		uint8_t* picture = nullptr;
		int size = 0;
		av_parser_parse2(fParser.get(), fCodec.get(), &picture, &size, packet.data, packet.size,
			packet.pts, packet.dts, packet.pos);
		return size > 0 ? static_cast<AVPictureStructure>(fParser->picture_structure)
						: AV_PICTURE_STRUCTURE_UNKNOWN;
	}

private:
	struct ParserCloser {
		void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
	};
	std::unique_ptr<AVCodecParserContext, ParserCloser> fParser;
	CodecContextPtr fCodec;
};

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
	// Vorbis: a packet's samples follow from its mode and the setup header's block sizes.
	VorbisParserPtr vorbis;
	// Video: packets the parser called field pictures, and which field the first was.
	int64 fields = 0;
	AVPictureStructure firstField = AV_PICTURE_STRUCTURE_UNKNOWN;
	std::unique_ptr<FieldParser> parser;
	// Until the first picture is parsed: whether it is a field is not known yet.
	bool watching = false;
	int watched = 0;  // packets parsed while watching
	// Counted only should the first picture be a field: the container states a length.
	bool provisional = false;

	// A field-coded stream stores a frame as two field pictures, each a packet of its own.
	int64 Frames() const { return packets - fields + (fields + 1) / 2; }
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

// The samples the file tells a decoder to drop from one packet: a block's discard padding
// at the end of a stream, the encoder delay an MP3's LAME tag gives.
int64 SkippedIn(const AVPacket& packet)
{
	size_t size = 0;
	const uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
	if (skip == nullptr || size < 8)
		return 0;
	return static_cast<int64>(AV_RL32(skip)) + static_cast<int64>(AV_RL32(skip + 4));
}

// The samples one Vorbis packet decodes to: the decoder holds the first block back.
std::optional<int64> VorbisSamplesIn(Tally& tally, const AVPacket& packet)
{
	const int samples = av_vorbis_parse_frame(tally.vorbis.get(), packet.data, packet.size);
	if (samples < 0)
		return std::nullopt;
	return tally.packets == 1 ? 0 : samples;
}

void Count(Tally& tally, const AVStream& stream, const AVPacket& packet, AVPictureStructure structure)
{
	++tally.packets;
	if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
		const auto samples = tally.vorbis ? VorbisSamplesIn(tally, packet) : SamplesIn(stream, packet);
		tally.exact = tally.exact && samples.has_value();
		tally.samples += std::max<int64>(0, samples.value_or(0) - SkippedIn(packet));
		return;
	}
	if (IsField(structure) && tally.fields++ == 0)
		tally.firstField = structure;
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
		// Opus's pre-skip: the samples its decoder drops from the start.
		const int64 padding = stream.codecpar->codec_id == AV_CODEC_ID_OPUS ? stream.codecpar->initial_padding : 0;
		length.frames = std::max<int64>(0, tally.samples - padding);
		length.duration = av_rescale(length.frames, 1'000'000, stream.codecpar->sample_rate);
		return length;
	}
	length.frames = tally.Frames();
	// Where every packet has a timestamp of one kind, they span all packets but the last,
	// which lasts as long as the others on average; else the packets' own durations, where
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
			length.frames * static_cast<int64>(stream.time_base.den),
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

// Whether the stream's first picture is a field, once `structure`, the picture structure of
// its latest packet, tells it: a stream whose pictures are frames is parsed no further, nor
// counted where the container states its length.
void Watch(Tally& tally, AVPictureStructure structure, int& watching, int& counted)
{
	const bool decided = structure != AV_PICTURE_STRUCTURE_UNKNOWN;
	if (!decided && ++tally.watched < PacketScan::kScanPackets)
		return;
	tally.watching = false;
	--watching;
	if (IsField(structure))
		return;
	if (tally.provisional) {
		tally.provisional = tally.counting = false;
		--counted;
	}
	if (!tally.counting)
		tally.parser.reset();
}

// A field-coded stream's frames: two field pictures each.
void TakeFieldCoding(AVStream& stream, std::optional<CountedLength>& length)
{
	AVCodecParameters& codec = *stream.codecpar;
	if (length && length->frameRate.num > 0) {
		stream.avg_frame_rate = length->frameRate;
		length->rateCounted = true;
	} else if (const AVRational pictures = StatedFrameRate(stream); pictures.num > 0) {
		// A stated rate is the pictures' rate: the fields'.
		stream.avg_frame_rate = av_mul_q(pictures, AVRational{1, 2});
	}
	// An HEVC picture's size is its own, a field's; H.264's and MPEG-2's state the frame's.
	if (codec.codec_id == AV_CODEC_ID_HEVC && codec.height > 0 && codec.height <= INT32_MAX / 2)
		codec.height *= 2;
}

}  // namespace

PacketScan ScanPackets(MediaInput& input)
{
	AVFormatContext& format = *input.Format();
	const int64 fileSize = input.Size();
	const FileExtent extent = input.Extent();
	const unsigned streams = format.nb_streams;
	PacketScan scan;
	scan.lengths.resize(streams);
	scan.fieldCoded.resize(streams);
	std::vector<Tally> tallies(streams);
	std::vector<std::unique_ptr<ScanDecoder>> decoders(streams);
	const bool inBudget = fileSize <= PacketScan::kCountBytes;
	int counted = 0;
	int scanning = 0;
	int watching = 0;
	for (unsigned i = 0; i < streams; ++i) {
		AVStream& stream = *format.streams[i];
		Tally& tally = tallies[i];
		const AVCodecParameters& codec = *stream.codecpar;
		if (inBudget && IsCounted(format, stream, extent)) {
			tally.counting = true;
			++counted;
			if (codec.codec_id == AV_CODEC_ID_VORBIS) {
				tally.vorbis.reset(av_vorbis_parse_init(codec.extradata, codec.extradata_size));
				tally.exact = tally.vorbis != nullptr;
			}
		}
		if (IsTrack(stream) && codec.codec_type == AVMEDIA_TYPE_VIDEO
			&& IsListed(kFieldPictureCodecs, codec.codec_id)) {
			tally.parser = std::make_unique<FieldParser>(stream);
			if (!tally.parser->Works()) {
				tally.parser.reset();
			} else {
				tally.watching = true;
				++watching;
				if (!tally.counting && inBudget) {
					tally.counting = tally.provisional = true;
					++counted;
				}
			}
		}
		if (!NeedsScanType(stream))
			continue;
		if (IsListed(kProgressiveCodecs, codec.codec_id)) {
			stream.codecpar->field_order = AV_FIELD_PROGRESSIVE;
		} else {
			decoders[i] = std::make_unique<ScanDecoder>(stream);
			scanning += decoders[i]->Done() ? 0 : 1;
		}
	}
	bool counting = counted > 0;
	if (!counting && scanning == 0 && watching == 0)
		return scan;

	PacketPtr packet(av_packet_alloc());
	if (!packet)
		return scan;
	const Clock::time_point stop = Clock::now() + PacketScan::kCountTime;
	bool ended = false;
	int scanOnly = 0;
	while (counting || scanning > 0 || watching > 0) {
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
			Tally& tally = tallies[index];
			const AVPictureStructure structure = tally.parser && (tally.watching || (counting && tally.counting))
				? tally.parser->Parse(*packet) : AV_PICTURE_STRUCTURE_UNKNOWN;
			if (tally.watching) {
				Watch(tally, structure, watching, counted);
				scan.fieldCoded[index] = IsField(structure);
				counting = counting && counted > 0;
			}
			if (counting && tally.counting)
				Count(tally, *format.streams[index], *packet, structure);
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
	// Field pictures say the stream is interlaced, and the first says which field leads.
	for (unsigned i = 0; i < streams; ++i) {
		AVCodecParameters& codec = *format.streams[i]->codecpar;
		if (tallies[i].fields > 0 && (codec.field_order == AV_FIELD_UNKNOWN || codec.field_order == AV_FIELD_PROGRESSIVE))
			codec.field_order = tallies[i].firstField == AV_PICTURE_STRUCTURE_TOP_FIELD ? AV_FIELD_TT : AV_FIELD_BB;
	}
	const bool whole = counting && ended && !input.ReadFailed();
	for (unsigned i = 0; i < streams; ++i) {
		AVStream& stream = *format.streams[i];
		if (whole)
			scan.lengths[i] = LengthOf(tallies[i], stream);
		if (scan.fieldCoded[i]) {
			TakeFieldCoding(stream, scan.lengths[i]);
			continue;
		}
		if (!scan.lengths[i] || stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
			continue;
		// Where the file states no rate of its own, or only the metadata's claim (FLV), the
		// frames' own timing tells it.
		const AVRational rate = stream.avg_frame_rate;
		const bool stated = rate.num > 0 && rate.den > 0 && !ContainerFor(format.iformat->name).rateIsMetadata;
		if (!stated && scan.lengths[i]->frameRate.num > 0) {
			stream.avg_frame_rate = scan.lengths[i]->frameRate;
			scan.lengths[i]->rateCounted = true;
		}
	}
	return scan;
}
