// Video tracks of real files, as the report tells them, against how the files were made
// (tests/fixtures/make-fixtures.sh).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "media_support.h"

namespace {

using namespace media_test;

struct VideoTruth {
	const char* file;
	int track;
	bool storedRaw;
	const char* fieldRate;
	int interlace;  // 1 progressive, 2 interlaced; 0: nothing tells
	int width;
	int height;
	int aspectWidth;
	int aspectHeight;
	const char* colorSpace;
	int bytesPerRow;
	std::vector<std::string> flags;  // display flags between [begin] and [end]
	long long frames;
	long long framesSlack;  // 0: exact
	long long duration;
	long long durationSlack;
	const char* codec;
};

void PrintTo(const VideoTruth& value, std::ostream* out)
{
	*out << value.file;
}

const std::vector<std::string> kTopFieldFirst = {"field #1 dominant", "top scanline in field #1"};
const std::vector<std::string> kBottomFieldFirst = {"field #1 dominant", "top scanline in field #2"};

// The MPEG program streams and Matroska give no frame count: their packets are counted.
const VideoTruth kVideoTruths[] = {
	{"avi-mjpeg-160x120-25-pcm-22050.avi", 0, false, "25.000000", 1, 160, 120, 1, 1, "YCbCr420",
		160, {}, 25, 0, 1000000, 0, "mjpeg"},
	{"mp4-h264-320x240-25-aac-44100.mp4", 0, false, "25.000000", 1, 320, 240, 1, 1, "YCbCr420", 320,
		{}, 25, 0, 1000000, 0, "h264"},
	{"mp4-h264-352x288-sar16x11.mp4", 0, false, "25.000000", 1, 352, 288, 16, 11, "YCbCr420", 352,
		{}, 25, 0, 1000000, 0, "h264"},
	// Interlaced: two fields per frame, so 50 fields a second at 25 frames.
	{"mpeg2-352x288-25-tff.mpg", 0, false, "50.000000", 2, 352, 288, 1, 1, "YCbCr420", 352,
		kTopFieldFirst, 25, 0, 1000000, 0, "mpeg2video"},
	{"mpeg2-352x288-25-bff.mpg", 0, false, "50.000000", 2, 352, 288, 1, 1, "YCbCr420", 352,
		kBottomFieldFirst, 25, 0, 1000000, 0, "mpeg2video"},
	{"avi-raw-yuv420p-64x48-10.avi", 0, true, "10.000000", 1, 64, 48, 1, 1, "YCbCr420", 64, {}, 5, 0,
		500000, 0, "rawvideo"},
	{"mov-raw-rgb24-64x48-10-pcm-8000.mov", 0, true, "10.000000", 1, 64, 48, 1, 1, "RGB24 (big)",
		192, {}, 5, 0, 500000, 0, "rawvideo"},
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", 0, false, "25.000000", 1, 160, 120, 1, 1,
		"YCbCr420", 160, {}, 25, 0, 1000000, 0, "h264"},
	// Scan types from the codec's definition (MPEG-1 has no interlaced mode) and from the
	// first frame (MPEG-4 Part 2 says so only in its frames).
	{"mpeg1video-64x48-25-100-frames.m1v", 0, false, "25.000000", 1, 64, 48, 1, 1, "YCbCr420", 64,
		{}, 100, 0, 4000000, 0, "mpeg1video"},
	{"avi-mpeg4-64x48-25-tff.avi", 0, false, "50.000000", 2, 64, 48, 1, 1, "YCbCr420", 64,
		kTopFieldFirst, 25, 0, 1000000, 0, "mpeg4"},
	// No pixel aspect stored: square, as the codecs define it.
	{"flv-flv1-64x48-25.flv", 0, false, "25.000000", 1, 64, 48, 1, 1, "YCbCr420", 64, {}, 25, 0,
		1000000, 0, "flv1"},
	{"rm-rv10-64x48-25.rm", 0, false, "25.000000", 1, 64, 48, 1, 1, "YCbCr420", 64, {}, 25, 0,
		1000000, 0, "rv10"},
	// H.264 coded interlaced (MBAFF): the parser tells the scan type; frames stay frames.
	{"ts-h264-mbaff-64x64-25-tff.ts", 0, false, "50.000000", 2, 64, 64, 1, 1, "YCbCr420", 64,
		kTopFieldFirst, 25, 0, 1000000, 0, "h264"},
	// HEVC coded as fields: a frame is two field pictures of 24 lines each, at 50 fields a
	// second; the first field says which leads.
	{"mkv-hevc-fields-64x48-25-tff.mkv", 0, false, "50.000000", 2, 64, 48, 1, 1, "YCbCr420", 64,
		kTopFieldFirst, 8, 0, 320000, 0, "hevc"},
	{"mkv-hevc-fields-64x48-25-bff.mkv", 0, false, "50.000000", 2, 64, 48, 1, 1, "YCbCr420", 64,
		kBottomFieldFirst, 8, 0, 320000, 0, "hevc"},
	{"mp4-hevc-fields-64x48-25-tff.mp4", 0, false, "50.000000", 2, 64, 48, 1, 1, "YCbCr420", 64,
		kTopFieldFirst, 8, 0, 320000, 0, "hevc"},
	{"mp4-hevc-fields-64x48-25-bff.mp4", 0, false, "50.000000", 2, 64, 48, 1, 1, "YCbCr420", 64,
		kBottomFieldFirst, 8, 0, 320000, 0, "hevc"},
	// Its frame-count tag does not convert to a count: the length is as if it had none.
	{"mkv-mpeg4-64x48-25-frame-count-overflow.mkv", 0, false, "25.000000", 1, 64, 48, 1, 1,
		"YCbCr420", 64, {}, 25, 0, 1000000, 0, "mpeg4"},
};

