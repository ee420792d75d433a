// The bundled FFmpeg is built for reading one file and nothing more: no demuxer that reads
// other files or the network, no protocol, nothing that writes, no outside or hardware
// codec, and the LGPL only. The system's FFmpeg is the distribution's, so these are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace {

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

// Outside libraries (libdav1d, libopus, ...) and hardware decoders (cuvid, qsv, v4l2m2m)
// wrap a decoder under a name of their own.
TEST_F(BundledFFmpeg, DecodesWithItsOwnDecodersOnly)
{
	void* state = nullptr;
	std::vector<std::string> wrapped;
	int decoders = 0;
	while (const AVCodec* codec = av_codec_iterate(&state)) {
		++decoders;
		if (codec->wrapper_name != nullptr)
			wrapped.push_back(std::string(codec->name) + " (" + codec->wrapper_name + ")");
	}
	EXPECT_TRUE(wrapped.empty()) << ::testing::PrintToString(wrapped);
	EXPECT_GT(decoders, 400);  // every native decoder, not a chosen few
}

TEST_F(BundledFFmpeg, IsUnderTheLGPL)
{
	for (const char* license : {avutil_license(), avcodec_license(), avformat_license()})
		EXPECT_STREQ(license, "LGPL version 2.1 or later");
}

}  // namespace
