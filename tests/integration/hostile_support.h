// The hostile set and the reporter run as a user runs it: the fixtures that
// make-hostile-fixtures.sh makes (once per build tree, whichever test needs them first),
// and vantora-report run in a directory, under a generous time limit, with an environment
// and an optional wrapper (a tracer) in front of it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace hostile_test {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

// The directory of the hostile set; made on first use. Test processes run side by side,
// so the making is serialised by a lock on a file beside it.
inline fs::path HostileDir()
{
	static const fs::path dir = [] {
		const fs::path out = VANTORA_HOSTILE_DIR;
		fs::create_directories(out.parent_path());
		const std::string lockPath = out.string() + ".lock";
		const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
		if (lock >= 0)
			flock(lock, LOCK_EX);
		const std::string command = std::string("'") + VANTORA_HOSTILE_FIXTURES + "' '" + out.string()
			+ "' >'" + out.string() + ".log' 2>&1";
		const int status = std::system(command.c_str());
		if (lock >= 0)
			close(lock);
		if (status != 0)
			ADD_FAILURE() << "make-hostile-fixtures.sh failed:\n" << ReadAll(out.string() + ".log");
		return out;
	}();
	return dir;
}

inline fs::path Hostile(const std::string& name)
{
	return HostileDir() / name;
}

// `err` without LeakSanitizer's note when a thread was ending just as it stopped them all to
// look for leaks at exit: no finding (a leak still fails the run), but not the program's
// words either.
inline std::string WithoutSanitizerNotes(const std::string& err)
{
	std::string kept;
	size_t at = 0;
	while (at < err.size()) {
		size_t end = err.find('\n', at);
		end = end == std::string::npos ? err.size() : end + 1;
		const std::string_view line(err.data() + at, end - at);
		if (!(line.starts_with("==") && line.find("Unable to get registers from thread") != std::string_view::npos))
			kept.append(line);
		at = end;
	}
	return kept;
}

struct ToolRun {
	int exitCode = -1;   // -1 when it did not exit by itself
	bool timedOut = false;
	std::string out;
	std::string err;
};

struct ToolOptions {
	fs::path directory = fs::temp_directory_path();
	std::vector<std::string> environment;  // NAME=value, added to the test's own
	std::vector<std::string> wrapper;      // a program and its arguments, run in front
	std::chrono::seconds limit{120};       // far beyond the reader's own deadline
	fs::path input;                        // standard input; the test's own when empty
};

// Runs `program` (a name looked up in PATH, or a path) as `options` say.
inline ToolRun RunProgram(const std::vector<std::string>& program, const ToolOptions& options = {})
{
	char pattern[] = "/tmp/vantora-hostile-run-XXXXXX";
	if (mkdtemp(pattern) == nullptr) {
		ADD_FAILURE() << "mkdtemp failed";
		return {};
	}
	const fs::path outputs = pattern;
	const fs::path outPath = outputs / "out", errPath = outputs / "err";

	std::vector<std::string> command = options.wrapper;
	command.insert(command.end(), program.begin(), program.end());

	const pid_t pid = fork();
	if (pid == 0) {
		const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (out < 0 || err < 0 || chdir(options.directory.c_str()) != 0 || dup2(out, 1) < 0
			|| dup2(err, 2) < 0)
			_exit(127);
		if (!options.input.empty()) {
			const int in = open(options.input.c_str(), O_RDONLY);
			if (in < 0 || dup2(in, 0) < 0)
				_exit(127);
		}
		for (const auto& variable : options.environment)
			putenv(const_cast<char*>(variable.c_str()));
		std::vector<char*> argv;
		for (const auto& arg : command)
			argv.push_back(const_cast<char*>(arg.c_str()));
		argv.push_back(nullptr);
		execvp(argv[0], argv.data());
		_exit(127);
	}

	ToolRun run;
	const auto deadline = std::chrono::steady_clock::now() + options.limit;
	int status = 0;
	for (;;) {
		const pid_t done = waitpid(pid, &status, WNOHANG);
		if (done == pid)
			break;
		if (std::chrono::steady_clock::now() > deadline) {
			run.timedOut = true;
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			break;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	if (!run.timedOut && WIFEXITED(status))
		run.exitCode = WEXITSTATUS(status);
	run.out = ReadAll(outPath);
	run.err = WithoutSanitizerNotes(ReadAll(errPath));
	fs::remove_all(outputs);
	return run;
}

inline ToolRun RunReportTool(const std::vector<std::string>& args, const ToolOptions& options = {})
{
	std::vector<std::string> program = {VANTORA_REPORT_TOOL};
	program.insert(program.end(), args.begin(), args.end());
	return RunProgram(program, options);
}

// ASAN_OPTIONS as the test has them, and `extra`: for a child that runs under AddressSanitizer
// when the tests do.
inline std::string AsanOptionsWith(const std::string& extra)
{
	const char* current = std::getenv("ASAN_OPTIONS");
	return "ASAN_OPTIONS=" + (current != nullptr ? std::string(current) + ":" : std::string()) + extra;
}

}  // namespace hostile_test
