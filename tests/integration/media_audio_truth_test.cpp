// Audio tracks of real files, as the report tells them, against how the files were made
// (tests/fixtures/make-fixtures.sh).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>

#include "media_support.h"

namespace {

using namespace media_test;

struct AudioTruth {
	const char* file;
	int track;
	bool storedRaw;          // linear PCM: raw audio as stored
	const char* rate;
	unsigned channels;
	const char* storedFormat;  // sample format as stored (raw) or as the decoder outputs it
	const char* storedOrder;
	const char* decodedFormat;
	int validBits;
	const char* channelMask;
	long long frames;
	long long framesSlack;    // 0: exact
	long long duration;       // microseconds
	long long durationSlack;  // 0: exact
	const char* codec;
};

void PrintTo(const AudioTruth& value, std::ostream* out)
{
	*out << value.file;
}

// Slack is given only where the container does not tell the length exactly: an MP3 is
// whole 1152-sample frames, encoder delay and padding included (up to two frames). FLAC in
// Matroska is counted by its STREAMINFO, Vorbis by the block each packet decodes.
constexpr long long kMp3Frames = 2 * 1152;
const AudioTruth kAudioTruths[] = {
	{"wav-u8-mono-11025.wav", 0, true, "11025.000000", 1, "uchar", "little-endian", "uchar", 8,
		"0", 11025, 0, 1000000, 0, "pcm_u8"},
	{"wav-s16-stereo-44100.wav", 0, true, "44100.000000", 2, "short", "little-endian", "short", 16,
		"0", 44100, 0, 1000000, 0, "pcm_s16le"},
	{"wav-s24-stereo-48000.wav", 0, true, "48000.000000", 2, "int", "little-endian", "int", 24, "3",
		24000, 0, 500000, 0, "pcm_s24le"},
	{"wav-f32-mono-22050.wav", 0, true, "22050.000000", 1, "float", "little-endian", "float", 32,
		"4", 22050, 0, 1000000, 0, "pcm_f32le"},
	// 64-bit float has no name in the report, and is not passed off as 32-bit float.
	{"wav-f64-mono-8000.wav", 0, true, "8000.000000", 1, "undefined constant", "little-endian",
		"undefined constant", 64, "4", 4000, 0, 500000, 0, "pcm_f64le"},
	{"wav-s16-5.1-48000.wav", 0, true, "48000.000000", 6, "short", "little-endian", "short", 16,
		"3f", 12000, 0, 250000, 0, "pcm_s16le"},
	{"aiff-s16be-stereo-44100.aiff", 0, true, "44100.000000", 2, "short", "big-endian", "short", 16,
		"0", 44100, 0, 1000000, 0, "pcm_s16be"},
	{"flac-s16-stereo-44100.flac", 0, false, "44100.000000", 2, "short", "little-endian", "short",
		16, "3", 44100, 0, 1000000, 0, "flac"},
	{"mp3-stereo-44100.mp3", 0, false, "44100.000000", 2, "float", "little-endian", "float", 0, "3",
		44100, kMp3Frames, 1000000, kMp3Frames * 1000000 / 44100, "mp3"},
	{"vorbis-stereo-44100.ogg", 0, false, "44100.000000", 2, "float", "little-endian", "float", 0,
		"3", 44100, 0, 1000000, 0, "vorbis"},
	{"aac-stereo-44100.m4a", 0, false, "44100.000000", 2, "float", "little-endian", "float", 0, "3",
		44100, 0, 1000000, 0, "aac"},
	// Linear PCM is raw audio as stored, planar too; its decoder puts out unsigned bytes.
	{"nut-s8-planar-stereo-8000.nut", 0, true, "8000.000000", 2, "char", "little-endian", "uchar",
		8, "0", 4000, 0, 500000, 0, "pcm_s8_planar"},
	// A RIFX file's samples are big-endian, whatever FFmpeg's WAV demuxer names them.
	{"rifx-s16be-mono-8000.wav", 0, true, "8000.000000", 1, "short", "big-endian", "short", 16, "0",
		4000, 0, 500000, 0, "pcm_s16be"},
	{"avi-mjpeg-160x120-25-pcm-22050.avi", 1, true, "22050.000000", 1, "short", "little-endian",
		"short", 16, "0", 22050, 0, 1000000, 0, "pcm_s16le"},
	{"mp4-h264-320x240-25-aac-44100.mp4", 1, false, "44100.000000", 2, "float", "little-endian",
		"float", 0, "3", 44100, 0, 1000000, 0, "aac"},
	{"mov-raw-rgb24-64x48-10-pcm-8000.mov", 1, true, "8000.000000", 1, "short", "big-endian",
		"short", 16, "4", 4000, 0, 500000, 0, "pcm_s16be"},
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", 1, false, "48000.000000", 1, "short",
		"little-endian", "short", 16, "4", 48000, 0, 1000000, 0, "flac"},
	// Vorbis in Matroska: the samples its blocks decode to, whole blocks.
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", 2, false, "44100.000000", 2, "float",
		"little-endian", "float", 0, "3", 44608, 0, 1011519, 0, "vorbis"},
	// A tracker module is played by libopenmpt, which renders it as stereo float at 48 kHz;
	// its length is the song's play time.
	{"mod-protracker-1s.mod", 0, true, "48000.000000", 2, "float", "little-endian", "float", 32,
		"3", 48000, 0, 1000000, 0, "pcm_f32le"},
};

