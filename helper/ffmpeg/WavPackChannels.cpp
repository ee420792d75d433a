#include "ffmpeg/WavPackChannels.h"

#include <bit>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "ffmpeg/MediaInput.h"

namespace {

// The block layout of the WavPack 4 and 5 file format: a 32-byte header ("wvpk", the
// block's size less 8, version, ..., the block's samples at 20, flags at 24), then
// metadata sub-blocks of an id byte (0x80: a 3-byte size follows, else a 1-byte one;
// 0x40: the last byte is padding) and a size in 16-bit words.
constexpr int64 kHeaderBytes = 32;
constexpr uint8 kLargeSize = 0x80;
constexpr uint8 kOddSize = 0x40;
constexpr uint8 kIdMask = 0x3F;
constexpr uint8 kChannelInfo = 0x0D;
// Where to look: blocks of no samples before the first audio block are skipped, a few, and
// of a block's sub-blocks (a dozen or so in a real one) the first few dozen are read.
constexpr int kBlocksLooked = 8;
constexpr int kSubBlocksLooked = 64;
constexpr uint32 kLargestBlock = 1 << 24;

uint32 Little(const uint8* bytes, int count)
{
	uint32 value = 0;
	for (int i = count - 1; i >= 0; --i)
		value = (value << 8) | bytes[i];
	return value;
}

struct StatedChannels {
	int count = 0;
	uint32 mask = 0;
};

// The channel info sub-block's count and mask: a count byte and a mask of 1 to 4 bytes;
// in 6 or 7 bytes, a count of up to 4096 (low byte, a byte of streams, high nibble, less
// one) and a mask of 3 or 4.
std::optional<StatedChannels> ParseChannelInfo(const uint8* data, uint32 size)
{
	if (size >= 2 && size <= 5)
		return StatedChannels{data[0], Little(data + 1, static_cast<int>(size) - 1)};
	if (size == 6 || size == 7)
		return StatedChannels{(data[0] | ((data[2] & 0x0F) << 8)) + 1, Little(data + 3, static_cast<int>(size) - 3)};
	return std::nullopt;
}

// The first audio block's channel info, if it has one.
std::optional<StatedChannels> ReadChannelInfo(const MediaInput& input)
{
	int64 block = 0;
	for (int looked = 0; looked < kBlocksLooked; ++looked) {
		uint8 header[kHeaderBytes];
		if (input.ReadAt(block, header, sizeof(header)) != sizeof(header)
			|| Little(header, 4) != Little(reinterpret_cast<const uint8*>("wvpk"), 4))
			return std::nullopt;
		const uint32 size = Little(header + 4, 4);
		if (size < kHeaderBytes - 8 || size > kLargestBlock)
			return std::nullopt;
		const int64 end = block + 8 + size;
		if (Little(header + 20, 4) == 0) {
			block = end;
			continue;
		}
		int64 at = block + kHeaderBytes;
		for (int parts = 0; parts < kSubBlocksLooked && at + 2 <= end; ++parts) {
			uint8 head[4];
			if (input.ReadAt(at, head, 2) != 2)
				return std::nullopt;
			const bool large = (head[0] & kLargeSize) != 0;
			if (large && input.ReadAt(at + 2, head + 2, 2) != 2)
				return std::nullopt;
			const uint32 words = large ? Little(head + 1, 3) : head[1];
			const int64 data = at + (large ? 4 : 2);
			const uint32 bytes = words * 2 - ((head[0] & kOddSize) != 0 && words > 0 ? 1 : 0);
			if ((head[0] & kIdMask) == kChannelInfo) {
				uint8 info[8];
				if (bytes > sizeof(info) || input.ReadAt(data, info, bytes) != static_cast<ssize_t>(bytes))
					return std::nullopt;
				return ParseChannelInfo(info, bytes);
			}
			at = data + words * 2;
		}
		return std::nullopt;
	}
	return std::nullopt;
}

}  // namespace

void TakeWavPackChannels(const MediaInput& input)
{
	AVFormatContext& format = *input.Format();
	if (format.nb_streams != 1 || format.streams[0]->codecpar->codec_id != AV_CODEC_ID_WAVPACK
		|| !input.StartsWith("wvpk"))
		return;
	const auto stated = ReadChannelInfo(input);
	AVCodecParameters& codec = *format.streams[0]->codecpar;
	if (!stated || stated->count <= 0 || stated->count == codec.ch_layout.nb_channels)
		return;
	const uint32 mask = stated->mask;
	if (std::popcount(mask) == stated->count) {
		av_channel_layout_uninit(&codec.ch_layout);
		av_channel_layout_from_mask(&codec.ch_layout, mask);
		return;
	}
	auto* map = static_cast<AVChannelCustom*>(av_calloc(static_cast<size_t>(stated->count), sizeof(AVChannelCustom)));
	if (map == nullptr)
		return;
	// The mask's speakers go to the first channels, lowest bit first; the rest have none.
	uint32 speakers = mask;
	for (int i = 0; i < stated->count; ++i) {
		map[i].id = speakers != 0 ? static_cast<AVChannel>(std::countr_zero(speakers)) : AV_CHAN_UNKNOWN;
		speakers &= speakers - 1;
	}
	av_channel_layout_uninit(&codec.ch_layout);
	codec.ch_layout.order = AV_CHANNEL_ORDER_CUSTOM;
	codec.ch_layout.nb_channels = stated->count;
	codec.ch_layout.u.map = map;
}
