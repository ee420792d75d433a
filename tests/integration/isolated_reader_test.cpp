// The isolated reader against its helper: the same report as the FFmpeg reader in this
// process on every fixture; helpers that crash, hang or answer garbage give "Not a valid
// media file" with the reason, in time, and leave no process behind; a helper that failed
// is never asked again; one that cannot start or never says it is ready is a broken
// installation, said in the report's one line within a second.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "report/FileReport.h"
#include "kit/Entry.h"
#include "media/ChildProcess.h"
#include "media/IsolatedReader.h"
#include "ffmpeg/FFmpegReader.h"
#include "media/MediaReader.h"
#include "media/MediaRecords.h"
#include "media/ReaderStatus.h"
#include "hostile_support.h"
#include "media_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The processes this test process started that are still there, zombies included; the kept
// opener (vantora-opener, which opens each file for the reports) aside.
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
		const size_t open = line.find('('), close = line.rfind(')');
		if (open == std::string::npos || close == std::string::npos
			|| line.compare(open + 1, close - open - 1, "vantora-opener") == 0)
			continue;
		char state = 0;
		long parent = 0;
		std::istringstream(line.substr(close + 1)) >> state >> parent;
		if (parent == getpid())
			++children;
	}
	return children;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
	const auto until = Clock::now() + limit;
	while (!done()) {
		if (Clock::now() > until)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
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

// --- a broken installation ----------------------------------------------------------------

// What stands where the helper should be, and what the report then says after
// "installation fault: " (PATH for the helper's path).
struct BrokenInstall {
	const char* what;
	std::function<void(const fs::path& helper)> make;
	std::string reason;
};

void PrintTo(const BrokenInstall& value, std::ostream* out)
{
	*out << value.what;
}

void WriteFile(const fs::path& path, const std::string& text, fs::perms mode)
{
	std::ofstream(path, std::ios::binary) << text;
	fs::permissions(path, mode);
}

const BrokenInstall kBrokenInstalls[] = {
	{"missing", [](const fs::path&) {}, "cannot start the parser PATH (No such file or directory)"},
	{"not_executable",
		[](const fs::path& helper) { fs::copy_file(VANTORA_PROBE_HELPER, helper), fs::permissions(helper, fs::perms(0644)); },
		"cannot start the parser PATH (Permission denied)"},
	{"a_directory", [](const fs::path& helper) { fs::create_directory(helper); },
		"cannot start the parser PATH (Permission denied)"},
	{"not_a_program", [](const fs::path& helper) { WriteFile(helper, std::string(512, '\x7f'), fs::perms(0755)); },
		"cannot start the parser PATH (Exec format error)"},
	{"a_script_that_exits", [](const fs::path& helper) { WriteFile(helper, "#!/bin/sh\nexit 0\n", fs::perms(0755)); },
		"the parser PATH exited with status 0 before it was ready"},
	{"silent",
		[](const fs::path& helper) { fs::copy_file(std::string(VANTORA_TEST_HELPERS) + "/misbehaving-helper-silent", helper); },
		"the parser PATH did not say it was ready within " + std::to_string(kReadyDeadline.count() / 1000) + " s"},
};

class BrokenInstallation : public ::testing::TestWithParam<BrokenInstall> {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/vantora-broken-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
	}
	void TearDown() override { fs::remove_all(fDir); }

	fs::path fDir;
};

TEST_P(BrokenInstallation, IsSaidInsteadOfNotAValidMediaFileInTimeAndLeavesNoProcess)
{
	const fs::path helper = fDir / "vantora-helper";
	GetParam().make(helper);
	std::string reason = "installation fault: " + GetParam().reason;
	reason.replace(reason.find("PATH"), 4, helper.string());
	// The report's own deadline is far: a helper that does not say it is ready costs less.
	Isolated isolated({helper.string(), kAnswerDeadline, 2, {}});
	for (int attempt = 0; attempt < 2; ++attempt) {
		const auto started = Clock::now();
		const FileReport report = MakeFileReport(media_test::Fixture("wav-s16-stereo-44100.wav"));
		EXPECT_LT(Clock::now() - started, kReadyDeadline + kMargin);
		EXPECT_EQ(report.text, reason + "\n");
		EXPECT_EQ(report.status, kStatusNotInstalled);
		EXPECT_EQ(report.failure, reason);
		EXPECT_EQ(ChildProcesses(), 0) << "a helper was left behind";
	}
}

