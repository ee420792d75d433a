// vantora-report with many reports at once: the bytes are those of one at a time whatever
// the number of workers; a file that crashes, hangs or fails its helper spoils only its own
// entry; a signal ends every helper and exits 128 + its number; memory and descriptors stay
// bounded however many names; the progress line shows on a terminal only. Stand-in helpers
// run from an install tree of the tool's own (bin/, libexec/), where it finds its helper.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile_support.h"

namespace {

using namespace hostile_test;
using Clock = std::chrono::steady_clock;

// The reader's own deadline for an answer.
constexpr auto kAnswerDeadline = std::chrono::seconds(6);

// In a forked child: becomes `program` with `args`, or ends with 127.
[[noreturn]] void ExecProgram(const std::string& program, const std::vector<std::string>& args)
{
	std::vector<char*> argv = {const_cast<char*>(program.c_str())};
	for (const auto& arg : args)
		argv.push_back(const_cast<char*>(arg.c_str()));
	argv.push_back(nullptr);
	execv(argv[0], argv.data());
	_exit(127);
}

std::vector<fs::path> MediaFixtures()
{
	std::vector<fs::path> files;
	for (const auto& entry : fs::directory_iterator(VANTORA_FIXTURE_DIR)) {
		if (entry.is_regular_file())
			files.push_back(entry.path());
	}
	std::sort(files.begin(), files.end());
	return files;
}

// The processes running `program`, by /proc/PID/exe.
std::vector<pid_t> Running(const fs::path& program)
{
	std::vector<pid_t> found;
	std::error_code error;
	for (const auto& entry : fs::directory_iterator("/proc", error)) {
		const std::string name = entry.path().filename();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::error_code unreadable;
		if (fs::read_symlink(entry.path() / "exe", unreadable) == program)
			found.push_back(std::stoi(name));
	}
	return found;
}

// The reporter copied into a tree of its own, beside the helper it is to start and the
// opener of the build tree.
class InstallTree {
public:
	InstallTree(const fs::path& root, const fs::path& helper) : fRoot(root)
	{
		fs::create_directories(root / "bin");
		fs::copy_file(VANTORA_REPORT_TOOL, Tool());
		fs::create_directories(Helper().parent_path());
		fs::copy_file(helper, Helper());
		fs::copy_file(VANTORA_OPENER, Helper().parent_path() / "vantora-opener");
	}
	fs::path Tool() const { return fRoot / "bin/vantora-report"; }
	fs::path Helper() const { return (fRoot / "bin" / VANTORA_HELPER_FROM_BIN).lexically_normal(); }

	ToolRun Run(const std::vector<std::string>& args, const fs::path& directory) const
	{
		std::vector<std::string> program = {Tool().string()};
		program.insert(program.end(), args.begin(), args.end());
		ToolOptions options;
		options.directory = directory;
		return RunProgram(program, options);
	}

private:
	fs::path fRoot;
};

class ReportBatch : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/vantora-batch-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
	}
	void TearDown() override { fs::remove_all(fDir); }

	fs::path Write(const std::string& name, const std::string& content)
	{
		const fs::path path = fDir / name;
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

	fs::path fDir;
};

// The output of `args` with -j 1 and with -j `jobs`. A report's counting has a wall-clock
// budget, so that on a loaded machine two readings of a file may differ: a pair that differs
// is run again, and the workers are to blame only when it differs every time.
std::pair<ToolRun, ToolRun> OneAndMany(std::vector<std::string> args, const char* jobs)
{
	args.insert(args.begin(), {"-j", "1"});
	std::pair<ToolRun, ToolRun> runs;
	for (int attempt = 0; attempt < 3; ++attempt) {
		args[1] = "1";
		runs.first = RunReportTool(args);
		args[1] = jobs;
		runs.second = RunReportTool(args);
		if (runs.first.out == runs.second.out && runs.first.err == runs.second.err)
			break;
	}
	return runs;
}

TEST_F(ReportBatch, SameBytesWhateverTheNumberOfWorkers)
{
	std::vector<std::string> named;
	for (const auto& file : MediaFixtures()) {
		named.push_back(file.string());
		// A library of the same files, three folders deep.
		const fs::path copy = fDir / "library" / std::to_string(named.size() % 3) / "disc" / file.filename();
		fs::create_directories(copy.parent_path());
		fs::copy_file(file, copy);
	}
	ASSERT_GT(named.size(), 40u);
	const std::vector<std::vector<std::string>> inputs = {named, {(fDir / "library").string()}};
	for (const auto& input : inputs) {
		for (const std::vector<std::string>& form : {std::vector<std::string>{}, {"--json"}, {"--json-lines"}}) {
			for (const char* jobs : {"2", "8"}) {
				std::vector<std::string> args = form;
				args.insert(args.end(), input.begin(), input.end());
				const auto [one, many] = OneAndMany(args, jobs);
				ASSERT_FALSE(one.timedOut || many.timedOut);
				EXPECT_EQ(one.exitCode, 1) << "the fixtures hold files that are not media";
				EXPECT_GT(one.out.size(), 10000u);
				const std::string what = std::string("-j ") + jobs + " " + (form.empty() ? "text" : form[0]);
				EXPECT_EQ(many.out, one.out) << what;
				EXPECT_EQ(many.err, one.err) << what;
				EXPECT_EQ(many.exitCode, one.exitCode) << what;
			}
		}
	}
}

