// Small files that make a parser spend far more time or memory than their size says: the
// answer comes within the deadline (plus a generous margin: the point is that the caller is
// not stuck), and the parsing helper stays under its address space limit whatever FFmpeg
// tries. In this process the cover alone takes some 800 MB. Then large, well-formed files,
// each reported from what its headers tell.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "report/FileReport.h"
#include "hostile_support.h"
#include "media/IsolatedReader.h"
#include "wire/Messages.h"

namespace {

using namespace hostile_test;
using Clock = std::chrono::steady_clock;

constexpr auto kMargin = std::chrono::seconds(4);

struct Bound {
	const char* file;
	status_t status;  // B_OK: reported as a media file
};

void PrintTo(const Bound& value, std::ostream* out)
{
	*out << value.file;
}

const Bound kBounds[] = {
#ifdef VANTORA_FFMPEG_BUNDLED
	// The bundled FFmpeg renders no SVG: not a format it knows.
	{"bounds/blurs.svg", EMEDIUMTYPE},
#else
	// Hundreds of large blurs: not even rendered, its demuxer reads image sequences.
	{"bounds/blurs.svg", EPERM},
#endif
	// libopenmpt reads a module whole: the tail needs more memory than the helper may have.
	{"bounds/tail-2g.mod", ENOMEM},
#ifdef VANTORA_SANITIZED
	// The sanitizer's runtime refuses the index of 1.4 GB and the demuxer goes on without
	// it: nothing limits the helper as a whole.
	{"bounds/samples-60m.mp4", B_OK},
#else
	// A demuxer refused memory may go on regardless (past an index it could not hold):
	// such a parse is no report.
	{"bounds/samples-60m.mp4", ENOMEM},
	// Well-formed, but its index of 22 million samples alone needs more than the limit.
	{"large/samples-22m.mp4", ENOMEM},
#endif
	// Three attachments of 250 MB, which the demuxer is not let read.
	{"bounds/attachments-750m.mkv", B_OK},
	// The cover cannot be decoded under the limit; the song is still reported.
	{"bounds/cover-16000.mp3", B_OK},
};

class Bounded : public ::testing::TestWithParam<Bound> {};

TEST_P(Bounded, AnswersInTimeWithTheHelperUnderItsLimit)
{
	const std::string path = Hostile(GetParam().file).string();
	std::mutex mutex;
	std::vector<HelperRun> runs;
	SetMediaReaderFactory(MakeIsolatedReaderFactory({VANTORA_PROBE_HELPER, kAnswerDeadline, 0,
		[&](const HelperRun& run) {
			std::lock_guard guard(mutex);
			runs.push_back(run);
		}}));
	const auto started = Clock::now();
	const FileReport report = MakeFileReport(path);
	const auto took = Clock::now() - started;
	SetMediaReaderFactory({});

	EXPECT_LT(took, kAnswerDeadline + kMargin);
	EXPECT_EQ(report.status, GetParam().status) << report.failure;
	ASSERT_EQ(runs.size(), 1u);
#ifdef VANTORA_SANITIZED
	GTEST_SKIP() << "sanitizer builds cannot limit the helper's address space";
#else
	EXPECT_LT(runs[0].peakKilobytes * 1024, static_cast<long>(wire::kAddressSpaceLimit));
#endif
}

INSTANTIATE_TEST_SUITE_P(HostileSet, Bounded, ::testing::ValuesIn(kBounds),
	[](const ::testing::TestParamInfo<Bound>& info) {
		std::string name = info.param.file;
		for (char& c : name) {
			if (!std::isalnum(static_cast<unsigned char>(c)))
				c = '_';
		}
		return name;
	});

// The reporter tells why on standard error, with its usual exit status.
TEST(BoundedReport, SaysTheMemoryLimitStoppedIt)
{
#ifdef VANTORA_SANITIZED
	GTEST_SKIP() << "sanitizer builds cannot limit the helper's address space";
#endif
	const ToolRun run = RunReportTool({Hostile("large/samples-22m.mp4").string()});
	ASSERT_FALSE(run.timedOut);
	EXPECT_EQ(run.exitCode, 1);
	EXPECT_EQ(run.out, "Not a valid media file\n");
	EXPECT_NE(run.err.find("not a valid media file (Cannot allocate memory)"), std::string::npos) << run.err;
}

// Large, well-formed files whose headers tell what the report needs: each gets its report,
// from a helper under its limit, without the memory its pictures, attachments or samples
// would take whole.
struct LargeFile {
	const char* file;
	std::vector<std::string> lines;  // lines its report holds
};

void PrintTo(const LargeFile& value, std::ostream* out)
{
	*out << value.file;
}

const std::string kDisplay = "decoded media_format media_raw_video_format media_video_display_info ";

const LargeFile kLargeFiles[] = {
	// Decoded, 768 MB; its header says 16000 x 16000 RGB.
	{"large/picture-16000.png",
		{"BMediaTrack length : 1 frames", kDisplay + "color space : RGB24 (big)",
			kDisplay + "line width : 16000", kDisplay + "line count : 16000",
			kDisplay + "bytes per row : 48000"}},
	// Read as one packet of 256 MB; too large to be counted, so its length stays unknown.
	{"large/picture-16000.pgm",
		{"BMediaTrack length : 0 frames", kDisplay + "color space : GRAY8",
			kDisplay + "line width : 16000", kDisplay + "line count : 16000",
			kDisplay + "bytes per row : 16000"}},
	// Each attachment would be held twice.
	{"bounds/attachments-750m.mkv",
		{"1 track(s)", "BMediaTrack length : 44100 frames", "BMediaTrack duration : 1000000 microseconds",
			"media_codec_info short name : pcm_s16le"}},
	// An index of 288 MB.
	{"large/samples-12m.mp4",
		{"BMediaTrack length : 12000000 frames", "BMediaTrack duration : 480000000000 microseconds",
			"media_codec_info short name : mov_text"}},
	// Two indexes of 96 MB while the edit list is applied.
	{"large/edited-4m.mp4",
		{"BMediaTrack length : 4000000 frames", "BMediaTrack duration : 160000000000 microseconds",
			"media_codec_info short name : mov_text"}},
};

class LargeWellFormed : public ::testing::TestWithParam<LargeFile> {};

TEST_P(LargeWellFormed, IsReportedUnderTheLimit)
{
	std::mutex mutex;
	std::vector<HelperRun> runs;
	SetMediaReaderFactory(MakeIsolatedReaderFactory({VANTORA_PROBE_HELPER, kAnswerDeadline, 0,
		[&](const HelperRun& run) {
			std::lock_guard guard(mutex);
			runs.push_back(run);
		}}));
	const FileReport report = MakeFileReport(Hostile(GetParam().file).string());
	SetMediaReaderFactory({});

	ASSERT_EQ(report.status, B_OK) << report.failure;
	for (const std::string& line : GetParam().lines)
		EXPECT_NE(report.text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << report.text;
	ASSERT_EQ(runs.size(), 1u);
#ifndef VANTORA_SANITIZED
	EXPECT_LT(runs[0].peakKilobytes * 1024, static_cast<long>(wire::kAddressSpaceLimit));
#endif
}

INSTANTIATE_TEST_SUITE_P(HostileSet, LargeWellFormed, ::testing::ValuesIn(kLargeFiles),
	[](const ::testing::TestParamInfo<LargeFile>& info) {
		std::string name = info.param.file;
		for (char& c : name) {
			if (!std::isalnum(static_cast<unsigned char>(c)))
				c = '_';
		}
		return name;
	});

}  // namespace
