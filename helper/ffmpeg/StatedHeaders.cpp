#include "ffmpeg/StatedHeaders.h"

#include <cstdint>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/codec_par.h>
}

#include "media/LookupTable.h"

namespace {

// Reads an MSB-first bit string; past its end every read is 0 and Ok() false.
class Bits {
public:
	Bits(const uint8_t* data, int size) : fData(data), fSize(size) {}

	uint32_t Read(int count)
	{
		uint32_t value = 0;
		for (int i = 0; i < count; ++i) {
			const int64_t byte = fAt >> 3;
			const uint32_t bit = byte < fSize ? (fData[byte] >> (7 - (fAt & 7))) & 1 : 0;
			fOk = fOk && byte < fSize;
			value = (value << 1) | bit;
			++fAt;
		}
		return value;
	}
	void Skip(int count) { Read(count); }
	bool Ok() const { return fOk; }

	// An unsigned Exp-Golomb code (ITU-T H.264, 9.1); one of more than 31 bits is no code.
	uint32_t ReadGolomb()
	{
		int zeros = 0;
		while (fOk && Read(1) == 0) {
			if (++zeros > 31) {
				fOk = false;
				return 0;
			}
		}
		return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + Read(zeros));
	}
	void SkipGolomb() { ReadGolomb(); }

private:
	const uint8_t* fData;
	int64_t fSize;
	int64_t fAt = 0;
	bool fOk = true;
};

// MPEG-4 Part 2's aspect_ratio_info codes (ISO/IEC 14496-2, table 6-12); 15 is an extended
// aspect given in full.
constexpr MappingRow<uint32_t, AVRational> kMpeg4Aspects[] = {
	{1, {1, 1}}, {2, {12, 11}}, {3, {10, 11}}, {4, {16, 11}}, {5, {40, 33}},
};
constexpr uint32_t kExtendedAspect = 15;

struct LayerHeader {
	int width = 0;
	int height = 0;
	AVRational aspect{0, 1};
	bool interlaced = false;
};

// The video object layer header (ISO/IEC 14496-2, 6.2.3) in a stream's configuration, read
// up to its interlaced flag; nothing for a header of any shape but rectangular.
std::optional<LayerHeader> ReadLayerHeader(const uint8_t* data, int size)
{
	int start = 0;
	while (start + 4 <= size
		&& !(data[start] == 0 && data[start + 1] == 0 && data[start + 2] == 1 && (data[start + 3] & 0xF0) == 0x20))
		++start;
	if (start + 4 > size)
		return std::nullopt;
	Bits bits(data + start + 4, size - start - 4);
	LayerHeader header;
	bits.Skip(1 + 8);  // random_accessible_vol, video_object_type_indication
	uint32_t verid = 1;
	if (bits.Read(1)) {  // is_object_layer_identifier
		verid = bits.Read(4);
		bits.Skip(3);
	}
	const uint32_t aspect = bits.Read(4);
	if (aspect == kExtendedAspect) {
		const int width = static_cast<int>(bits.Read(8));
		const int height = static_cast<int>(bits.Read(8));
		if (width > 0 && height > 0)
			header.aspect = {width, height};
	} else {
		header.aspect = FindMapping(kMpeg4Aspects, aspect).value_or(AVRational{0, 1});
	}
	if (bits.Read(1)) {  // vol_control_parameters
		bits.Skip(2 + 1);  // chroma_format, low_delay
		if (bits.Read(1))  // vbv_parameters
			bits.Skip(79);
	}
	const uint32_t shape = bits.Read(2);
	constexpr uint32_t kRectangular = 0;
	constexpr uint32_t kGrayscale = 3;
	if (shape == kGrayscale && verid != 1)
		bits.Skip(4);
	bits.Skip(1);
	const uint32_t resolution = bits.Read(16);
	bits.Skip(1);
	if (bits.Read(1)) {  // fixed_vop_rate: an increment of as many bits as the resolution needs
		int increment = 1;
		while (resolution > 1 && (1u << increment) < resolution)
			++increment;
		bits.Skip(increment);
	}
	if (shape != kRectangular || resolution == 0)
		return std::nullopt;
	bits.Skip(1);  // markers around the width and height
	header.width = static_cast<int>(bits.Read(13));
	bits.Skip(1);
	header.height = static_cast<int>(bits.Read(13));
	bits.Skip(1);
	header.interlaced = bits.Read(1) != 0;
	if (!bits.Ok())
		return std::nullopt;
	return header;
}

