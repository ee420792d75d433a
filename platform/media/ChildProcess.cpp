#include "media/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Made on first use and never destroyed: a signal may end the program while it exits.
struct Children {
	std::mutex mutex;
	std::set<ChildProcess*> live;
	std::atomic<int> stuck[2] = {0, 0};
};

Children& TheChildren()
{
	static auto* children = new Children;
	return *children;
}

int IndexOf(ChildProcess::Kind kind)
{
	return kind == ChildProcess::Kind::Helper ? 0 : 1;
}

void SendKill(int pidFd)
{
	syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0);
}

// A killed process that has not gone by then is stuck in the kernel; before then it may be
// only slow to go, on a busy machine.
constexpr std::chrono::milliseconds kStuckAfter{1000};

// Waits up to `limit` (forever when negative) for the process behind `pidFd` to end.
bool Ends(int pidFd, std::chrono::milliseconds limit)
{
	pollfd ready{pidFd, POLLIN, 0};
	const auto until = Clock::now() + limit;
	for (;;) {
		const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
		const int timeout = limit.count() < 0 ? -1 : static_cast<int>(std::max<long long>(0, left.count()));
		const int got = poll(&ready, 1, timeout);
		if (got > 0)
			return true;
		if (got == 0 || errno != EINTR)
			return false;
	}
}

// A process stuck in the kernel (a read from a stalled disk) cannot go at once, even when
// killed; it is reaped when it does, so that it does not stay a zombie, and counted as
// stuck meanwhile.
void ReapInBackground(pid_t pid, int pidFd, ChildProcess::Kind kind)
{
	std::atomic<int>& stuck = TheChildren().stuck[IndexOf(kind)];
	std::thread([pid, pidFd, &stuck] {
		const bool slow = !Ends(pidFd, kStuckAfter);
		if (slow) {
			++stuck;
			Ends(pidFd, std::chrono::milliseconds(-1));
		}
		int status = 0;
		waitpid(pid, &status, 0);
		close(pidFd);
		if (slow)
			--stuck;
	}).detach();
}

}  // namespace

// Debian 12's <sys/pidfd.h> declares these without C linkage, so C++ cannot link them.
int OpenPidFd(pid_t pid)
{
	return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

ChildProcess::ChildProcess(pid_t pid, UniqueFd pidFd, Kind kind)
	: fPid(pid), fPidFd(std::move(pidFd)), fKind(kind)
{
	Children& children = TheChildren();
	std::lock_guard guard(children.mutex);
	children.live.insert(this);
}

ChildProcess::~ChildProcess()
{
	Kill();
	const bool reaped = Reap(std::chrono::milliseconds(100)).has_value();
	{
		Children& children = TheChildren();
		std::lock_guard guard(children.mutex);
		children.live.erase(this);
	}
	if (!reaped)
		ReapInBackground(fPid, fPidFd.Release(), fKind);
}

void ChildProcess::Kill()
{
	if (!fReaped)
		SendKill(fPidFd.Get());
}

std::optional<ProcessEnding> ChildProcess::Reap(std::chrono::milliseconds grace)
{
	if (fReaped)
		return fEnding;
	pollfd ended{fPidFd.Get(), POLLIN, 0};
	const auto until = Clock::now() + grace;
	for (;;) {
		const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
		const int ready = poll(&ended, 1, static_cast<int>(std::max<long long>(0, left.count())));
		if (ready > 0)
			break;
		if (ready == 0 || errno != EINTR)
			return std::nullopt;
	}
	int status = 0;
	rusage usage{};
	const pid_t reaped = wait4(fPid, &status, WNOHANG, &usage);
	if (reaped != fPid)
		return std::nullopt;
	fReaped = true;
	ProcessEnding ending;
	ending.exited = WIFEXITED(status);
	ending.code = ending.exited ? WEXITSTATUS(status) : WTERMSIG(status);
	ending.peakKilobytes = usage.ru_maxrss;
	fEnding = ending;
	return ending;
}

int ChildProcess::Stuck(Kind kind)
{
	return TheChildren().stuck[IndexOf(kind)];
}

void ChildProcess::EndAll(std::chrono::milliseconds grace)
{
	Children& children = TheChildren();
	std::lock_guard guard(children.mutex);
	std::vector<pollfd> ending;
	for (ChildProcess* child : children.live) {
		if (child->fReaped)
			continue;
		SendKill(child->fPidFd.Get());
		ending.push_back({child->fPidFd.Get(), POLLIN, 0});
	}
	// A killed process ends within moments, unless the kernel holds it.
	const auto until = Clock::now() + grace;
	while (!ending.empty()) {
		const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
		if (left.count() <= 0)
			return;
		if (poll(ending.data(), ending.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
			return;
		std::erase_if(ending, [](const pollfd& fd) { return fd.revents != 0; });
		for (pollfd& fd : ending)
			fd.revents = 0;
	}
}
