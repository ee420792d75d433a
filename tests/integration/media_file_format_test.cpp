// The file's own section of the report on real files: copyright, track count and the file
// format that reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "media/FileOpening.h"
#include "ffmpeg/MediaInput.h"
#include "media_support.h"

namespace {

using namespace media_test;

struct ContainerTruth {
	const char* file;
	const char* copyright;  // null: none
	int tracks;
	const char* family;
	long version;
	const char* mimeType;
	const char* shortName;
	const char* prettyName;
	const char* extension;
	const char* seeking;
};

void PrintTo(const ContainerTruth& value, std::ostream* out)
{
	*out << value.file;
}

constexpr const char* kMovDemuxer = "mov,mp4,m4a,3gp,3g2,mj2";

// MP4-family versions are the ftyp minor version, 512 for FFmpeg's muxers. The extension is
// the file's own where the demuxer lists it (its MP2/MP3 demuxer lists "mp2" first, its
// QuickTime demuxer "mov").
const ContainerTruth kContainerTruths[] = {
	{"wav-s16-stereo-44100.wav", nullptr, 1, "wav", 0, "audio/x-wav", "wav",
		"WAV / WAVE (Waveform Audio)", "wav", "perfectly seekable"},
	{"aiff-s16be-stereo-44100.aiff", "(C) 2024 Vantora AIFF", 1, "aiff", 0, "audio/x-aiff", "aiff",
		"Audio IFF", "aiff", "perfectly seekable"},
	{"flac-s16-stereo-44100.flac", nullptr, 1, "misc", 0, "audio/flac", "flac", "raw FLAC", "flac",
		"imperfectly seekable"},
	{"mp3-stereo-44100.mp3", nullptr, 1, "mpeg", 0, "audio/mpeg", "mp3",
		"MP2/3 (MPEG audio layer 2/3)", "mp3", "imperfectly seekable"},
	{"vorbis-stereo-44100.ogg", nullptr, 1, "misc", 0, "audio/ogg", "ogg", "Ogg", "ogg",
		"imperfectly seekable"},
	{"aac-stereo-44100.m4a", nullptr, 1, "quicktime", 512, "audio/mp4", kMovDemuxer,
		"QuickTime / MOV", "m4a", "perfectly seekable"},
	{"mp4-h264-320x240-25-aac-44100.mp4", "(C) 2024 Vantora MP4", 2, "quicktime", 512, "video/mp4",
		kMovDemuxer, "QuickTime / MOV", "mp4", "perfectly seekable"},
	{"mov-raw-rgb24-64x48-10-pcm-8000.mov", nullptr, 2, "quicktime", 512, "video/quicktime",
		kMovDemuxer, "QuickTime / MOV", "mov", "perfectly seekable"},
	{"avi-mjpeg-160x120-25-pcm-22050.avi", nullptr, 2, "avi", 0, "video/x-msvideo", "avi",
		"AVI (Audio Video Interleaved)", "avi", "perfectly seekable"},
	{"mpeg2-352x288-25-tff.mpg", nullptr, 1, "mpeg", 0, "video/mpeg", "mpeg",
		"MPEG-PS (MPEG-2 Program Stream)", "mpg", "imperfectly seekable"},
	{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", nullptr, 4, "misc", 0, "video/x-matroska",
		"matroska,webm", "Matroska / WebM", "mkv", "perfectly seekable"},
	// Cover art and attached files are not tracks.
	{"mp3-cover-art.mp3", nullptr, 1, "mpeg", 0, "audio/mpeg", "mp3",
		"MP2/3 (MPEG audio layer 2/3)", "mp3", "imperfectly seekable"},
	{"mka-flac-font-attachment.mka", nullptr, 1, "misc", 0, "audio/x-matroska", "matroska,webm",
		"Matroska / WebM", "mka", "perfectly seekable"},
	// Container bookkeeping is no track either: Ogg Skeleton, DVD navigation packets.
	{"ogg-skeleton-vorbis-stereo-44100.ogg", nullptr, 1, "misc", 0, "audio/ogg", "ogg", "Ogg", "ogg",
		"imperfectly seekable"},
	{"vob-dvd-nav-mpeg2-mp2-48000.vob", nullptr, 2, "mpeg", 0, "video/mpeg", "mpeg",
		"MPEG-PS (MPEG-2 Program Stream)", "mpg", "imperfectly seekable"},
	// Tracker modules, read by libopenmpt: the rendered samples are linear PCM.
	{"mod-protracker-1s.mod", nullptr, 1, "misc", 0, "", "libopenmpt", "Tracker formats (libopenmpt)",
		"mod", "perfectly seekable"},
	// A copyright on the track alone is the file's when the file has none of its own.
	{"mka-flac-track-copyright.mka", "(C) 2024 Vantora track", 1, "misc", 0, "audio/x-matroska",
		"matroska,webm", "Matroska / WebM", "mka", "perfectly seekable"},  // cues on the audio
};

class ContainerTruthTest : public ::testing::TestWithParam<ContainerTruth> {
protected:
	void SetUp() override
	{
		fReport = ReportFile(Fixture(GetParam().file));
		fFile = FileSection(fReport);
	}

	std::vector<std::string> Capabilities() const
	{
		return ValuesOf(fFile, "media_file_format capabilities");
	}

