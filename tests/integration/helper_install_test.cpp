// Where the programs find their helper, and what they say when the installation is broken.
// Without /proc (a private mount namespace that hides it) the working directory decides
// nothing: a program planted where a relative path would lead is never started. A helper
// that is missing, cannot run or never says it is ready makes vantora-report say so once and
// exit with a status of its own, and the window program say so on standard error at start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hostile_support.h"
#include "install_support.h"
#include "media/IsolatedReader.h"
#include "media_support.h"
#include "process_support.h"

namespace {

using hostile_test::RunProgram;
using hostile_test::ToolOptions;
using hostile_test::ToolRun;
using install_test::CopiedInstall;
namespace fs = std::filesystem;

// --- without /proc ------------------------------------------------------------------------

class WithoutProc : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (std::system((Unshare() + " true >/dev/null 2>&1").c_str()) != 0)
			GTEST_SKIP() << "this machine gives the test no mount namespace of its own";
	}

	static std::string Unshare() { return getuid() == 0 ? "unshare --mount" : "unshare --mount --map-root-user"; }

	// `program` and its arguments in `directory`, with /proc hidden under an empty tmpfs.
	static ToolRun Run(const std::vector<std::string>& program, const fs::path& directory)
	{
		std::vector<std::string> command = {"sh", "-c",
			Unshare() + " sh -c 'mount -t tmpfs tmpfs /proc && exec \"$@\"' sh \"$@\"", "sh"};
		command.insert(command.end(), program.begin(), program.end());
		ToolOptions options;
		options.directory = directory;
		// The leak checker needs /proc.
		options.environment = {hostile_test::AsanOptionsWith("detect_leaks=0")};
		options.limit = std::chrono::seconds(30);
		return RunProgram(command, options);
	}
};

// What a helper found by a relative path would have run: it leaves a mark.
void PlantHelper(const CopiedInstall& tree)
{
	tree.WriteHelper("#!/bin/sh\ntouch '" + (tree.Root() / "planted-helper-ran").string() + "'\n");
}

bool PlantedHelperRan(const CopiedInstall& tree)
{
	return fs::exists(tree.Root() / "planted-helper-ran");
}

// Started by its absolute path from a directory below which a helper is planted: the
// program still finds its own helper, by the name it was started by.
TEST_F(WithoutProc, APlantedHelperBesideTheWorkingDirectoryIsNotStarted)
{
	const CopiedInstall planted(VANTORA_REPORT_TOOL);
	PlantHelper(planted);
	const ToolRun run = Run({VANTORA_REPORT_TOOL, media_test::Fixture("wav-s16-stereo-44100.wav")},
		planted.Root() / "bin");
	ASSERT_FALSE(run.timedOut);
	EXPECT_FALSE(PlantedHelperRan(planted)) << run.err;
	// The helper started; the file itself cannot be opened without /proc.
	EXPECT_EQ(run.exitCode, 1) << run.err;
	EXPECT_EQ(run.err.find("parser"), std::string::npos) << run.err;
}

// Started by a relative name: nothing is looked up from there, and the program names the
// absolute path it tried instead.
TEST_F(WithoutProc, StartedByARelativeNameItTriesOnlyTheInstalledHelper)
{
	if (fs::exists(VANTORA_INSTALLED_HELPER))
		GTEST_SKIP() << VANTORA_INSTALLED_HELPER << " is installed here";
	const CopiedInstall tree(VANTORA_REPORT_TOOL);
	PlantHelper(tree);
	const ToolRun run = Run({"./vantora-report", media_test::Fixture("wav-s16-stereo-44100.wav")},
		tree.Root() / "bin");
	ASSERT_FALSE(run.timedOut);
	EXPECT_FALSE(PlantedHelperRan(tree)) << run.err;
	EXPECT_NE(run.err.find(std::string("cannot start the parser ") + VANTORA_INSTALLED_HELPER
				  + " (No such file or directory)"),
		std::string::npos)
		<< run.err;
}

// --- a broken installation -----------------------------------------------------------------

struct BrokenHelper {
	const char* what;
	std::function<void(const CopiedInstall&)> make;
	std::string reason;  // after "installation fault: ", PATH for the path of the program
	bool opener = false;  // the program at fault: the opener, or the helper
};

void PrintTo(const BrokenHelper& value, std::ostream* out)
{
	*out << value.what;
}

