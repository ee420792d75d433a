// The isolated reader against its helper: the same report as the FFmpeg reader in this
// process on every fixture; helpers that crash, hang, say nothing, or answer garbage give
// "Not a valid media file" with the reason, in time, and leave no process behind; a helper
// that failed is never asked again.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "report/FileReport.h"
#include "kit/Entry.h"
#include "media/IsolatedReader.h"
#include "ffmpeg/FFmpegReader.h"
#include "media/MediaReader.h"
#include "media/ReaderStatus.h"
#include "hostile_support.h"
#include "media_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The processes this test process started that are still there, zombies included.
int ChildProcesses()
{
	int children = 0;
	for (const auto& entry : fs::directory_iterator("/proc")) {
		const std::string name = entry.path().filename().string();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::ifstream stat(entry.path() / "stat");
		std::string line;
		std::getline(stat, line);
		const size_t close = line.rfind(')');
		if (close == std::string::npos)
			continue;
		char state = 0;
		long parent = 0;
		std::istringstream(line.substr(close + 1)) >> state >> parent;
		if (parent == getpid())
			++children;
	}
	return children;
}

// Installs `options` for its lifetime.
class Isolated {
public:
	explicit Isolated(IsolatedReaderOptions options)
	{
		options.helperEnded = [this](const HelperRun& run) {
			std::lock_guard guard(fMutex);
			fEnded.push_back(run);
		};
		SetMediaReaderFactory(MakeIsolatedReaderFactory(std::move(options)));
	}
	~Isolated() { SetMediaReaderFactory({}); }

	std::vector<HelperRun> Ended()
	{
		std::lock_guard guard(fMutex);
		return fEnded;
	}

private:
	std::mutex fMutex;
	std::vector<HelperRun> fEnded;
};

FileReport InProcess(const std::string& path)
{
	SetMediaReaderFactory([](const entry_ref& ref) { return OpenFFmpegReader(ref); });
	FileReport report = MakeFileReport(path);
	SetMediaReaderFactory({});
	return report;
}

std::vector<std::string> FixtureFiles()
{
	std::vector<std::string> files;
	for (const auto& entry : fs::directory_iterator(VANTORA_FIXTURE_DIR))
		files.push_back(entry.path().string());
	std::sort(files.begin(), files.end());
	return files;
}

// --- the same report --------------------------------------------------------------------

struct Mode {
	const char* name;
	size_t keptHelpers;
};

class SameReport : public ::testing::TestWithParam<Mode> {};

TEST_P(SameReport, AsTheInProcessReaderOnEveryFixture)
{
	const auto files = FixtureFiles();
	ASSERT_GT(files.size(), 20u);
	std::vector<FileReport> expected;
	for (const auto& file : files)
		expected.push_back(InProcess(file));

	Isolated isolated({VANTORA_PROBE_HELPER, kAnswerDeadline, GetParam().keptHelpers, {}});
	int valid = 0;
	for (size_t i = 0; i < files.size(); ++i) {
		const FileReport report = MakeFileReport(files[i]);
		EXPECT_EQ(report.text, expected[i].text) << files[i];
		EXPECT_EQ(report.status, expected[i].status) << files[i];
		EXPECT_EQ(report.failure, "") << files[i];
		valid += report.status == B_OK;
	}
	// Both kinds of answer were compared.
	EXPECT_GT(valid, 10);
	EXPECT_LT(valid, static_cast<int>(files.size()));
	// Kept helpers served every file; otherwise each file had one of its own.
	const auto ended = isolated.Ended();
	if (GetParam().keptHelpers > 0) {
		EXPECT_TRUE(ended.empty()) << "a kept helper was given up: " << ended.front().failure;
	} else {
		EXPECT_EQ(ended.size(), files.size());
		for (const HelperRun& run : ended)
			EXPECT_LE(run.reports, 1);
	}
}