// Each way a helper can fail, on one file among others: that file's entry says how, every
// other file is reported, one worker or four, and no helper is left when the run ends.
TEST_F(ReportBatch, FailingHelperSpoilsOnlyItsOwnEntry)
{
	const InstallTree tree(fDir / "tree", fs::path(VANTORA_TEST_HELPERS) / "misbehaving-helper-by-name");
	const struct {
		const char* file;
		const char* failure;  // empty: reported
	} kFiles[] = {
		{"a0.wav", ""},
		{"crash-1.wav", ": parser crashed (signal 11)"},
		{"a1.wav", ""},
		{"exit-1.wav", ": parser stopped without answering (exit status 3)"},
		{"a2.wav", ""},
		{"garbage-1.wav", ": malformed answer from the parser"},
		{"a3.wav", ""},
		{"memory-1.wav", ": parser ran out of memory (limit 512 MB)"},
		{"a4.wav", ""},
		{"hang-1.wav", ": timed out"},
		{"a5.wav", ""},
	};
	std::vector<std::string> files;
	std::string expectedErr;
	for (const auto& file : kFiles) {
		Write(file.file, "anything\n");
		files.push_back(file.file);
		if (*file.failure != '\0')
			expectedErr += std::string("vantora-report: ") + file.file + ": not a valid media file" + file.failure + "\n";
	}

	std::vector<std::string> args = {"-j", "4"};
	args.insert(args.end(), files.begin(), files.end());
	const ToolRun run = tree.Run(args, fDir);
	EXPECT_EQ(run.exitCode, 1);
	EXPECT_EQ(run.err, expectedErr);
	for (const auto& file : kFiles) {
		const std::string header = std::string("==> ") + file.file + " <==\n";
		const std::string shown = *file.failure == '\0' ? "BMediaFile info :\n" : "Not a valid media file\n";
		EXPECT_NE(run.out.find(header + shown), std::string::npos) << file.file;
	}
	EXPECT_TRUE(Running(tree.Helper()).empty()) << "a helper outlived the run";

	// Without the file that waits for the deadline: one worker gives the same bytes.
	args.erase(std::find(args.begin(), args.end(), "hang-1.wav"));
	const ToolRun four = tree.Run(args, fDir);
	args[1] = "1";
	const ToolRun one = tree.Run(args, fDir);
	EXPECT_EQ(four.out, one.out);
	EXPECT_EQ(four.err, one.err);
	EXPECT_TRUE(Running(tree.Helper()).empty()) << "a helper outlived the run";
}

// A signal cuts every report under way short, long before any deadline, ends every helper,
// busy or idle, and exits 128 + the signal.
TEST_F(ReportBatch, SignalEndsEveryHelperAndExitsWithIt)
{
	const fs::path realHelper = fs::path(VANTORA_REPORT_TOOL).parent_path() / VANTORA_HELPER_FROM_BIN;
	const InstallTree hanging(fDir / "hanging", fs::path(VANTORA_TEST_HELPERS) / "misbehaving-helper-by-name");
	const InstallTree real(fDir / "real", realHelper.lexically_normal());
	std::vector<std::string> hangs = {"-j", "4"};
	for (int i = 0; i < 8; ++i)
		hangs.push_back(Write("hang-" + std::to_string(i) + ".wav", "anything\n").string());
	std::vector<std::string> fixtures = {"-j", "4", "--json-lines"};
	for (int round = 0; round < 200; ++round) {
		for (const auto& file : MediaFixtures())
			fixtures.push_back(file.string());
	}

	const struct {
		int signal;
		const InstallTree* tree;
		const std::vector<std::string>* args;
	} kCases[] = {
		{SIGINT, &hanging, &hangs},
		{SIGTERM, &hanging, &hangs},
		{SIGHUP, &hanging, &hangs},
		{SIGINT, &real, &fixtures},
	};
	for (const auto& c : kCases) {
		const std::string tool = c.tree->Tool().string();
		const pid_t pid = fork();
		if (pid == 0) {
			const int null = open("/dev/null", O_RDWR);
			dup2(null, 1);
			dup2(null, 2);
			ExecProgram(tool, *c.args);
		}
		ASSERT_GT(pid, 0);
		// Its four helpers, started before the first file; then a moment for the requests.
		const auto started = Clock::now();
		while (Running(c.tree->Helper()).size() < 4 && Clock::now() - started < std::chrono::seconds(20))
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		const auto sent = Clock::now();
		kill(pid, c.signal);
		int status = 0;
		pid_t ended = 0;
		while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - sent < 2 * kAnswerDeadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		const auto took = Clock::now() - sent;
		if (ended == 0) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
		}
		ASSERT_TRUE(WIFEXITED(status)) << strsignal(c.signal) << " did not end the run by itself";
		EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal) << strsignal(c.signal);
		EXPECT_LT(took, kAnswerDeadline) << strsignal(c.signal) << " waited for the reports' deadline";
		EXPECT_TRUE(Running(c.tree->Helper()).empty()) << "a helper outlived " << strsignal(c.signal);
	}
}

