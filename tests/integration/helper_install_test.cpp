// Where the programs find their helper, and what they say when the installation is broken.
// Without /proc (a private mount namespace that hides it) the working directory decides
// nothing: a program planted where a relative path would lead is never started.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostile_support.h"
#include "install_support.h"
#include "media_support.h"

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

}  // namespace
