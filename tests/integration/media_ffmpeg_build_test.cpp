// Either FFmpeg reads the formats of ordinary files. The bundled one is built for reading
// one file and nothing more: no demuxer that reads other files or the network, no protocol,
// nothing that writes, no outside or hardware codec but the one chosen, no outside demuxer
// but libopenmpt's for tracker modules, and the LGPL only;
// the system's FFmpeg is the distribution's, so those checks are skipped there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace {

// What everyday files hold. A decoder that FFmpeg's configure drops for want of a library
// (Opus needs libswresample) still leaves its demuxer reading the file, so only the report's
// decoded format would show it.
constexpr AVCodecID kOrdinaryCodecs[] = {
	AV_CODEC_ID_H264, AV_CODEC_ID_HEVC, AV_CODEC_ID_VP8, AV_CODEC_ID_VP9, AV_CODEC_ID_AV1,
	AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MJPEG, AV_CODEC_ID_PRORES,
	AV_CODEC_ID_PNG, AV_CODEC_ID_THEORA, AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2,
	AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3, AV_CODEC_ID_DTS, AV_CODEC_ID_OPUS, AV_CODEC_ID_VORBIS,
	AV_CODEC_ID_FLAC, AV_CODEC_ID_ALAC, AV_CODEC_ID_WMAV2, AV_CODEC_ID_PCM_S16LE,
	AV_CODEC_ID_SUBRIP, AV_CODEC_ID_ASS, AV_CODEC_ID_DVB_SUBTITLE, AV_CODEC_ID_HDMV_PGS_SUBTITLE,
};

TEST(FFmpegCodecs, DecodesWhatOrdinaryFilesHold)
{
	for (const AVCodecID id : kOrdinaryCodecs)
		EXPECT_NE(avcodec_find_decoder(id), nullptr) << avcodec_get_name(id);
}

class BundledFFmpeg : public ::testing::Test {
protected:
	void SetUp() override
	{
#ifndef VANTORA_FFMPEG_BUNDLED
		GTEST_SKIP() << "built with the system's FFmpeg";
#endif
	}
};

// Playlists, manifests, lists, image sequences by pattern, session descriptions, scripts,
// and demuxers that take any text for media.
constexpr const char* kLeftOutDemuxers[] = {
	"hls", "dash", "concat", "imf", "webm_dash_manifest", "vobsub", "image2", "image2pipe",
	"image2_alias_pix", "image2_brender_pix", "sdp", "rtp", "rtsp", "sap", "lavfi",
	"avisynth", "vapoursynth", "ffmetadata", "tty",
};

TEST_F(BundledFFmpeg, HasNoDemuxerThatReadsOtherFiles)
{
	for (const char* name : kLeftOutDemuxers)
		EXPECT_EQ(av_find_input_format(name), nullptr) << name;
}

TEST_F(BundledFFmpeg, HasNoDemuxerThatOpensItsOwnInput)
{
	void* state = nullptr;
	while (const AVInputFormat* demuxer = av_demuxer_iterate(&state))
		EXPECT_FALSE(demuxer->flags & AVFMT_NOFILE) << demuxer->name;
}

TEST_F(BundledFFmpeg, HasNoProtocolMuxerOrEncoder)
{
	void* state = nullptr;
	EXPECT_EQ(avio_enum_protocols(&state, 0), nullptr);
	state = nullptr;
	EXPECT_EQ(avio_enum_protocols(&state, 1), nullptr);
	state = nullptr;
	EXPECT_EQ(av_muxer_iterate(&state), nullptr);
	state = nullptr;
	while (const AVCodec* codec = av_codec_iterate(&state))
		EXPECT_FALSE(av_codec_is_encoder(codec)) << codec->name;
}

// Outside libraries (libopus, libvpx, ...) and hardware decoders (cuvid, qsv, v4l2m2m)
// wrap a decoder under a name of their own. dav1d is the one chosen, for AV1.
TEST_F(BundledFFmpeg, DecodesWithItsOwnDecodersAndDav1dOnly)
{
	void* state = nullptr;
	std::vector<std::string> wrapped;
	int decoders = 0;
	while (const AVCodec* codec = av_codec_iterate(&state)) {
		++decoders;
		if (codec->wrapper_name != nullptr && std::string(codec->wrapper_name) != "libdav1d")
			wrapped.push_back(std::string(codec->name) + " (" + codec->wrapper_name + ")");
	}
	EXPECT_TRUE(wrapped.empty()) << ::testing::PrintToString(wrapped);
	EXPECT_GT(decoders, 400);  // every native decoder, not a chosen few
}

// Outside libraries that demux (libopenmpt, libmodplug, libgme) name their demuxers after
// themselves; libopenmpt is the one chosen, for tracker modules.
TEST_F(BundledFFmpeg, DemuxesWithItsOwnDemuxersAndLibopenmptOnly)
{
	void* state = nullptr;
	std::vector<std::string> outside;
	while (const AVInputFormat* demuxer = av_demuxer_iterate(&state)) {
		if (std::string(demuxer->name).starts_with("lib"))
			outside.push_back(demuxer->name);
	}
	EXPECT_EQ(outside, std::vector<std::string>{"libopenmpt"});
}

TEST_F(BundledFFmpeg, IsUnderTheLGPL)
{
	for (const char* license : {avutil_license(), avcodec_license(), avformat_license()})
		EXPECT_STREQ(license, "LGPL version 2.1 or later");
}

}  // namespace