// H.264's aspect_ratio_idc codes (ITU-T H.264, table E-1); 255 is an aspect given in full.
constexpr MappingRow<uint32_t, AVRational> kH264Aspects[] = {
	{1, {1, 1}}, {2, {12, 11}}, {3, {10, 11}}, {4, {16, 11}}, {5, {40, 33}}, {6, {24, 11}},
	{7, {20, 11}}, {8, {32, 11}}, {9, {80, 33}}, {10, {18, 11}}, {11, {15, 11}}, {12, {64, 33}},
	{13, {160, 99}}, {14, {4, 3}}, {15, {3, 2}}, {16, {2, 1}},
};
constexpr uint32_t kH264ExtendedAspect = 255;

// Profiles whose sequence parameter set carries a chroma format, bit depths and scaling lists.
constexpr uint32_t kH264HighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
constexpr uint8_t kSequenceParameterSet = 7;

struct SequenceHeader {
	bool framesOnly = false;  // frame_mbs_only_flag: no picture is coded as fields
	AVRational aspect{0, 1};
};

// The first sequence parameter set of an avcC configuration record (ISO/IEC 14496-15,
// 5.2.4.1), read (ITU-T H.264, 7.3.2.1.1) up to its VUI's aspect.
std::optional<SequenceHeader> ReadSequenceHeader(const uint8_t* record, int size)
{
	if (size < 9 || record[0] != 1 || (record[5] & 0x1F) == 0)
		return std::nullopt;
	const int length = (record[6] << 8) | record[7];
	if (length < 2 || 8 + length > size || (record[8] & 0x1F) != kSequenceParameterSet)
		return std::nullopt;
	// The payload without its emulation prevention bytes (0x03 after two zero bytes).
	std::vector<uint8_t> payload;
	int zeros = 0;
	for (int i = 9; i < 8 + length; ++i) {
		if (zeros >= 2 && record[i] == 3) {
			zeros = 0;
			continue;
		}
		zeros = record[i] == 0 ? zeros + 1 : 0;
		payload.push_back(record[i]);
	}
	Bits bits(payload.data(), static_cast<int>(payload.size()));
	const uint32_t profile = bits.Read(8);
	bits.Skip(8 + 8);  // constraint flags, level
	bits.SkipGolomb();  // seq_parameter_set_id
	if (IsListed(kH264HighProfiles, profile)) {
		const uint32_t chroma = bits.ReadGolomb();
		if (chroma == 3)
			bits.Skip(1);  // separate_colour_plane_flag
		bits.SkipGolomb();  // bit depths
		bits.SkipGolomb();
		bits.Skip(1);  // qpprime_y_zero_transform_bypass_flag
		if (bits.Read(1)) {  // seq_scaling_matrix_present_flag
			for (int list = 0; list < (chroma != 3 ? 8 : 12) && bits.Ok(); ++list) {
				if (!bits.Read(1))
					continue;
				// A scaling list of deltas, up to the first that ends it (7.3.2.1.1.1).
				int last = 8;
				int next = 8;
				for (int j = 0; j < (list < 6 ? 16 : 64) && next != 0 && bits.Ok(); ++j) {
					const uint32_t code = bits.ReadGolomb();
					const int delta = (code & 1) ? static_cast<int>((code + 1) / 2) : -static_cast<int>(code / 2);
					next = (last + delta + 256) % 256;
					last = next == 0 ? last : next;
				}
			}
		}
	}
	bits.SkipGolomb();  // log2_max_frame_num_minus4
	const uint32_t order = bits.ReadGolomb();  // pic_order_cnt_type
	if (order == 0) {
		bits.SkipGolomb();
	} else if (order == 1) {
		bits.Skip(1);
		bits.SkipGolomb();
		bits.SkipGolomb();
		const uint32_t cycle = bits.ReadGolomb();
		if (cycle > 255)
			return std::nullopt;
		for (uint32_t i = 0; i < cycle; ++i)
			bits.SkipGolomb();
	}
	bits.SkipGolomb();  // max_num_ref_frames
	bits.Skip(1);  // gaps_in_frame_num_value_allowed_flag
	bits.SkipGolomb();  // picture width and height in macroblocks
	bits.SkipGolomb();
	SequenceHeader header;
	header.framesOnly = bits.Read(1) != 0;
	if (!header.framesOnly)
		bits.Skip(1);  // mb_adaptive_frame_field_flag
	bits.Skip(1);  // direct_8x8_inference_flag
	if (bits.Read(1)) {  // frame_cropping_flag
		for (int i = 0; i < 4; ++i)
			bits.SkipGolomb();
	}
	if (bits.Read(1) && bits.Read(1)) {  // vui_parameters_present_flag, aspect_ratio_info_present_flag
		const uint32_t code = bits.Read(8);
		if (code == kH264ExtendedAspect) {
			const int width = static_cast<int>(bits.Read(16));
			const int height = static_cast<int>(bits.Read(16));
			if (width > 0 && height > 0)
				header.aspect = {width, height};
		} else {
			header.aspect = FindMapping(kH264Aspects, code).value_or(AVRational{0, 1});
		}
	}
	if (!bits.Ok())
		return std::nullopt;
	return header;
}

