// Nothing outlives the program. A reporter or a window program ended by SIGINT, SIGTERM or
// SIGHUP ends its helpers, even ones that no longer read their channel, and then exits with
// 128 + the signal's number; one started to ignore SIGHUP goes on. A helper whose caller is
// killed outright ends by itself in the middle of a parse, long before it would have ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "hostile_support.h"
#include "install_support.h"
#include "media_support.h"
#include "process_support.h"

namespace {

using install_test::CopiedInstall;
using process_test::Started;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string StandIn(const std::string& way)
{
	return std::string(VANTORA_TEST_HELPERS) + "/misbehaving-helper-" + way;
}

bool AnyProcess(pid_t)
{
	return true;
}

// Ends `pid` if a failed test left it behind.
struct Reaped {
	pid_t pid;
	~Reaped()
	{
		if (pid > 0 && !process_test::IsGone(pid))
			kill(pid, SIGKILL);
	}
};

struct EndingSignal {
	const char* name;
	int signal;
};

void PrintTo(const EndingSignal& value, std::ostream* out)
{
	*out << value.name;
}

const EndingSignal kEndingSignals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};

std::string SignalName(const ::testing::TestParamInfo<EndingSignal>& info)
{
	return info.param.name;
}

// Ended by `signal` as both programs end by it: the helpers gone, status 128 + its number.
bool EndedBy(const std::optional<int>& status, int signal)
{
	return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + signal;
}

// The reporter waits on a helper that took the file and never answers, nor reads again.
class SignalledReporter : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(SignalledReporter, EndsItsHelperAndThenItselfByTheSignal)
{
	const CopiedInstall tree(VANTORA_REPORT_TOOL);
	tree.PutHelper(StandIn("hang"));
	Started reporter({tree.Program().string(), media_test::Fixture("wav-s16-stereo-44100.wav")});
	const Reaped helper{reporter.Child("vantora-helper", AnyProcess, 10s)};
	ASSERT_NE(helper.pid, 0) << reporter.Err();
	// Past the request: the reporter is in its wait for the answer.
	std::this_thread::sleep_for(200ms);
	reporter.Signal(GetParam().signal);
	EXPECT_TRUE(EndedBy(reporter.Wait(3s), GetParam().signal)) << reporter.Err();
	EXPECT_TRUE(process_test::GoesWithin(helper.pid, 2s)) << "the helper outlived the reporter";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledReporter, ::testing::ValuesIn(kEndingSignals), SignalName);

// The window program keeps the helper it started at launch; that one does not read its
// channel, so only the program can end it.
class SignalledWindowProgram : public ::testing::TestWithParam<EndingSignal> {};

TEST_P(SignalledWindowProgram, EndsItsHelpersAndThenItselfByTheSignal)
{
	const CopiedInstall tree(VANTORA_PROGRAM);
	tree.PutHelper(StandIn("deaf"));
	Started program({tree.Program().string()}, {"QT_QPA_PLATFORM=offscreen"});
	const Reaped helper{program.Child("vantora-helper", AnyProcess, 10s)};
	ASSERT_NE(helper.pid, 0) << program.Err();
	program.Signal(GetParam().signal);
	EXPECT_TRUE(EndedBy(program.Wait(5s), GetParam().signal)) << program.Err();
	EXPECT_TRUE(process_test::GoesWithin(helper.pid, 2s)) << "the helper outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledWindowProgram, ::testing::ValuesIn(kEndingSignals), SignalName);

// A file the real helper parses until its own deadline, seconds from now.
std::string SlowFile()
{
	return hostile_test::Hostile("large/tail-100g.ts").string();
}

class BusyHelper : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (!fs::exists(SlowFile()))
			GTEST_SKIP() << "this file system has no sparse files";
	}
};

// Killed outright, the reporter can end nothing: the helper, busy with its file and deaf to
// its channel meanwhile, ends by itself.
TEST_F(BusyHelper, EndsWhenItsCallerIsKilled)
{
	Started reporter({VANTORA_REPORT_TOOL, SlowFile()}, {hostile_test::AsanOptionsWith("")});
	const Reaped helper{reporter.Child("vantora-helper", process_test::IsConfined, 10s)};
	ASSERT_NE(helper.pid, 0) << reporter.Err();
	std::this_thread::sleep_for(300ms);
	ASSERT_FALSE(process_test::IsGone(helper.pid)) << "the file was not slow enough";
	reporter.Signal(SIGKILL);
	ASSERT_TRUE(reporter.Wait(2s));
	// Its parse would go on for seconds more.
	EXPECT_TRUE(process_test::GoesWithin(helper.pid, 1500ms)) << "the helper outlived its caller";
}

// nohup: a signal ignored from the start stays ignored.
TEST_F(BusyHelper, AnIgnoredHangUpIsStillIgnored)
{
	Started reporter({"sh", "-c", "trap '' HUP; exec \"$0\" \"$1\"", VANTORA_REPORT_TOOL, SlowFile()},
		{hostile_test::AsanOptionsWith("")});
	const Reaped helper{reporter.Child("vantora-helper", process_test::IsConfined, 10s)};
	ASSERT_NE(helper.pid, 0) << reporter.Err();
	reporter.Signal(SIGHUP);
	EXPECT_FALSE(reporter.Wait(500ms)) << "the reporter ended by an ignored SIGHUP";
	EXPECT_FALSE(process_test::IsGone(helper.pid));
	reporter.Signal(SIGTERM);
	EXPECT_TRUE(EndedBy(reporter.Wait(3s), SIGTERM));
	EXPECT_TRUE(process_test::GoesWithin(helper.pid, 2s));
}

}  // namespace
