// vantora-report as a user runs it: exit codes, the per-file headers, --help and "--", and
// each kind of input in each form of output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hostile_support.h"
#include "report/FileReport.h"

namespace {

namespace fs = std::filesystem;

// Runs the built tool in a child process and checks its exit status and both captured outputs
// against literal text, against ReportFile called in the test's own process, or, for the JSON
// forms, against a table of expected entries and the tool's own text run. Each test gets a fresh
// directory. Write and MakeWav fill it, and RunTool makes it the tool's working directory, so
// inputs must be there first and can be named by relative paths. Tests that need real media skip
// when MakeWav returns an empty path.
struct ToolRun {
	// Stays -1 when the child could not be started or was ended by a signal. An exit status is 0
	// to 255, so a crash matches no expected value.
	int exitCode = -1;
	std::string out;
	std::string err;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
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
		// mkdtemp writes the chosen name over the X characters, so this has to be a writable array
		// and not a pointer to a literal.
		char pattern[] = "/tmp/vantora-tool-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
	}
	void TearDown() override
	{
		// TearDown runs even when SetUp skipped or mkdtemp failed, and fDir is still empty then.
		if (!fDir.empty())
			fs::remove_all(fDir);
	}

	fs::path Write(const std::string& name, const std::string& content)
	{
		const fs::path path = fDir / name;
		// The temporary stream is closed at the end of this statement, so the content is on disk
		// before the tool is started.
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

	// LeakSanitizer's note when a thread was ending just as it stopped them all to look for
	// leaks at exit: no finding (a leak still fails the run), but not the tool's words either.
	static std::string WithoutSanitizerChatter(const std::string& err)
	{
		std::string kept;
		size_t at = 0;
		while (at < err.size()) {
			size_t end = err.find('\n', at);
			// A line keeps its newline, and a last line without one runs to the end of the text:
			// "a\nb" is taken as "a\n" and "b". What is kept is therefore unchanged byte for byte.
			end = end == std::string::npos ? err.size() : end + 1;
			const std::string_view line(err.data() + at, end - at);
			// Both conditions must hold, so other lines that begin with "==" stay in the text and
			// still fail a test that expects no errors.
			if (!(line.starts_with("==") && line.find("Unable to get registers from thread") != std::string_view::npos))
				kept.append(line);
			at = end;
		}
		return kept;
	}

	// Runs the tool in the test's directory with `args`, capturing both outputs.
	ToolRun RunTool(const std::vector<std::string>& args)
	{
		// Files take any amount of output while the parent only waits. With pipes, a full one
		// would block the tool until somebody read it.
		const fs::path outPath = fDir / ".out", errPath = fDir / ".err";
		const pid_t pid = fork();
		if (pid == 0) {
			// O_TRUNC clears what an earlier run in the same test left, since several tests call
			// RunTool in a loop.
			const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			// _exit skips the exit handlers and stdio buffers copied from the test process. The
			// 127, used for a failed execv too, differs from the 0, 1 and 2 the tests expect.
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
		// The check of pid comes first because a failed fork gives -1, and waitpid would take that
		// as any child.
		if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
			run.exitCode = WEXITSTATUS(status);
		run.out = ReadAll(outPath);
		run.err = WithoutSanitizerChatter(ReadAll(errPath));
		return run;
	}

	// A short WAV file made by the ffmpeg tool, or an empty path when it could not be made.
	fs::path MakeWav(const std::string& name)
	{
		const fs::path wav = fDir / name;
		// The path stands in single quotes for the shell, so a name passed to MakeWav must not
		// contain one.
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
	// The file named first does not exist, so exit status 0 and an empty standard error show that
	// help wins over the files.
	for (const char* option : {"--help", "-h"}) {
		const ToolRun run = RunTool({"missing.wav", option});
		EXPECT_EQ(run.exitCode, 0) << option;
		// rfind with position 0 can match only at the very start, which makes this a test for a
		// prefix.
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
	// A single file gets no "==>" header. The report goes to standard output, while the message
	// naming the file goes to standard error.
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
	// The tool was given a relative path and ReportFile the full one, so the report must not
	// depend on how the file was named.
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
	// One file that is not media is enough for status 1, even though the other was reported in
	// full.
	EXPECT_EQ(run.exitCode, 1);
}

TEST_F(ReportTool, UsageErrorsSayWhich)
{
	// 0 and 257 lie just outside the accepted range of 1 to 256. In the last case "2" is taken as
	// the value of -j, which leaves no file.
	const struct {
		std::vector<std::string> args;
		const char* said;
	} kCases[] = {
		{{"-j", "0", "a.wav"}, "-j needs a number of jobs from 1 to 256"},
		{{"-j", "many", "a.wav"}, "-j needs a number of jobs from 1 to 256"},
		{{"--jobs=257", "a.wav"}, "-j needs a number of jobs from 1 to 256"},
		{{"a.wav", "-j"}, "-j needs a number of jobs from 1 to 256"},
		{{"--files-from"}, "--files-from needs a list"},
		{{"--json", "--bogus", "a.wav"}, "unknown option '--bogus'"},
		{{"--json", "-j", "2"}, "no file given"},
	};
	for (const auto& c : kCases) {
		const ToolRun run = RunTool(c.args);
		EXPECT_EQ(run.exitCode, 2) << c.said;
		EXPECT_EQ(run.out, "");
		EXPECT_EQ(run.err.rfind(std::string("vantora-report: ") + c.said, 0), 0u) << run.err;
		EXPECT_NE(run.err.find("Usage: vantora-report"), std::string::npos);
	}
	const ToolRun version = RunTool({"--version"});
	EXPECT_EQ(version.exitCode, 0);
	EXPECT_EQ(version.out.rfind("vantora-report (Vantora.C) ", 0), 0u) << version.out;
}

// Each kind of input, as text and as data, with the options around it: the same files in
// the same order, the same lines on standard error, the same exit status.
TEST_F(ReportTool, EachInputIsTheSameInEveryForm)
{
	const fs::path wav = MakeWav("tone.wav");
	if (wav.empty())
		GTEST_SKIP() << "the ffmpeg tool could not make a WAV file";
	Write("notes.txt", "just some words\n");
	fs::create_directories(fDir / "folder/inner");
	fs::copy_file(wav, fDir / "folder/inner/tone.wav");
	fs::copy_file(fDir / "notes.txt", fDir / "folder/notes.txt");
	fs::create_directories(fDir / "empty");
	Write("list.txt", "tone.wav\nnotes.txt\n");
	const fs::path playlist = hostile_test::Hostile("lists/playlist.m3u");

	struct Reported {
		std::string path;
		const char* reason;  // null: a media file
	};
	// The files are compared by index, so their order here is part of what is expected. An empty
	// folder yields no entries and still exits with 0.
	const struct {
		const char* what;
		std::vector<std::string> args;
		std::vector<Reported> files;
		int exitCode;
	} kCases[] = {
		{"a media file", {"tone.wav"}, {{"tone.wav", nullptr}}, 0},
		{"a non-media file", {"notes.txt"}, {{"notes.txt", "Wrong medium type"}}, 1},
		{"a missing file", {"gone.wav"}, {{"gone.wav", "No such file or directory"}}, 1},
		{"a folder named directly", {"folder"},
			{{"folder/inner/tone.wav", nullptr}, {"folder/notes.txt", "Wrong medium type"}}, 1},
		{"an empty folder", {"empty"}, {}, 0},
		{"a list", {"--files-from", "list.txt"}, {{"tone.wav", nullptr}, {"notes.txt", "Wrong medium type"}}, 1},
		{"a hostile playlist", {playlist.string()}, {{playlist.string(), "Operation not permitted"}}, 1},
	};
	// With three jobs the entries must still come in input order, whichever file is finished
	// first.
	const std::vector<std::vector<std::string>> kOptions = {{}, {"-j", "3"}, {"-L", "--jobs=1"}};
	for (const auto& c : kCases) {
		// The plain text run supplies the standard error that each JSON run must repeat exactly.
		const ToolRun text = RunTool(c.args);
		EXPECT_EQ(text.exitCode, c.exitCode) << c.what << ": " << text.err;
		for (const auto& options : kOptions) {
			for (const char* form : {"--json", "--json-lines"}) {
				std::vector<std::string> args = options;
				args.push_back(form);
				args.insert(args.end(), c.args.begin(), c.args.end());
				const ToolRun run = RunTool(args);
				EXPECT_EQ(run.exitCode, c.exitCode) << c.what << " " << form;
				EXPECT_EQ(run.err, text.err) << c.what << " " << form;
				nlohmann::json entries = nlohmann::json::array();
				// The std::string makes this a comparison of text; two char pointers would be
				// compared by address.
				if (form == std::string("--json")) {
					const auto document = nlohmann::json::parse(run.out);
					EXPECT_EQ(document.at("program"), "vantora-report");
					entries = document.at("files");
				} else {
					// Each line must parse as a document of its own. Empty output gives no
					// entries, as the empty folder needs.
					std::istringstream lines(run.out);
					for (std::string line; std::getline(lines, line);)
						entries.push_back(nlohmann::json::parse(line));
				}
				// This has to stop the test on a mismatch, because the loop below indexes entries
				// by the expected count.
				ASSERT_EQ(entries.size(), c.files.size()) << c.what << " " << form;
				for (size_t i = 0; i < c.files.size(); ++i) {
					EXPECT_EQ(entries[i].at("path"), c.files[i].path) << c.what;
					EXPECT_EQ(entries[i].at("media_file"), c.files[i].reason == nullptr) << c.what;
					if (c.files[i].reason != nullptr) {
						// A missing reason reads as an empty string and fails the comparison
						// instead of throwing.
						EXPECT_EQ(entries[i].value("reason", ""), c.files[i].reason) << c.what;
					}
				}
			}
		}
	}
}

}  // namespace
