// Small files that make a parser spend far more time or memory than their size says: the
// answer comes within the deadline (plus a generous margin: the point is that the caller is
// not stuck), and the parsing helper stays under its address space limit whatever FFmpeg
// tries. In this process the cover alone takes some 800 MB.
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
	// it. Nothing limits the helper as a whole: it holds all three attachments of the
	// Matroska file, slowly enough to meet the deadline or not, so that one tells nothing.
	{"bounds/samples-60m.mp4", B_OK},
#else
	// A demuxer refused memory may go on regardless (past an attachment it could not hold,
	// this one finds a second track the file does not have): such a parse is no report.
	{"bounds/samples-60m.mp4", ENOMEM},
	{"bounds/attachments-750m.mkv", ENOMEM},
#endif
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
	const ToolRun run = RunReportTool({Hostile("bounds/attachments-750m.mkv").string()});
	ASSERT_FALSE(run.timedOut);
	EXPECT_EQ(run.exitCode, 1);
	EXPECT_EQ(run.out, "Not a valid media file\n");
	EXPECT_NE(run.err.find("not a valid media file (Cannot allocate memory)"), std::string::npos) << run.err;
}

}  // namespace