class VideoTruthTest : public ::testing::TestWithParam<VideoTruth> {
protected:
	void SetUp() override
	{
		fReport = ReportFile(Fixture(GetParam().file));
		fTrack = TrackSection(fReport, GetParam().track);
		ASSERT_FALSE(fTrack.empty()) << fReport;
	}

	// The raw video records of the track: as stored (alone, or as the encoded format's
	// output) and as decoded.
	std::vector<std::string> RawVideoRecords() const
	{
		return {GetParam().storedRaw ? kStoredRawVideo : kStoredEncodedVideo, kDecodedVideo};
	}

	std::string fReport;
	std::string fTrack;
};

TEST_P(VideoTruthTest, TypesAsStoredAndDecoded)
{
	EXPECT_EQ(ValueOf(fTrack, "encoded media_format type"),
		GetParam().storedRaw ? "raw video" : "encoded video");
	EXPECT_EQ(ValueOf(fTrack, "decoded media_format type"), "raw video");
}

TEST_P(VideoTruthTest, FieldRateAndInterlace)
{
	for (const std::string& record : RawVideoRecords()) {
		EXPECT_EQ(ValueOf(fTrack, record + "field rate"), GetParam().fieldRate) << record;
		EXPECT_EQ(NumberOf(fTrack, record + "interlace"), GetParam().interlace) << record;
	}
}

TEST_P(VideoTruthTest, FrameGeometry)
{
	const VideoTruth& truth = GetParam();
	for (const std::string& record : RawVideoRecords()) {
		SCOPED_TRACE(record);
		EXPECT_EQ(NumberOf(fTrack, record + kDisplay + "line width"), truth.width);
		EXPECT_EQ(NumberOf(fTrack, record + kDisplay + "line count"), truth.height);
		EXPECT_EQ(NumberOf(fTrack, record + "first active"), 0);
		EXPECT_EQ(NumberOf(fTrack, record + "last active"), truth.height - 1);
		EXPECT_EQ(ValueOf(fTrack, record + "orientation"), "top left-right");
		EXPECT_EQ(NumberOf(fTrack, record + "pixel width_aspect"), truth.aspectWidth);
		EXPECT_EQ(NumberOf(fTrack, record + "pixel height_aspect"), truth.aspectHeight);
	}
}

TEST_P(VideoTruthTest, ColorSpaceAndRowBytes)
{
	for (const std::string& record : RawVideoRecords()) {
		EXPECT_EQ(ValueOf(fTrack, record + kDisplay + "color space"), GetParam().colorSpace) << record;
		EXPECT_EQ(NumberOf(fTrack, record + kDisplay + "bytes per row"), GetParam().bytesPerRow)
			<< record;
	}
}

TEST_P(VideoTruthTest, DisplayFlagsFollowTheFieldOrder)
{
	std::vector<std::string> expected = {"[begin]"};
	expected.insert(expected.end(), GetParam().flags.begin(), GetParam().flags.end());
	expected.push_back("[end]");
	for (const std::string& record : RawVideoRecords())
		EXPECT_EQ(ValuesOf(fTrack, record + kDisplay + "flags"), expected) << record;
}

TEST_P(VideoTruthTest, LengthInFramesAndMicroseconds)
{
	const VideoTruth& truth = GetParam();
	const long long frames = FramesOf(fTrack);
	const long long duration = MicrosecondsOf(fTrack);
	if (truth.framesSlack == 0)
		EXPECT_EQ(frames, truth.frames);
	else
		EXPECT_LE(std::llabs(frames - truth.frames), truth.framesSlack) << frames;
	if (truth.durationSlack == 0)
		EXPECT_EQ(duration, truth.duration);
	else
		EXPECT_LE(std::llabs(duration - truth.duration), truth.durationSlack) << duration;
}

TEST_P(VideoTruthTest, CodecIsNamed)
{
	EXPECT_EQ(ValueOf(fTrack, "media_codec_info short name"), GetParam().codec);
}

