#include "ffmpeg/PictureHeader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace {

// Enough for the headers of the usual picture files: the markers, profiles and thumbnails
// before a JPEG's frame header, a PNG's chunks up to its first image data. A header that
// lies further on is not found, and probing decodes the picture as before.
constexpr int64 kHeadBytes = 1 << 20;

// The decoder's request for the picture's memory: refused, which ends its work there.
int RefusePicture(AVCodecContext*, AVFrame*, int)
{
	return AVERROR(EINVAL);
}

bool Known(const AVCodecContext& context)
{
	return context.width > 0 && context.height > 0 && context.pix_fmt != AV_PIX_FMT_NONE;
}

}  // namespace

bool ReadsStillPictures(const AVInputFormat& demuxer)
{
	// FFmpeg's readers of picture files are named for their codec: "png_pipe", "pgm_pipe".
	const std::string_view name(demuxer.name);
	return name.size() > 5 && name.substr(name.size() - 5) == "_pipe";
}

bool ReadPictureHeader(int fd, int64 size, AVCodecParameters* codec)
{
	const AVCodec* decoder = avcodec_find_decoder(codec->codec_id);
	if (decoder == nullptr || codec->codec_type != AVMEDIA_TYPE_VIDEO)
		return false;
	CodecContextPtr context(avcodec_alloc_context3(decoder));
	if (!context || avcodec_parameters_to_context(context.get(), codec) < 0)
		return false;
	context->thread_count = 1;
	context->thread_type = 0;
	context->get_buffer2 = &RefusePicture;
	if (avcodec_open2(context.get(), decoder, nullptr) < 0)
		return false;

	PacketPtr packet(av_packet_alloc());
	const int head = static_cast<int>(std::min(size, kHeadBytes));
	if (!packet || head <= 0 || av_new_packet(packet.get(), head) < 0)
		return false;
	int64 got = 0;
	while (got < head) {
		const ssize_t count = pread(fd, packet->data + got, static_cast<size_t>(head - got), got);
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0)
			return false;
		got += count;
	}
	// The decoder fails once it is refused the picture; by then it has read the header.
	avcodec_send_packet(context.get(), packet.get());
	if (!Known(*context) || avcodec_parameters_from_context(codec, context.get()) < 0)
		return false;
	// A picture of its own is not made of fields, and nothing needs to decode it to say so.
	codec->field_order = AV_FIELD_PROGRESSIVE;
	return true;
}
