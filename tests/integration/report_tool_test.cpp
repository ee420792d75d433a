// vantora-report as a user runs it: exit codes, the per-file headers, --help and "--".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/FileReport.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
	int exitCode = -1;
	std::string out;
	std::string err;
};

std::string ReadAll(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

class ReportTool : public ::testing::Test {
protected:
	void SetUp() override
	{
#ifndef VANTORA_REPORT_TOOL
		GTEST_SKIP() << "vantora-report is not built";
#else
		fTool = VANTORA_REPORT_TOOL;
#endif
		char pattern[] = "/tmp/vantora-tool-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
	}
	void TearDown() override
	{
		if (!fDir.empty())
			fs::remove_all(fDir);
	}

	fs::path Write(const std::string& name, const std::string& content)
	{
		const fs::path path = fDir / name;
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

	// Runs the tool in the test's directory with `args`, capturing both outputs.
	ToolRun RunTool(const std::vector<std::string>& args)
	{
		const fs::path outPath = fDir / ".out", errPath = fDir / ".err";
		const pid_t pid = fork();
		if (pid == 0) {
			const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			if (out < 0 || err < 0 || chdir(fDir.c_str()) != 0 || dup2(out, 1) < 0
				|| dup2(err, 2) < 0)
				_exit(127);
			std::vector<char*> argv{const_cast<char*>(fTool.c_str())};
			for (const auto& arg : args)
				argv.push_back(const_cast<char*>(arg.c_str()));
			argv.push_back(nullptr);
			execv(fTool.c_str(), argv.data());
			_exit(127);
		}
		ToolRun run;
		int status = 0;
		if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
			run.exitCode = WEXITSTATUS(status);
		run.out = ReadAll(outPath);
		run.err = ReadAll(errPath);
		return run;
	}

	// A short WAV file made by the ffmpeg tool, or an empty path when it could not be made.
	fs::path MakeWav(const std::string& name)
	{
		const fs::path wav = fDir / name;
		const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 "
								 "-ac 2 -c:a pcm_s16le '" + wav.string() + "' 2>/dev/null";
		return std::system(make.c_str()) == 0 ? wav : fs::path();
	}

	std::string fTool;
	fs::path fDir;
};

TEST_F(ReportTool, NoFileIsAUsageError)
{
	const ToolRun run = RunTool({});
	EXPECT_EQ(run.exitCode, 2);
	EXPECT_EQ(run.out, "");
	EXPECT_NE(run.err.find("Usage: vantora-report"), std::string::npos) << run.err;
}

TEST_F(ReportTool, UnknownOptionIsAUsageError)
{
	const ToolRun run = RunTool({"--verbose", "a.wav"});
	EXPECT_EQ(run.exitCode, 2);
	EXPECT_EQ(run.out, "");
	EXPECT_NE(run.err.find("--verbose"), std::string::npos) << run.err;
}

TEST_F(ReportTool, HelpGoesToStandardOutput)
{
	for (const char* option : {"--help", "-h"}) {
		const ToolRun run = RunTool({"missing.wav", option});
		EXPECT_EQ(run.exitCode, 0) << option;
		EXPECT_EQ(run.out.rfind("Usage: vantora-report", 0), 0u) << run.out;
		EXPECT_NE(run.out.find("Exit status"), std::string::npos);
		EXPECT_EQ(run.err, "");
	}
}

TEST_F(ReportTool, FileThatIsNotMediaExitsOne)
{
	Write("notes.txt", "just some words\n");
	const ToolRun run = RunTool({"notes.txt"});
	EXPECT_EQ(run.exitCode, 1);
	EXPECT_EQ(run.out, "Not a valid media file\n");
	EXPECT_NE(run.err.find("notes.txt"), std::string::npos) << run.err;
}

TEST_F(ReportTool, MissingFileExitsOne)
{
	const ToolRun run = RunTool({"no-such-file.wav"});
	EXPECT_EQ(run.exitCode, 1);
	EXPECT_EQ(run.out, "Not a valid media file\n");
}

TEST_F(ReportTool, DoubleDashEndsOptions)
{
	Write("--help", "not media\n");
	Write("-x", "not media either\n");
	const ToolRun run = RunTool({"--", "--help", "-x"});
	EXPECT_EQ(run.exitCode, 1);
	EXPECT_EQ(run.out,
		"==> --help <==\nNot a valid media file\n\n==> -x <==\nNot a valid media file\n\n");
}

TEST_F(ReportTool, MediaFileIsReportedAsTheViewShowsItAndExitsZero)
{
	const fs::path wav = MakeWav("tone.wav");
	if (wav.empty())
		GTEST_SKIP() << "the ffmpeg tool could not make a WAV file";
	const ToolRun run = RunTool({"tone.wav"});
	EXPECT_EQ(run.exitCode, 0);
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.out.rfind("BMediaFile info :\nNo copyright info\n1 track(s)\n", 0), 0u)
		<< run.out;
	EXPECT_NE(run.out.find("\nBMediaTrack #0 info :\n"), std::string::npos);
	EXPECT_EQ(run.out, ReportFile(wav.string()));
}

TEST_F(ReportTool, EachOfSeveralReportsHasAHeaderAndAnEmptyLine)
{
	const fs::path text = Write("a.txt", "words\n");
	const fs::path wav = MakeWav("tone.wav");
	if (wav.empty())
		GTEST_SKIP() << "the ffmpeg tool could not make a WAV file";

	const ToolRun run = RunTool({wav.string(), "a.txt"});
	// What the info view shows for each file, byte for byte.
	EXPECT_EQ(run.out, "==> " + wav.string() + " <==\n" + ReportFile(wav.string()) + "\n"
		+ "==> a.txt <==\n" + ReportFile(text.string()) + "\n");
	EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
