// Owners for the FFmpeg objects the reader holds, so every path releases them.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

struct FormatContextCloser {
	void operator()(AVFormatContext* context) const
	{
		// Also right for a context that was allocated but never opened.
		avformat_close_input(&context);
	}
};

struct IOContextFreer {
	void operator()(AVIOContext* io) const
	{
		// The buffer may have been replaced by FFmpeg; it is ours to free either way.
		av_freep(&io->buffer);
		avio_context_free(&io);
	}
};

struct CodecContextFreer {
	void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};

struct PacketFreer {
	void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

struct FrameFreer {
	void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// FFmpeg fills and empties a dictionary through AVDictionary**, so it is held by address.
struct OwnedDictionary {
	AVDictionary* dictionary = nullptr;

	OwnedDictionary() = default;
	OwnedDictionary(const OwnedDictionary&) = delete;
	OwnedDictionary& operator=(const OwnedDictionary&) = delete;
	~OwnedDictionary() { av_dict_free(&dictionary); }
};

struct VorbisParserFreer {
	void operator()(AVVorbisParseContext* parser) const { av_vorbis_parse_free(&parser); }
};

struct AVBufferFreer {
	void operator()(void* buffer) const { av_free(buffer); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using IOContextPtr = std::unique_ptr<AVIOContext, IOContextFreer>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using VorbisParserPtr = std::unique_ptr<AVVorbisParseContext, VorbisParserFreer>;
using AVBufferPtr = std::unique_ptr<unsigned char, AVBufferFreer>;