	std::string fReport;
	std::string fFile;
};

TEST_P(ContainerTruthTest, CopyrightAndTrackCount)
{
	const ContainerTruth& truth = GetParam();
	const std::string expected = std::string("BMediaFile info :\n")
		+ (truth.copyright ? "copyright : " + std::string(truth.copyright) : "No copyright info")
		+ "\n" + std::to_string(truth.tracks) + " track(s)\n";
	EXPECT_EQ(fReport.substr(0, expected.size()), expected);
	EXPECT_TRUE(TrackSection(fReport, truth.tracks - 1).size() > 0);
	EXPECT_TRUE(TrackSection(fReport, truth.tracks).empty());
}

TEST_P(ContainerTruthTest, FormatNamesFamilyAndVersion)
{
	const ContainerTruth& truth = GetParam();
	const std::string format = "media_file_format ";
	EXPECT_EQ(ValueOf(fFile, format + "family"), truth.family);
	EXPECT_EQ(NumberOf(fFile, format + "version"), truth.version);
	EXPECT_EQ(ValueOf(fFile, format + "mime type"), truth.mimeType);
	EXPECT_EQ(ValueOf(fFile, format + "short name"), truth.shortName);
	EXPECT_EQ(ValueOf(fFile, format + "pretty name"), truth.prettyName);
	EXPECT_EQ(ValueOf(fFile, format + "file extension"), truth.extension);
}

TEST_P(ContainerTruthTest, ReadableWithOneKindOfSeeking)
{
	const auto capabilities = Capabilities();
	ASSERT_GE(capabilities.size(), 2u);
	EXPECT_EQ(capabilities.front(), "[begin]");
	EXPECT_EQ(capabilities.back(), "[end]");
	EXPECT_EQ(capabilities[1], "readable");
	EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), "writable"), 0);
	EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), GetParam().seeking), 1);
	const char* other = std::string(GetParam().seeking) == "perfectly seekable" ? "imperfectly seekable"
																				: "perfectly seekable";
	EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), other), 0);
}

// Whatever the file holds, its format is said to know.
TEST_P(ContainerTruthTest, FormatKnowsTheKindsOfItsTracks)
{
	const std::map<std::string, std::string> knowsByType = {
		{"raw audio", "knows raw audio"},
		{"encoded audio", "knows encoded audio"},
		{"raw video", "knows raw video"},
		{"encoded video", "knows encoded video"},
		{"text", "knows other"},
	};
	const auto capabilities = Capabilities();
	for (int i = 0; i < GetParam().tracks; ++i) {
		const std::string type = ValueOf(TrackSection(fReport, i), "encoded media_format type");
		ASSERT_TRUE(knowsByType.count(type)) << "track " << i << ": " << type;
		EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), knowsByType.at(type)), 1)
			<< "track " << i << ": " << type;
	}
}

std::string TruthName(const ::testing::TestParamInfo<ContainerTruth>& info)
{
	std::string name = info.param.file;
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ContainerTruthTest, ::testing::ValuesIn(kContainerTruths),
	TruthName);

// Subtitles are text tracks with their codec named; they decode to text as well.
TEST(SubtitleTrackTest, SubRipInMatroskaIsText)
{
	const std::string track =
		TrackSection(ReportFile(Fixture("mkv-h264-flac-48000-vorbis-44100-srt.mkv")), 3);
	EXPECT_EQ(ValueOf(track, "encoded media_format type"), "text");
	EXPECT_EQ(ValueOf(track, "decoded media_format type"), "text");
	EXPECT_NE(track.find("\nencoded media_format unknown media format type\n"), std::string::npos);
	EXPECT_NE(track.find("\ndecoded media_format unknown media format type\n"), std::string::npos);
	EXPECT_EQ(ValueOf(track, "media_codec_info short name"), "subrip");
	EXPECT_EQ(ValueOf(track, "media_codec_info pretty name"), "SubRip subtitle");
}

// Probing leaves a cover picture as it is stored: it is never decoded, so a huge one costs
// nothing. Only a decoder would have told its size.
TEST(AttachmentTest, CoverArtIsNotDecodedWhileProbing)
{
	OpenedFile file = OpenMediaFile(Fixture("mp3-cover-art.mp3"));
	ASSERT_EQ(file.status, B_OK);
	status_t status = B_ERROR;
	const auto input =
		MediaInput::Open(std::move(file.fd), file.size, "mp3-cover-art.mp3", &status);
	ASSERT_EQ(status, B_OK);
	const AVFormatContext& format = *input->Format();
	int pictures = 0;
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		const AVStream& stream = *format.streams[i];
		if (!(stream.disposition & AV_DISPOSITION_ATTACHED_PIC))
			continue;
		++pictures;
		EXPECT_FALSE(IsTrack(stream));
		EXPECT_EQ(stream.codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
		EXPECT_EQ(stream.codecpar->width, 0) << "the picture was decoded";
		EXPECT_EQ(stream.codecpar->format, -1) << "the picture was decoded";
	}
	EXPECT_EQ(pictures, 1);
}

// A timecode track is described as far as anything knows it; no decoder or codec reads it,
// and the report says so on the lines of its own.
TEST(DataTrackTest, TimecodeTrackHasNoDecoderAndNoCodec)
{
	const FileReport report = MakeFileReport(Fixture("mov-mjpeg-timecode.mov"));
	ASSERT_EQ(report.status, B_OK);
	const std::string track = TrackSection(report.text, 1);
	EXPECT_EQ(ValueOf(track, "encoded media_format type"), "timecode");
	EXPECT_NE(track.find("\nencoded media_format unknown media format type\n"
						 "error getting decoded media format : Operation not supported\n"
						 "error getting media : No data available\n"),
		std::string::npos)
		<< track;
	const auto capabilities = ValuesOf(FileSection(report.text), "media_file_format capabilities");
	EXPECT_EQ(std::count(capabilities.begin(), capabilities.end(), "knows other"), 1);
}

}  // namespace
