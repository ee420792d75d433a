// Text from a file is shown, never obeyed: a copyright written by each real muxer with
// terminal commands, forged report lines, bytes that are not UTF-8 and bidirectional
// overrides reaches the report as one printable line; lists and side files of lyrics are
// not media whatever demuxer claims them; and a refused file's status says what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
}

#include "../unit/printable_check.h"
#include "report/FileReport.h"
#include "kit/Entry.h"
#include "ffmpeg/FFmpegReader.h"
#include "media/MediaReader.h"
#include "hostile_support.h"
#include "media_support.h"

namespace {

using namespace hostile_test;
using printable_check::FirstUnprintableLine;

constexpr const char* kNotValid = "Not a valid media file\n";

// The copyright make-hostile-fixtures.sh writes, as the report must show it.
const std::string kShownCopyright =
	"(C) 2024\\r\\x1b]0;owned\\x07\\x1b[2J\\x1b]52;c;cm0gLXJmIH4K\\x07\\x08\\x7f\\u009b31m"
	"\xEF\xBF\xBD\xEF\xBF\xBD bad\\n1 track(s)\\nBMediaTrack #0 info :\\nBMediaTrack length : 42 "
	"frames\\ttab \\\\ txt\\u202e.exe \\u2066iso\\u2069";

size_t CountLines(const std::string& text, const std::string& line)
{
	size_t count = 0;
	for (size_t at = 0; (at = text.find(line, at)) != std::string::npos; at += line.size()) {
		if (at == 0 || text[at - 1] == '\n')
			++count;
	}
	return count;
}

class TaggedFile : public ::testing::TestWithParam<const char*> {};

TEST_P(TaggedFile, CopyrightIsOnePrintableLine)
{
	const FileReport report = MakeFileReport(Hostile(GetParam()).string());
	ASSERT_EQ(report.status, B_OK) << std::strerror(report.status);
	EXPECT_EQ(media_test::ValueOf(report.text, "copyright"), kShownCopyright);
	EXPECT_EQ(FirstUnprintableLine(report.text), "");
	// The forged lines are inside the copyright line, not lines of their own.
	EXPECT_EQ(CountLines(report.text, "1 track(s)\n"), 1u) << report.text;
	EXPECT_EQ(CountLines(report.text, "BMediaTrack #0 info :\n"), 1u) << report.text;
	EXPECT_EQ(CountLines(report.text, "BMediaTrack length : 42 frames\n"), 0u) << report.text;
}

// In a terminal: nothing but text and line feeds reaches it.
TEST_P(TaggedFile, ReporterWritesNoControlToTheTerminal)
{
	const ToolRun run = RunReportTool({Hostile(GetParam()).string()});
	ASSERT_EQ(run.exitCode, 0) << run.err;
	for (const char c : run.out) {
		const auto byte = static_cast<unsigned char>(c);
		ASSERT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << static_cast<int>(byte);
	}
	EXPECT_NE(run.out.find("copyright : " + kShownCopyright + "\n"), std::string::npos) << run.out;
}

// Matroska tag, MP4 cprt, WAV ICOP, FLAC and Ogg comments, ID3 TCOP, and a Matroska
// track's own tag.
INSTANTIATE_TEST_SUITE_P(HostileSet, TaggedFile,
	::testing::Values("tags/copyright.mkv", "tags/copyright.mp4", "tags/copyright.wav",
		"tags/copyright.flac", "tags/copyright.ogg", "tags/copyright.mp3",
		"tags/track-copyright.mka"),
	[](const ::testing::TestParamInfo<const char*>& info) {
		std::string name = fs::path(info.param).filename().string();
		std::replace(name.begin(), name.end(), '.', '_');
		std::replace(name.begin(), name.end(), '-', '_');
		return name;
	});

struct Refused {
	const char* file;
	status_t status;
};

void PrintTo(const Refused& value, std::ostream* out)
{
	*out << value.file;
}

// Lists of other files are "Operation not permitted", as every list is; lyrics, a side file
// of text, are "Wrong medium type", as any text is. FFmpeg's LRC demuxer claims the PLS
// playlists, also one named .mp3.
const Refused kSideFiles[] = {
	{"lists/playlist.pls", EPERM},
	{"lists/playlist-named.mp3", EPERM},
	{"lists/playlist.m3u", EPERM},
	{"lists/playlist.xspf", EPERM},
	{"lists/playlist.asx", EPERM},
	{"lists/playlist.wpl", EPERM},
	{"lists/album.cue", EPERM},
	{"lists/lyrics.lrc", EMEDIUMTYPE},
};

// Headers that FFmpeg refuses read as "Bad message", whatever errno code its parser gave
// (the Y4M one gives "Device or resource busy").
const Refused kRefusedHeaders[] = {
	{"headers/y4m-65535x65535.y4m", EBADMSG},
	{"headers/y4m-0x24.y4m", EBADMSG},
};

class RefusedFile : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedFile, IsNotAValidMediaFileAndSaysWhy)
{
	const FileReport report = MakeFileReport(Hostile(GetParam().file).string());
	EXPECT_EQ(report.text, kNotValid);
	EXPECT_EQ(report.status, GetParam().status) << "got \"" << std::strerror(report.status)
												<< "\", expected \""
												<< std::strerror(GetParam().status) << "\"";
}

std::string RefusedName(const ::testing::TestParamInfo<Refused>& info)
{
	std::string name = info.param.file;
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(SideFiles, RefusedFile, ::testing::ValuesIn(kSideFiles), RefusedName);
INSTANTIATE_TEST_SUITE_P(Headers, RefusedFile, ::testing::ValuesIn(kRefusedHeaders), RefusedName);

// The same Y4M with its own size is a video.
TEST(RefusedFileControl, TheY4MBeforeItsSizeChangedIsReported)
{
	const FileReport report = MakeFileReport(Hostile("headers/plain.y4m").string());
	EXPECT_EQ(report.status, B_OK) << std::strerror(report.status);
}

// Probing must hold the whole ID3 tag, with its picture of about 1 MB. With FFmpeg's
// allocations capped below that, as a reader's memory limit caps them, the allocation is
// refused: "Cannot allocate memory". Without the cap the file is an MP3. The cap is this
// process's, so the reader runs here.
TEST(AllocationRefused, IsCannotAllocateMemory)
{
	SetMediaReaderFactory(
		[](const entry_ref& ref) -> std::unique_ptr<MediaReader> { return OpenFFmpegReader(ref); });
	const struct Restore {
		~Restore() { SetMediaReaderFactory({}); }
	} restore;
	const std::string path = Hostile("headers/cover-1mb.mp3").string();
	ASSERT_EQ(MakeFileReport(path).status, B_OK);
	av_max_alloc(512 * 1024);
	const FileReport report = MakeFileReport(path);
	av_max_alloc(INT_MAX);
	EXPECT_EQ(report.text, kNotValid);
	EXPECT_EQ(report.status, ENOMEM) << std::strerror(report.status);
}

}  // namespace
