// A running helper, as /proc shows it while it parses a slow file for the real reporter:
// it holds no capability, no user of the caller's that it need not (root becomes nobody),
// no working directory but /, and its limits are its own or tighter ones it inherited.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "hostile_support.h"
#include "process_support.h"
#include "wire/Messages.h"

namespace {

using process_test::Started;
namespace fs = std::filesystem;

constexpr auto kLimit = std::chrono::seconds(20);

// A file the helper parses until its own deadline: the helper is there for seconds.
std::string SlowFile()
{
	return hostile_test::Hostile("large/tail-100g.ts").string();
}

// The reporter on the slow file, run through `wrapper`, and its helper once confined.
class Reporting {
public:
	explicit Reporting(std::vector<std::string> wrapper)
	{
		wrapper.push_back(VANTORA_REPORT_TOOL);
		wrapper.push_back(SlowFile());
		fReporter = std::make_unique<Started>(wrapper, std::vector<std::string>{hostile_test::AsanOptionsWith("")});
		fHelper = fReporter->Child("vantora-helper", process_test::IsConfined, kLimit);
	}

	Started& Reporter() { return *fReporter; }
	pid_t Helper() const { return fHelper; }

private:
	std::unique_ptr<Started> fReporter;
	pid_t fHelper = 0;
};

class RunningHelper : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (!fs::exists(SlowFile()))
			GTEST_SKIP() << "this file system has no sparse files";
	}
};

// --- privileges --------------------------------------------------------------------------

std::string LinkOf(const std::string& path)
{
	std::error_code error;
	return fs::read_symlink(path, error).string();
}

TEST_F(RunningHelper, HoldsNoPrivilege)
{
	Reporting reporting({});
	const pid_t helper = reporting.Helper();
	ASSERT_NE(helper, 0) << "no confined helper: " << reporting.Reporter().Err();
	for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
		EXPECT_EQ(process_test::StatusField(helper, set), "0000000000000000") << set;
	EXPECT_EQ(process_test::StatusField(helper, "NoNewPrivs"), "1");
	EXPECT_EQ(LinkOf("/proc/" + std::to_string(helper) + "/cwd"), "/");
	if (getuid() == 0) {
		EXPECT_EQ(process_test::StatusField(helper, "Uid"), "65534\t65534\t65534\t65534");
		EXPECT_EQ(process_test::StatusField(helper, "Gid"), "65534\t65534\t65534\t65534");
		EXPECT_EQ(process_test::StatusField(helper, "Groups"), "");
	}
	// Where this machine lets a process have a user namespace of its own, the helper has.
	if (std::system("unshare --user true >/dev/null 2>&1") == 0) {
		EXPECT_NE(LinkOf("/proc/" + std::to_string(helper) + "/ns/user"), LinkOf("/proc/self/ns/user"));
	}
}

// --- limits ------------------------------------------------------------------------------

// The soft and hard values of one line of /proc/PID/limits ("Max cpu time"), as text.
std::pair<std::string, std::string> LimitOf(pid_t pid, const std::string& name)
{
	std::istringstream lines(process_test::ReadText("/proc/" + std::to_string(pid) + "/limits"));
	std::string line;
	while (std::getline(lines, line)) {
		if (line.rfind(name, 0) != 0)
			continue;
		std::istringstream values(line.substr(name.size()));
		std::string soft, hard;
		values >> soft >> hard;
		return {soft, hard};
	}
	return {};
}

struct InheritedLimit {
	const char* what;
	std::vector<std::string> prlimit;  // the caller's limits, as prlimit sets them
	const char* line;                  // in /proc/PID/limits
	std::string soft, hard;            // the helper's
	bool sanitized;                    // also in sanitizer builds, which have no memory limit
};

void PrintTo(const InheritedLimit& value, std::ostream* out)
{
	*out << value.what;
}

const std::string kMemory = std::to_string(wire::kAddressSpaceLimit);
const std::string kCpu = std::to_string(wire::kCpuSecondsLimit);
const std::string kCpuHard = std::to_string(wire::kCpuSecondsLimit + 1);

const InheritedLimit kInheritedLimits[] = {
	{"memory_as_set", {}, "Max address space", kMemory, kMemory, false},
	{"tighter_soft_memory", {"--as=300000000:"}, "Max address space", "300000000", kMemory, false},
	{"tighter_memory", {"--as=300000000"}, "Max address space", "300000000", "300000000", false},
	{"cpu_time_as_set", {}, "Max cpu time", kCpu, kCpuHard, true},
	{"tighter_soft_cpu_time", {"--cpu=10:"}, "Max cpu time", "10", kCpuHard, true},
	{"tighter_cpu_time", {"--cpu=20"}, "Max cpu time", "20", "20", true},
};

class InheritingHelper : public RunningHelper, public ::testing::WithParamInterface<InheritedLimit> {};

TEST_P(InheritingHelper, NeverRaisesALimit)
{
#ifdef VANTORA_SANITIZED
	if (!GetParam().sanitized)
		GTEST_SKIP() << "sanitizer builds limit no address space";
#endif
	std::vector<std::string> wrapper = {"prlimit"};
	wrapper.insert(wrapper.end(), GetParam().prlimit.begin(), GetParam().prlimit.end());
	wrapper.push_back("--");
	Reporting reporting(wrapper);
	ASSERT_NE(reporting.Helper(), 0) << "no confined helper: " << reporting.Reporter().Err();
	const auto [soft, hard] = LimitOf(reporting.Helper(), GetParam().line);
	EXPECT_EQ(soft, GetParam().soft);
	EXPECT_EQ(hard, GetParam().hard);
}

INSTANTIATE_TEST_SUITE_P(Limits, InheritingHelper, ::testing::ValuesIn(kInheritedLimits),
	[](const ::testing::TestParamInfo<InheritedLimit>& info) { return std::string(info.param.what); });

}  // namespace