// The opener broken, beside a whole helper.
std::function<void(const CopiedInstall&)> BrokenOpener(std::function<void(const CopiedInstall&)> make)
{
	return [make](const CopiedInstall& tree) {
		tree.PutHelper(VANTORA_PROBE_HELPER);
		make(tree);
	};
}

const BrokenHelper kBrokenHelpers[] = {
	{"copied_without_its_helper", [](const CopiedInstall&) {},
		"cannot start the parser PATH (No such file or directory)"},
	{"not_executable", [](const CopiedInstall& tree) { tree.PutHelper(VANTORA_PROBE_HELPER, fs::perms(0644)); },
		"cannot start the parser PATH (Permission denied)"},
	{"replaced_by_a_script", [](const CopiedInstall& tree) { tree.WriteHelper("#!/bin/sh\n: no parser\n"); },
		"the parser PATH exited with status 0 before it was ready"},
	{"never_ready",
		[](const CopiedInstall& tree) { tree.PutHelper(std::string(VANTORA_TEST_HELPERS) + "/misbehaving-helper-silent"); },
		"the parser PATH did not say it was ready within " + std::to_string(kReadyDeadline.count() / 1000) + " s"},
	{"without_its_opener", BrokenOpener([](const CopiedInstall& tree) { fs::remove(tree.Opener()); }),
		"cannot start the opener PATH (No such file or directory)", true},
	{"opener_replaced_by_a_script",
		BrokenOpener([](const CopiedInstall& tree) {
			std::ofstream(tree.Opener(), std::ios::trunc) << "#!/bin/sh\n: no opener\n";
		}),
		"the opener PATH did not answer as an opener", true},
};

std::string FaultOf(const BrokenHelper& broken, const CopiedInstall& tree)
{
	std::string reason = "installation fault: " + broken.reason;
	return reason.replace(reason.find("PATH"), 4, (broken.opener ? tree.Opener() : tree.Helper()).string());
}

class BrokenInstall : public ::testing::TestWithParam<BrokenHelper> {};

constexpr auto kMargin = std::chrono::seconds(3);

TEST_P(BrokenInstall, TheReporterSaysSoOnceAndExitsWithItsOwnStatus)
{
	const CopiedInstall tree(VANTORA_REPORT_TOOL);
	GetParam().make(tree);
	const std::string file = media_test::Fixture("wav-s16-stereo-44100.wav");
	const auto started = std::chrono::steady_clock::now();
	const ToolRun run = RunProgram({tree.Program().string(), file, file});
	EXPECT_LT(std::chrono::steady_clock::now() - started, kReadyDeadline + kMargin);
	EXPECT_EQ(run.exitCode, 3);
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, "vantora-report: " + FaultOf(GetParam(), tree) + "\n");
}

TEST_P(BrokenInstall, TheWindowProgramSaysSoAtStart)
{
	const CopiedInstall tree(VANTORA_PROGRAM);
	GetParam().make(tree);
	process_test::Started program({tree.Program().string()}, {"QT_QPA_PLATFORM=offscreen"});
	const std::string expected = "vantora: " + FaultOf(GetParam(), tree) + "\n";
	const auto until = std::chrono::steady_clock::now() + kReadyDeadline + kMargin;
	while (program.Err().find(expected) == std::string::npos && std::chrono::steady_clock::now() < until)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_NE(program.Err().find(expected), std::string::npos) << program.Err();
	// It goes on: the windows stay up, and say the same for each drop.
	EXPECT_FALSE(program.Wait(std::chrono::milliseconds(0)));
}

INSTANTIATE_TEST_SUITE_P(Programs, BrokenInstall, ::testing::ValuesIn(kBrokenHelpers),
	[](const ::testing::TestParamInfo<BrokenHelper>& info) { return std::string(info.param.what); });

// The same programs with the real helper beside them: nothing to say.
TEST(WholeInstallation, SaysNothing)
{
	const CopiedInstall tree(VANTORA_REPORT_TOOL);
	tree.PutHelper(VANTORA_PROBE_HELPER);
	const ToolRun run = RunProgram({tree.Program().string(), media_test::Fixture("wav-s16-stereo-44100.wav")});
	EXPECT_EQ(run.exitCode, 0) << run.err;
	EXPECT_EQ(run.err, "");
}

}  // namespace