INSTANTIATE_TEST_SUITE_P(Helpers, BrokenInstallation, ::testing::ValuesIn(kBrokenInstalls),
	[](const ::testing::TestParamInfo<BrokenInstall>& info) { return std::string(info.param.what); });

TEST(BrokenInstallationPath, ARelativeHelperPathIsNeverStarted)
{
	Isolated isolated({"vantora-helper", kShortDeadline, 2, {}});
	const FileReport report = MakeFileReport(media_test::Fixture("wav-s16-stereo-44100.wav"));
	EXPECT_EQ(report.status, kStatusNotInstalled);
	EXPECT_EQ(report.failure, "installation fault: the parser's path vantora-helper is not absolute");
}

// A helper's answer may carry any status, but never the reason that makes it a fault of
// the installation: the report of such an answer is the file's.
TEST(BrokenInstallationPath, CannotBeClaimedByAnAnswer)
{
	SetMediaReaderFactory([](const entry_ref&) {
		MediaRecords records;
		records.init = kStatusNotInstalled;
		return ReplayRecords(records);
	});
	const FileReport report = MakeFileReport(media_test::Fixture("wav-s16-stereo-44100.wav"));
	SetMediaReaderFactory({});
	EXPECT_EQ(report.text, "Not a valid media file\n");
}

// A helper ends when the thread that started it does; the one that starts helpers lasts as
// long as the program, so a helper started for a window that has closed since is kept.
TEST(KeptHelper, OutlivesTheThreadItWasStartedFor)
{
	const std::string file = media_test::Fixture("wav-s16-stereo-44100.wav");
	Isolated isolated({VANTORA_PROBE_HELPER, kAnswerDeadline, 2, {}});
	std::thread([&] { EXPECT_EQ(MakeFileReport(file).status, B_OK); }).join();
	// Time for a helper killed with its parent to be gone.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	EXPECT_EQ(MakeFileReport(file).status, B_OK);
	const auto ended = isolated.Ended();
	EXPECT_TRUE(ended.empty()) << "a kept helper was given up: " << ended.front().failure;
}

// Helpers that the kernel holds past their kill are not piled up: while a few are stuck,
// the report says so instead of starting another one, and once they have gone, helpers
// start again.
TEST(StuckHelpers, AreNotPiledUp)
{
	const std::string file = media_test::Fixture("wav-s16-stereo-44100.wav");
	Isolated isolated({std::string(VANTORA_TEST_HELPERS) + "/misbehaving-helper-stuck",
		std::chrono::milliseconds(300), 0, {}});
	for (int i = 0; i < kMostStuckHelpers; ++i) {
		const FileReport report = MakeFileReport(file);
		if (report.status == kStatusNotInstalled)
			GTEST_SKIP() << "the stand-in cannot hold itself here: " << report.failure;
		ASSERT_EQ(report.failure, "timed out");
	}
	const auto counted = [] { return ChildProcess::Stuck(ChildProcess::Kind::Helper) == kMostStuckHelpers; };
	ASSERT_TRUE(WaitUntil(counted, std::chrono::seconds(3)));

	const auto started = Clock::now();
	const FileReport refused = MakeFileReport(file);
	EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(200));
	EXPECT_EQ(refused.status, kStatusStuck);
	EXPECT_EQ(refused.failure, "the parser of an earlier file is still stuck in the system");
	EXPECT_EQ(refused.text, "the parser of an earlier file is still stuck in the system\n");

	// Once the kernel lets them go, they are reaped, and the next file gets a helper.
	ASSERT_TRUE(WaitUntil([] { return ChildProcess::Stuck(ChildProcess::Kind::Helper) == 0; },
		std::chrono::seconds(15)));
	EXPECT_EQ(MakeFileReport(file).failure, "timed out");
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