bool IsKnown(AVRational aspect)
{
	return aspect.num > 0 && aspect.den > 0;
}

// An MPEG-4 Part 2 stream's video object layer header: size, scan type, aspect.
void TakeLayerHeader(AVCodecParameters& codec)
{
	const auto layer = ReadLayerHeader(codec.extradata, codec.extradata_size);
	if (!layer)
		return;
	if ((codec.width <= 0 || codec.height <= 0) && layer->width > 0 && layer->height > 0) {
		codec.width = layer->width;
		codec.height = layer->height;
	}
	// A layer that is not interlaced codes whole frames only.
	if (codec.field_order == AV_FIELD_UNKNOWN && !layer->interlaced)
		codec.field_order = AV_FIELD_PROGRESSIVE;
	if (!IsKnown(codec.sample_aspect_ratio) && IsKnown(layer->aspect))
		codec.sample_aspect_ratio = layer->aspect;
}

// An H.264 stream's sequence parameter set: scan type, aspect.
void TakeSequenceHeader(AVCodecParameters& codec)
{
	const auto sequence = ReadSequenceHeader(codec.extradata, codec.extradata_size);
	if (!sequence)
		return;
	// A sequence of frame macroblocks only codes no picture as fields.
	if (codec.field_order == AV_FIELD_UNKNOWN && sequence->framesOnly)
		codec.field_order = AV_FIELD_PROGRESSIVE;
	if (!IsKnown(codec.sample_aspect_ratio) && IsKnown(sequence->aspect))
		codec.sample_aspect_ratio = sequence->aspect;
}

}  // namespace

void TakeStatedHeaders(AVFormatContext& format)
{
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		AVCodecParameters& codec = *format.streams[i]->codecpar;
		if (codec.codec_type != AVMEDIA_TYPE_VIDEO || codec.extradata == nullptr)
			continue;
		if (codec.codec_id == AV_CODEC_ID_MPEG4)
			TakeLayerHeader(codec);
		else if (codec.codec_id == AV_CODEC_ID_H264)
			TakeSequenceHeader(codec);
	}
}