// A reader that stops reading ends the run as it always did, by SIGPIPE, and no helper,
// busy or kept, stays behind.
TEST_F(ReportBatch, ClosedPipeEndsTheRunAndLeavesNoHelper)
{
	const fs::path realHelper = fs::path(VANTORA_REPORT_TOOL).parent_path() / VANTORA_HELPER_FROM_BIN;
	const InstallTree tree(fDir / "tree", realHelper.lexically_normal());
	const std::string tool = tree.Tool().string();
	std::vector<std::string> args = {"-j", "4", "--json-lines"};
	for (int round = 0; round < 50; ++round) {
		for (const auto& file : MediaFixtures())
			args.push_back(file.string());
	}
	int pipeEnds[2];
	ASSERT_EQ(pipe(pipeEnds), 0);
	const pid_t pid = fork();
	if (pid == 0) {
		const int null = open("/dev/null", O_RDWR);
		dup2(pipeEnds[1], 1);
		dup2(null, 2);
		close(pipeEnds[0]);
		ExecProgram(tool, args);
	}
	close(pipeEnds[1]);
	char line[256];
	ASSERT_GT(read(pipeEnds[0], line, sizeof(line)), 0) << "nothing was written";
	close(pipeEnds[0]);
	int status = 0;
	waitpid(pid, &status, 0);
	ASSERT_TRUE(WIFSIGNALED(status)) << "exited " << WEXITSTATUS(status);
	EXPECT_EQ(WTERMSIG(status), SIGPIPE);
	EXPECT_TRUE(Running(tree.Helper()).empty()) << "a helper outlived the run";
}

// The peaks of one run: the reporter's resident memory, its helpers' together, and its
// descriptors, sampled as it runs.
struct Peaks {
	long reporterKilobytes = 0;
	long helpersKilobytes = 0;
	size_t descriptors = 0;
	int exitCode = -1;
};

long StatusField(const fs::path& status, const std::string& field)
{
	std::ifstream in(status);
	std::string line;
	while (std::getline(in, line)) {
		if (line.rfind(field + ":", 0) == 0)
			return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
	}
	return 0;
}