class AudioTruthTest : public ::testing::TestWithParam<AudioTruth> {
protected:
	void SetUp() override
	{
		fReport = ReportFile(Fixture(GetParam().file));
		fTrack = TrackSection(fReport, GetParam().track);
		ASSERT_FALSE(fTrack.empty()) << fReport;
	}

	std::string StoredPrefix() const
	{
		return GetParam().storedRaw ? kStoredRawAudio : kStoredEncodedAudio;
	}

	std::string fReport;
	std::string fTrack;
};

TEST_P(AudioTruthTest, StoredFormatTellsRateChannelsSampleFormatAndByteOrder)
{
	const AudioTruth& truth = GetParam();
	const std::string raw = StoredPrefix() + kRawAudio;
	EXPECT_EQ(ValueOf(fTrack, "encoded media_format type"),
		truth.storedRaw ? "raw audio" : "encoded audio");
	EXPECT_EQ(ValueOf(fTrack, raw + "frame rate"), truth.rate);
	EXPECT_EQ(NumberOf(fTrack, raw + "channel count"), truth.channels);
	EXPECT_EQ(ValueOf(fTrack, raw + "format"), truth.storedFormat);
	EXPECT_EQ(ValueOf(fTrack, raw + "byte_order"), truth.storedOrder);
	EXPECT_EQ(ValueOf(fTrack, StoredPrefix() + kAudioInfo + "channel mask"), truth.channelMask);
	EXPECT_EQ(NumberOf(fTrack, StoredPrefix() + kAudioInfo + "valid bits"), truth.validBits);
}

TEST_P(AudioTruthTest, DecodedFormatIsTheDecodersInterleavedOutput)
{
	const AudioTruth& truth = GetParam();
	const std::string raw = kDecodedAudio + kRawAudio;
	EXPECT_EQ(ValueOf(fTrack, "decoded media_format type"), "raw audio");
	EXPECT_EQ(ValueOf(fTrack, raw + "frame rate"), truth.rate);
	EXPECT_EQ(NumberOf(fTrack, raw + "channel count"), truth.channels);
	EXPECT_EQ(ValueOf(fTrack, raw + "format"), truth.decodedFormat);
	EXPECT_EQ(ValueOf(fTrack, raw + "byte_order"), "little-endian");  // this machine's order
	EXPECT_EQ(ValueOf(fTrack, kDecodedAudio + kAudioInfo + "channel mask"), truth.channelMask);
	EXPECT_EQ(NumberOf(fTrack, kDecodedAudio + kAudioInfo + "valid bits"), truth.validBits);
	// Encoded formats name the same output.
	if (!truth.storedRaw) {
		EXPECT_EQ(ValueOf(fTrack, kStoredEncodedAudio + kRawAudio + "format"), truth.decodedFormat);
	}
}

TEST_P(AudioTruthTest, BuffersHoldWholeFrames)
{
	const AudioTruth& truth = GetParam();
	for (const std::string& record : {StoredPrefix(), kDecodedAudio}) {
		const long long bytes = NumberOf(fTrack, record + kRawAudio + "buffer size");
		EXPECT_GT(bytes, 0) << record;
		EXPECT_EQ(bytes % truth.channels, 0) << record;
	}
}