INSTANTIATE_TEST_SUITE_P(Helpers, SameReport,
	::testing::Values(Mode{"kept", 2}, Mode{"one_per_file", 0}),
	[](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

// --- helpers that go wrong -------------------------------------------------------------

struct Misbehaviour {
	const char* way;
	status_t status;
	const char* reason;
};

void PrintTo(const Misbehaviour& value, std::ostream* out)
{
	*out << value.way;
}

const Misbehaviour kMisbehaviours[] = {
	{"crash", kStatusParserFailed, "parser crashed (signal 11)"},
	{"hang", kStatusTimedOut, "timed out"},
	{"silent", kStatusTimedOut, "timed out"},
	{"garbage", kStatusBadAnswer, "malformed answer from the parser"},
	{"truncated", kStatusParserFailed, "parser stopped without answering (exit status 0)"},
	{"lying", kStatusBadAnswer, "malformed answer from the parser"},
	{"exit", kStatusParserFailed, "parser stopped without answering (exit status 3)"},
};

constexpr auto kShortDeadline = std::chrono::milliseconds(500);
// Generous: the point is only that the caller is not stuck with the helper.
constexpr auto kMargin = std::chrono::seconds(3);

class MisbehavingHelper : public ::testing::TestWithParam<Misbehaviour> {
protected:
	static std::string Helper() { return std::string(VANTORA_TEST_HELPERS) + "/misbehaving-helper-" + GetParam().way; }
};

TEST_P(MisbehavingHelper, IsNotAValidMediaFileWithItsReasonInTimeAndLeavesNoProcess)
{
	const std::string file = media_test::Fixture("wav-s16-stereo-44100.wav");
	Isolated isolated({Helper(), kShortDeadline, 2, {}});
	for (int attempt = 0; attempt < 2; ++attempt) {
		const auto started = Clock::now();
		const FileReport report = MakeFileReport(file);
		EXPECT_LT(Clock::now() - started, kShortDeadline + kMargin);
		EXPECT_EQ(report.text, "Not a valid media file\n");
		EXPECT_EQ(report.status, GetParam().status);
		EXPECT_EQ(report.failure, GetParam().reason);
		EXPECT_EQ(ChildProcesses(), 0) << "a helper was left behind";
	}
	// Each attempt had a helper of its own: the one that failed was not asked again.
	EXPECT_EQ(isolated.Ended().size(), 2u);
}

std::string WayName(const ::testing::TestParamInfo<Misbehaviour>& info)
{
	return info.param.way;
}

INSTANTIATE_TEST_SUITE_P(Ways, MisbehavingHelper, ::testing::ValuesIn(kMisbehaviours), WayName);

TEST(HelperMissing, IsNotAValidMediaFileSayingWhichProgram)
{
	Isolated isolated({"/nonexistent/vantora-helper", kShortDeadline, 2, {}});
	const FileReport report = MakeFileReport(media_test::Fixture("wav-s16-stereo-44100.wav"));
	EXPECT_EQ(report.text, "Not a valid media file\n");
	EXPECT_EQ(report.failure, "cannot start the parser /nonexistent/vantora-helper (No such file or directory)");
}

// The real helper past a short deadline is killed, and the next file gets a fresh one.
TEST(HelperPastItsDeadline, IsNeverAskedAgain)
{
	const std::string slow = hostile_test::Hostile("large/tail-100g.ts").string();
	Isolated isolated({VANTORA_PROBE_HELPER, std::chrono::milliseconds(1000), 2, {}});
	// A first report starts and keeps a helper; the slow one then passes the deadline.
	ASSERT_EQ(MakeFileReport(media_test::Fixture("wav-s16-stereo-44100.wav")).status, B_OK);
	const FileReport timedOut = MakeFileReport(slow);
	EXPECT_EQ(timedOut.failure, "timed out");
	ASSERT_EQ(isolated.Ended().size(), 1u);
	EXPECT_EQ(isolated.Ended()[0].reports, 1);
	EXPECT_EQ(isolated.Ended()[0].failure, "timed out");
	const FileReport after = MakeFileReport(media_test::Fixture("wav-s16-stereo-44100.wav"));
	EXPECT_EQ(after.status, B_OK) << after.failure;
}

}  // namespace