std::string TruthName(const ::testing::TestParamInfo<VideoTruth>& info)
{
	std::string name = std::string(info.param.file) + "_track" + std::to_string(info.param.track);
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, VideoTruthTest, ::testing::ValuesIn(kVideoTruths), TruthName);

// The last five lines of an encoded video format: bit rates from the stream, the rest 0
// where nothing in the file tells them.
// Pixel aspect where neither the container nor the file states one: square for codecs whose
// bitstream has no aspect (or, for Theora, whose 0:0 means square), unknown as stored for a
// codec that could have stated one (H.264); decoded pictures are square either way.
struct AspectTruth {
	const char* file;
	const char* stored;  // width:height as stored
};

const AspectTruth kAspectTruths[] = {
	{"mov-rpza-64x48.mov", "1:1"},
	{"mov-smc-64x48.mov", "1:1"},
	{"mov-qtrle-64x48.mov", "1:1"},
	{"avi-cinepak-64x48.avi", "1:1"},
	{"avi-msvideo1-64x48.avi", "1:1"},
	{"mp4-vp9-64x48.mp4", "1:1"},
	{"theora-aspect-0x0-64x48.ogv", "1:1"},
	{"mp4-h264-64x48-no-aspect.mp4", "0:0"},
};

TEST(PixelAspectTest, SquareWhereTheCodecStoresNoneUnknownWhereItCould)
{
	for (const AspectTruth& truth : kAspectTruths) {
		SCOPED_TRACE(truth.file);
		const std::string track = TrackSection(ReportFile(Fixture(truth.file)), 0);
		ASSERT_FALSE(track.empty());
		const auto aspect = [&](const std::string& record) {
			return ValueOf(track, record + "pixel width_aspect") + ":"
				+ ValueOf(track, record + "pixel height_aspect");
		};
		EXPECT_EQ(aspect(kStoredEncodedVideo), truth.stored);
		EXPECT_EQ(aspect(kDecodedVideo), "1:1");
		EXPECT_EQ(NumberOf(track, kStoredEncodedVideo + kDisplay + "line width"), 64);
	}
}

// MP4s whose media data is cut off where it begins: no frame decodes, and the report still
// tells what the headers state: the sample description's size, and the scan type and
// pixel aspect of MPEG-4's video object layer and of H.264's sequence parameter set.
struct CutOffTruth {
	const char* file;
	int aspectWidth;
	int aspectHeight;
};

const CutOffTruth kCutOffTruths[] = {
	{"truncated-media-data-mpeg4-160x120.mp4", 1, 1},
	{"truncated-media-data-h264-160x120-sar16x11.mp4", 16, 11},
};

TEST(TruncatedVideoTest, HeadersStillTellSizeScanAndAspect)
{
	for (const CutOffTruth& truth : kCutOffTruths) {
		const std::string track = TrackSection(ReportFile(Fixture(truth.file)), 0);
		ASSERT_FALSE(track.empty()) << truth.file;
		for (const std::string& record : {kStoredEncodedVideo, kDecodedVideo}) {
			SCOPED_TRACE(std::string(truth.file) + ": " + record);
			EXPECT_EQ(NumberOf(track, record + kDisplay + "line width"), 160);
			EXPECT_EQ(NumberOf(track, record + kDisplay + "line count"), 120);
			EXPECT_EQ(NumberOf(track, record + "interlace"), 1);
			EXPECT_EQ(NumberOf(track, record + "pixel width_aspect"), truth.aspectWidth);
			EXPECT_EQ(NumberOf(track, record + "pixel height_aspect"), truth.aspectHeight);
		}
	}
}

TEST(EncodedVideoTest, BitRateComesFromTheStream)
{
	const std::string track = TrackSection(ReportFile(Fixture("mp4-h264-320x240-25-aac-44100.mp4")), 0);
	const std::string encoded = "encoded media_format media_encoded_video_format ";
	const double bitRate = std::strtod(ValueOf(track, encoded + "avg bit rate").c_str(), nullptr);
	EXPECT_GT(bitRate, 10000.0);
	EXPECT_EQ(NumberOf(track, encoded + "backward history"), 0);  // made without B-frames
}

// An MPEG-2 stream carries its maximum bit rate in the sequence header; the one made
// without a maximum says none.
TEST(EncodedVideoTest, MaximumBitRateWhereTheStreamTellsIt)
{
	const std::string maxRate = "encoded media_format media_encoded_video_format max bit rate";
	EXPECT_EQ(ValueOf(TrackSection(ReportFile(Fixture("mpeg2-352x288-25-tff.mpg")), 0), maxRate),
		"2000000.000000");  // made with -maxrate 2M
	EXPECT_EQ(ValueOf(TrackSection(ReportFile(Fixture("mpeg2-352x288-25-bff.mpg")), 0), maxRate),
		"0.000000");
}

}  // namespace