TEST_P(AudioTruthTest, LengthInFramesAndMicroseconds)
{
	const AudioTruth& truth = GetParam();
	const long long frames = FramesOf(fTrack);
	const long long duration = MicrosecondsOf(fTrack);
	if (truth.framesSlack == 0) {
		EXPECT_EQ(frames, truth.frames);
		EXPECT_EQ(duration, truth.duration);
	} else {
		EXPECT_LE(std::llabs(frames - truth.frames), truth.framesSlack) << frames;
		EXPECT_LE(std::llabs(duration - truth.duration), truth.durationSlack) << duration;
	}
}

TEST_P(AudioTruthTest, CodecIsNamed)
{
	EXPECT_EQ(ValueOf(fTrack, "media_codec_info short name"), GetParam().codec);
	EXPECT_NE(ValueOf(fTrack, "media_codec_info pretty name"), "");
}

std::string TruthName(const ::testing::TestParamInfo<AudioTruth>& info)
{
	std::string name = std::string(info.param.file) + "_track" + std::to_string(info.param.track);
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AudioTruthTest, ::testing::ValuesIn(kAudioTruths), TruthName);

// DSD as stored runs at its own rate of 1-bit samples (64 times 44.1 kHz here); its decoder
// puts out an eighth of that, as floats.
TEST(DsdAudioTest, StoredRateIsTheDsdRateDecodedRateTheDecoders)
{
	const std::string track = TrackSection(ReportFile(Fixture("dsf-dsd64-stereo.dsf")), 0);
	ASSERT_FALSE(track.empty());
	EXPECT_EQ(ValueOf(track, kStoredEncodedAudio + kRawAudio + "frame rate"), "2822400.000000");
	EXPECT_EQ(ValueOf(track, kDecodedAudio + kRawAudio + "frame rate"), "352800.000000");
	EXPECT_EQ(ValueOf(track, kDecodedAudio + kRawAudio + "format"), "float");
	EXPECT_EQ(FramesOf(track), 32768 / 8);  // in the decoder's frames
}

// A WavPack block states its channel count and speaker mask; here four channels, of which
// the first alone has a speaker (front left). FFmpeg's decoder refuses such blocks, so the
// decoded sample format is not known, but the channels are the file's.
TEST(WavPackChannelsTest, CountAndMaskAreTheBlocksOwn)
{
	const std::string track = TrackSection(ReportFile(Fixture("wv-4ch-front-left-44100.wv")), 0);
	ASSERT_FALSE(track.empty());
	for (const std::string& record : {kStoredEncodedAudio, kDecodedAudio}) {
		SCOPED_TRACE(record);
		EXPECT_EQ(NumberOf(track, record + kRawAudio + "channel count"), 4);
		EXPECT_EQ(ValueOf(track, record + kAudioInfo + "channel mask"), "1");
		EXPECT_EQ(ValueOf(track, record + kRawAudio + "frame rate"), "44100.000000");
	}
	EXPECT_EQ(FramesOf(track), 22050);
	EXPECT_EQ(MicrosecondsOf(track), 500000);
}

// Files cut off in their samples: their headers promise a second, the files hold less.
// What they hold is between the file's bytes less a header (under 200 bytes here) and the
// file's bytes, in 4-byte stereo frames.
TEST(CutShortAudioTest, LengthIsWhatTheFileHoldsNotWhatTheHeaderPromises)
{
	for (const auto& [file, bytes] : {std::pair{"cut-short-s16be-stereo-44100.aiff", 60000},
			 std::pair{"cut-short-s16-stereo-44100.wav", 10000}}) {
		SCOPED_TRACE(file);
		const FileReport report = MakeFileReport(Fixture(file));
		ASSERT_EQ(report.status, B_OK);
		const std::string track = TrackSection(report.text, 0);
		const long long frames = FramesOf(track);
		EXPECT_LE(frames, bytes / 4);
		EXPECT_GE(frames, (bytes - 200) / 4);
		EXPECT_NEAR(MicrosecondsOf(track), frames * 1000000.0 / 44100, 1.0);
	}
}

}  // namespace
