#include "ffmpeg/StatedHeaders.h"

#include <cstdint>
#include <optional>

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

bool IsKnown(AVRational aspect)
{
	return aspect.num > 0 && aspect.den > 0;
}

}  // namespace

void TakeStatedHeaders(AVFormatContext& format)
{
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		AVCodecParameters& codec = *format.streams[i]->codecpar;
		if (codec.codec_type != AVMEDIA_TYPE_VIDEO || codec.codec_id != AV_CODEC_ID_MPEG4
			|| codec.extradata == nullptr)
			continue;
		const auto layer = ReadLayerHeader(codec.extradata, codec.extradata_size);
		if (!layer)
			continue;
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
}
