// Lengths of files whose container holds no index or frame count, counted from their
// packets, against how the files were made (tests/fixtures/make-fixtures.sh). Audio
// lengths are the samples of every coded frame the file holds: an encoder's priming and
// the padding of its last frame included.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "media_support.h"

namespace {

using namespace media_test;

struct LengthTruth {
	const char* file;
	int track;
	long long frames;
	long long duration;  // microseconds
	const char* why;
};

void PrintTo(const LengthTruth& value, std::ostream* out)
{
	*out << value.file << " track " << value.track;
}

const LengthTruth kLengthTruths[] = {
	{"adts-aac-44100.aac", 0, 45 * 1024, 1044898, "1 s and 1024 samples of priming: 45 frames"},
	{"mp3-no-xing-44100.mp3", 0, 40 * 1152, 1044898, "40 MPEG frames, no Xing/Info count"},
	{"dts-48000.dts", 0, 94 * 512, 1002667, "94 frames of 512 samples"},
	{"amr-nb-50-frames.amr", 0, 50 * 160, 1000000, "50 frames of 20 ms, most of them empty"},
	{"wv-unknown-length-44100.wv", 0, 44100, 1000000, "1 s, the header says no length"},
	{"voc-u8-8000.voc", 0, 8000, 1000000, "1 s of 8-bit samples"},
	{"mpeg1video-64x48-25-100-frames.m1v", 0, 100, 4000000,
		"100 frames at 25 a second; the header's bit rate is a placeholder"},
	{"ts-mpeg2-ac3-48000.ts", 0, 25, 1000000, "25 frames at 25 a second"},
	{"ts-mpeg2-ac3-48000.ts", 1, 32 * 1536, 1024000, "32 AC-3 frames of 1536 samples"},
	{"mpg-mpeg1-mp2-44100.mpg", 0, 25, 1000000, "25 frames at 25 a second"},
	{"mpg-mpeg1-mp2-44100.mpg", 1, 39 * 1152, 1018776, "39 MP2 frames of 1152 samples"},
	{"avi-adpcm-ms-22050.avi", 0, 11 * 2036, 1015692, "11 blocks of 2036 samples"},
	{"flv-flv1-25-adpcm-22050.flv", 0, 25, 1000000, "25 video tags, whatever the metadata says"},
	{"asf-wmv2-25-wmav2-22050.asf", 0, 25, 1000000, "25 frames at 25 a second"},
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", 0, 25, 1000000, "25 blocks at 25 a second"},
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", 1, 48000, 1000000, "FLAC's STREAMINFO: 1 s"},
	{"mkv-mpeg4-64x48-25-frame-count-overflow.mkv", 0, 25, 1000000,
		"25 blocks; the frame-count tag is no count"},
	// Vorbis: each packet's block size from its mode; the decoder holds the first back.
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", 2, 44608, 1011519, "44 decoded Vorbis blocks"},
	{"webm-vorbis-44100.webm", 0, 44608, 1011519, "44 decoded Vorbis blocks"},
	// Opus: 51 packets of 960 samples less the 312 of pre-skip and the end's discard padding.
	{"mka-opus-48000.mka", 0, 48000, 1000000, "1 s, as encoded"},
	{"ac3-48000.ac3", 0, 16 * 1536, 512000, "16 AC-3 frames of 1536 samples"},
	{"eac3-48000.eac3", 0, 16 * 1536, 512000, "16 E-AC-3 frames of 1536 samples"},
	{"dsf-dsd64-stereo-partial-block.dsf", 0, 40000 / 8, 14172,
		"the header's 40000 samples, not two whole blocks"},
	{"mov-pcm-edit-list-8000.mov", 0, 3200, 400000, "the 0.4 s the edit list plays"},
	{"asf-wmv2-one-frame.asf", 0, 1, 40000, "one frame; the header's play time less preroll"},
	// Interlaced frame pictures (MBAFF): a frame each, not a field.
	{"ts-h264-mbaff-64x64-25-tff.ts", 0, 25, 1000000, "25 frames at 25 a second"},
	// HEVC coded as fields: two field pictures, each a packet, make a frame, whatever count
	// of pictures the container states.
	{"ts-hevc-fields-64x48-25-tff.ts", 0, 8, 320000, "16 fields, 8 frames at 25 a second"},
	{"mkv-hevc-fields-64x48-25-tff.mkv", 0, 8, 320000, "the tag's 16 pictures are fields"},
	{"mkv-hevc-fields-64x48-25-bff.mkv", 0, 8, 320000, "the tag's 16 pictures are fields"},
	{"mp4-hevc-fields-64x48-25-tff.mp4", 0, 8, 320000, "the sample table's 16 samples are fields"},
	{"mp4-hevc-fields-64x48-25-bff.mp4", 0, 8, 320000, "the sample table's 16 samples are fields"},
};

class LengthTruthTest : public ::testing::TestWithParam<LengthTruth> {};

TEST_P(LengthTruthTest, CountedExactly)
{
	const LengthTruth& truth = GetParam();
	const std::string track = TrackSection(ReportFile(Fixture(truth.file)), truth.track);
	ASSERT_FALSE(track.empty());
	EXPECT_EQ(FramesOf(track), truth.frames) << truth.why;
	EXPECT_EQ(MicrosecondsOf(track), truth.duration) << truth.why;
}

std::string TruthName(const ::testing::TestParamInfo<LengthTruth>& info)
{
	std::string name = std::string(info.param.file) + "_track" + std::to_string(info.param.track);
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LengthTruthTest, ::testing::ValuesIn(kLengthTruths), TruthName);

// ASF's time base is a millisecond clock; FFmpeg offers it as the frame rate where the file
// states none. The rate comes from the frames' own timing.
TEST(FrameRateTest, NeverAContainersClock)
{
	const std::string track = TrackSection(ReportFile(Fixture("asf-wmv2-25-wmav2-22050.asf")), 0);
	EXPECT_EQ(ValueOf(track, kStoredEncodedVideo + "field rate"), "25.000000");
	EXPECT_EQ(ValueOf(track, kDecodedVideo + "field rate"), "25.000000");
}

// A field-coded stream's stated rate is its pictures', the fields': the frames come at half
// of it, and the field rate is no double of that.
TEST(FrameRateTest, FieldPicturesAreHalfAFrame)
{
	for (const char* file : {"ts-hevc-fields-64x48-25-tff.ts", "mkv-hevc-fields-64x48-25-tff.mkv",
			 "mp4-hevc-fields-64x48-25-tff.mp4"}) {
		SCOPED_TRACE(file);
		const std::string track = TrackSection(ReportFile(Fixture(file)), 0);
		EXPECT_EQ(ValueOf(track, kStoredEncodedVideo + "field rate"), "50.000000");
		EXPECT_EQ(ValueOf(track, kDecodedVideo + "field rate"), "50.000000");
		EXPECT_EQ(NumberOf(track, kDecodedVideo + "interlace"), 2);
		// A frame is two 24-line fields.
		EXPECT_EQ(NumberOf(track, kStoredEncodedVideo + kDisplay + "line count"), 48);
		EXPECT_EQ(NumberOf(track, kDecodedVideo + kDisplay + "line count"), 48);
	}
}

}  // namespace
