// Programs started by a test and watched while they run: their children, their state as
// /proc shows it, the signals they end by.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace process_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string ReadText(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

// The value of `field` in /proc/PID/status ("CapEff", "Uid", ...), or empty.
inline std::string StatusField(pid_t pid, const std::string& field)
{
	std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + "/status"));
	std::string line;
	while (std::getline(lines, line)) {
		if (line.rfind(field + ":", 0) == 0) {
			const size_t value = line.find_first_not_of(" \t", field.size() + 1);
			return value == std::string::npos ? std::string() : line.substr(value);
		}
	}
	return {};
}

// Gone for good: no such process, or one that has ended and waits only to be reaped.
inline bool IsGone(pid_t pid)
{
	const std::string state = StatusField(pid, "State");
	return state.empty() || state[0] == 'Z' || state[0] == 'X';
}

// Waits up to `limit` for `pid` to be gone.
inline bool GoesWithin(pid_t pid, std::chrono::milliseconds limit)
{
	const auto until = Clock::now() + limit;
	while (!IsGone(pid)) {
		if (Clock::now() > until)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return true;
}

// The children of `parent` whose command name is `name`.
inline std::vector<pid_t> ChildrenOf(pid_t parent, const std::string& name)
{
	std::vector<pid_t> children;
	for (const auto& entry : fs::directory_iterator("/proc")) {
		const std::string id = entry.path().filename().string();
		if (id.find_first_not_of("0123456789") != std::string::npos)
			continue;
		const pid_t pid = std::stoi(id);
		if (StatusField(pid, "PPid") == std::to_string(parent) && StatusField(pid, "Name") == name)
			children.push_back(pid);
	}
	return children;
}

// A program the test started and does not wait for: its standard error goes to a file.
class Started {
public:
	// `command` is looked up in PATH; `environment` (NAME=value) is added to the test's own.
	explicit Started(const std::vector<std::string>& command, const std::vector<std::string>& environment = {},
		const fs::path& directory = fs::temp_directory_path())
	{
		char pattern[] = "/tmp/vantora-started-XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			ADD_FAILURE() << "mkdtemp failed";
			return;
		}
		fOutputs = pattern;
		const std::string out = (fOutputs / "out").string();
		const std::string err = (fOutputs / "err").string();
		std::vector<char*> argv;
		for (const auto& arg : command)
			argv.push_back(const_cast<char*>(arg.c_str()));
		argv.push_back(nullptr);
		fPid = fork();
		if (fPid == 0) {
			const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0
				|| chdir(directory.c_str()) != 0)
				_exit(127);
			for (const auto& variable : environment)
				putenv(const_cast<char*>(variable.c_str()));
			execvp(argv[0], argv.data());
			_exit(127);
		}
	}
	~Started()
	{
		if (fPid > 0 && !fStatus) {
			kill(fPid, SIGKILL);
			waitpid(fPid, nullptr, 0);
		}
		if (!fOutputs.empty())
			fs::remove_all(fOutputs);
	}

	Started(const Started&) = delete;
	Started& operator=(const Started&) = delete;

	pid_t Pid() const { return fPid; }
	std::string Out() const { return ReadText(fOutputs / "out"); }
	std::string Err() const { return ReadText(fOutputs / "err"); }

	void Signal(int signal) const { kill(fPid, signal); }

	// Its wait status once it has ended, waiting up to `limit`; nothing if it runs on.
	std::optional<int> Wait(std::chrono::milliseconds limit)
	{
		const auto until = Clock::now() + limit;
		while (!fStatus) {
			int status = 0;
			if (waitpid(fPid, &status, WNOHANG) == fPid) {
				fStatus = status;
				break;
			}
			if (Clock::now() > until)
				break;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return fStatus;
	}

	// Its child named `name` once /proc shows `ready` of it, waiting up to `limit`; 0 if none.
	pid_t Child(const std::string& name, const std::function<bool(pid_t)>& ready,
		std::chrono::milliseconds limit) const
	{
		const auto until = Clock::now() + limit;
		do {
			for (const pid_t child : ChildrenOf(fPid, name)) {
				if (ready(child))
					return child;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		} while (Clock::now() < until);
		return 0;
	}

private:
	pid_t fPid = -1;
	std::optional<int> fStatus;
	fs::path fOutputs;
};

// A helper that has confined itself: everything it sets up is in place.
inline bool IsConfined(pid_t pid)
{
	return StatusField(pid, "Seccomp") == "2";
}

}  // namespace process_test