Peaks RunSampled(const std::vector<std::string>& args)
{
	Peaks peaks;
	const pid_t pid = fork();
	if (pid == 0) {
		const int null = open("/dev/null", O_RDWR);
		dup2(null, 1);
		dup2(null, 2);
		ExecProgram(VANTORA_REPORT_TOOL, args);
	}
	const fs::path proc = "/proc/" + std::to_string(pid);
	int status = 0;
	while (waitpid(pid, &status, WNOHANG) == 0) {
		// VmHWM only grows: its last reading before the end is the peak, near enough.
		peaks.reporterKilobytes = std::max(peaks.reporterKilobytes, StatusField(proc / "status", "VmHWM"));
		std::error_code error;
		size_t descriptors = 0;
		for (auto it = fs::directory_iterator(proc / "fd", error); !error && it != fs::directory_iterator();
			 it.increment(error))
			++descriptors;
		peaks.descriptors = std::max(peaks.descriptors, descriptors);
		long helpers = 0;
		for (const auto& task : fs::directory_iterator(proc / "task", error)) {
			std::ifstream children(task.path() / "children");
			for (pid_t child = 0; children >> child;)
				helpers += StatusField("/proc/" + std::to_string(child) + "/status", "VmRSS");
		}
		peaks.helpersKilobytes = std::max(peaks.helpersKilobytes, helpers);
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	if (WIFEXITED(status))
		peaks.exitCode = WEXITSTATUS(status);
	return peaks;
}

// However many names, at most so many reports are under way or waiting: ten times the names
// take no more memory or descriptors than one time.
TEST_F(ReportBatch, MemoryAndDescriptorsStayBoundedWhateverTheNumberOfNames)
{
#ifdef VANTORA_SANITIZED
	// AddressSanitizer holds freed memory back for a while; its runs are ten times shorter.
	const size_t kFew = 200;
#else
	const size_t kFew = 2000;
#endif
	const fs::path fixtures = VANTORA_FIXTURE_DIR;
	const std::vector<fs::path> tiny = {fixtures / "wav-u8-mono-11025.wav", fixtures / "voc-u8-8000.voc",
		fixtures / "amr-nb-50-frames.amr", fixtures / "notes.txt"};
	Peaks measured[2];
	for (const size_t scale : {0, 1}) {
		const fs::path list = fDir / ("names-" + std::to_string(scale));
		{
			std::ofstream out(list);
			for (size_t i = 0; i < kFew * (scale == 0 ? 1 : 10); ++i)
				out << tiny[i % tiny.size()].string() << '\n';
		}
		measured[scale] = RunSampled({"--json", "-j", "4", "--files-from", list.string()});
		EXPECT_EQ(measured[scale].exitCode, 1) << "notes.txt is not a media file";
	}
	const Peaks& few = measured[0];
	const Peaks& many = measured[1];
	// A few more at a moment may be helpers being reaped in the background on a busy machine;
	// a descriptor kept per file would be thousands.
	EXPECT_LE(many.descriptors, few.descriptors + 8)
		<< many.descriptors << " against " << few.descriptors << " for " << kFew << " names";
	EXPECT_GT(few.descriptors, 0u);
#ifndef VANTORA_SANITIZED
	// The whole run, reporter and helpers; and the reporter alone, whose heap settles within
	// a few hundred kB while a leak of 64 bytes a name would add more than a megabyte.
	const long fewTotal = few.reporterKilobytes + few.helpersKilobytes;
	EXPECT_LE(many.reporterKilobytes + many.helpersKilobytes, fewTotal * 11 / 10)
		<< many.reporterKilobytes + many.helpersKilobytes << " kB against " << fewTotal << " kB for " << kFew
		<< " names";
	EXPECT_LE(many.reporterKilobytes, few.reporterKilobytes + 1024)
		<< many.reporterKilobytes << " kB against " << few.reporterKilobytes << " kB for " << kFew << " names";
#endif
	EXPECT_GT(few.reporterKilobytes, 0);
}

// On a terminal, a line of progress comes and goes on standard error, at most ten times a
// second, and the reports on standard output are what they are without it.
TEST_F(ReportBatch, ProgressShowsOnATerminalOnly)
{
	const fs::path wav = fs::path(VANTORA_FIXTURE_DIR) / "wav-u8-mono-11025.wav";
	std::vector<std::string> args = {"-j", "1"};
	for (int i = 0; i < 400; ++i)
		args.push_back(wav.string());

	int terminal = -1;
	int side = -1;
	ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
	const fs::path out = fDir / "out";
	const auto started = Clock::now();
	const pid_t pid = fork();
	if (pid == 0) {
		const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		dup2(file, 1);
		dup2(side, 2);
		close(terminal);
		ExecProgram(VANTORA_REPORT_TOOL, args);
	}
	close(side);
	std::string shown;
	char buffer[4096];
	for (;;) {
		pollfd readable{terminal, POLLIN, 0};
		if (poll(&readable, 1, 30000) <= 0)
			break;
		const ssize_t got = read(terminal, buffer, sizeof(buffer));
		if (got <= 0)
			break;  // the last writer closed it
		shown.append(buffer, static_cast<size_t>(got));
	}
	int status = 0;
	waitpid(pid, &status, 0);
	const auto took = Clock::now() - started;
	close(terminal);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);

	const std::string clear = "\r\033[K";
	size_t draws = 0;
	for (size_t at = shown.find(" files/s"); at != std::string::npos; at = shown.find(" files/s", at + 1))
		++draws;
	EXPECT_GT(draws, 0u) << "no progress line: " << shown;
	EXPECT_NE(shown.find(" of 400 files, "), std::string::npos) << shown;
	EXPECT_LE(draws, static_cast<size_t>(took / std::chrono::milliseconds(100)) + 1);
	EXPECT_TRUE(shown.ends_with(clear)) << "the line stays: " << shown;

	// Not a terminal: not a byte of it, and the same reports.
	const ToolRun plain = RunReportTool(args);
	EXPECT_EQ(plain.err, "");
	EXPECT_EQ(plain.out, ReadAll(out));
}

}  // namespace
