// The caller's own open of a dropped file has the report's deadline: on a mount that never
// answers a lookup, the report gives up at its deadline with "Timer expired", as for a slow
// parse, and the program ends as ever, the open left to a child that the kernel holds. With
// every thread of the mount's server busy, each file of a batch waits no longer than that.
// A walk's folder whose listing never comes is given up the same way.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include <thread>

#include "media/FileOpener.h"
#include "media/IsolatedReader.h"
#include "media/MediaReader.h"
#include "media/ReaderStatus.h"
#include "media_support.h"
#include "process_support.h"
#include "report/FileReport.h"
#include "stalled_mount_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using stalled_test::StalledMount;
using namespace std::chrono_literals;

constexpr auto kMargin = 3s;

// The report of `path`; a failure when it outlasts `limit`, after which the test process
// cannot go on (the report cannot be called off), so it ends.
FileReport ReportWithin(const std::string& path, std::chrono::milliseconds limit)
{
	auto report = std::async(std::launch::async, [path] { return MakeFileReport(path); });
	if (report.wait_for(limit) != std::future_status::ready) {
		ADD_FAILURE() << path << " is still being reported after " << limit.count() << " ms";
		std::_Exit(1);
	}
	return report.get();
}

TEST(StalledMount, TheReporterGivesUpOnAStuckOpenAtItsDeadlineAndEnds)
{
	const StalledMount mount;
	if (!mount.Available())
		GTEST_SKIP() << mount.WhyNot();
	process_test::Started reporter({VANTORA_REPORT_TOOL, mount.Path("stalled-lookup.wav").string()},
		{"ASAN_OPTIONS=detect_leaks=0"});
	// Its look at whether the FILE is a folder, then the report, each bounded.
	const auto status = reporter.Wait(kReadyDeadline + kAnswerDeadline + kMargin);
	ASSERT_TRUE(status) << "the reporter is still waiting for the open";
	EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
	EXPECT_EQ(reporter.Out(), "Not a valid media file\n");
	EXPECT_NE(reporter.Err().find("stalled-lookup.wav: not a valid media file (Timer expired)"), std::string::npos)
		<< reporter.Err();
}

// A walk of a folder whose listing never comes, or stops at an entry whose lookup never
// comes, gives up on it when it has made no progress for a report's deadline, and goes on
// with the next FILE; the reporter ends at once, while the listing is still held.
TEST(StalledMount, AWalkGoesOnPastAFolderWhoseListingNeverComes)
{
	const StalledMount mount;
	if (!mount.Available())
		GTEST_SKIP() << mount.WhyNot();
	for (const char* folder : {"stalled-list", "stalled-entries"}) {
		process_test::Started reporter({VANTORA_REPORT_TOOL, mount.Path(folder).string(),
			media_test::Fixture("wav-s16-stereo-44100.wav")}, {"ASAN_OPTIONS=detect_leaks=0"});
		const auto status = reporter.Wait(kReadyDeadline + 2 * kAnswerDeadline + kMargin);
		ASSERT_TRUE(status) << "the reporter is still walking " << folder;
		EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << folder;
		EXPECT_NE(reporter.Err().find(std::string(folder) + ": cannot read the folder (Timer expired)"),
			std::string::npos) << reporter.Err();
		EXPECT_NE(reporter.Out().find("BMediaFile info :\n"), std::string::npos) << reporter.Out();
	}
}

// A listing that never comes leaves its opener stuck, like an open: while three are, a walk
// starts no other and says why.
TEST(StalledMount, AWalkStartsNoOpenerWhileThreeListingsAreStuck)
{
	const StalledMount mount;
	if (!mount.Available())
		GTEST_SKIP() << mount.WhyNot();
	constexpr auto kStall = 300ms;
	std::string why;
	const std::string folder = mount.Path("stalled-list").string();
	const auto list = [&] {
		return ListFolderApart(AT_FDCWD, folder, true, false, kStall, [](OpenedFolder&) { return true; },
			[](wire::FolderEntry&) { ADD_FAILURE() << "an entry of a listing that never comes"; }, &why);
	};
	for (int i = 0; i < kMostStuckOpeners; ++i) {
		const auto started = Clock::now();
		EXPECT_EQ(list(), kStatusTimedOut);
		EXPECT_LT(Clock::now() - started, kStall + 1s);
	}
	// Counted as stuck a second after the kill.
	std::this_thread::sleep_for(1200ms);
	EXPECT_EQ(list(), kStatusStuck);
	EXPECT_EQ(why, "the opening of an earlier file is still stuck in the system");
}

// The server takes the first lookup and answers nothing more: every other file's lookup
// waits behind it, each no longer than the deadline; files elsewhere are read as ever.
TEST(StalledMount, EachFileOfABatchWaitsNoLongerThanTheDeadline)
{
	const StalledMount mount(true);
	if (!mount.Available())
		GTEST_SKIP() << mount.WhyNot();
	constexpr auto kDeadline = 800ms;
	SetMediaReaderFactory(MakeIsolatedReaderFactory({VANTORA_PROBE_HELPER, kDeadline, 2, {}}));
	for (const char* name : {"stalled-lookup-1.wav", "stalled-lookup-2.wav", "stalled-lookup-3.wav"}) {
		const auto started = Clock::now();
		const FileReport report = ReportWithin(mount.Path(name).string(), kDeadline + kMargin);
		EXPECT_LT(Clock::now() - started, kDeadline + 1s) << name;
		EXPECT_EQ(report.status, kStatusTimedOut) << name;
		EXPECT_EQ(report.text, "Not a valid media file\n");
	}
	EXPECT_EQ(ReportWithin(media_test::Fixture("wav-s16-stereo-44100.wav"), kDeadline + kMargin).status, B_OK);
	SetMediaReaderFactory({});
}

}  // namespace
