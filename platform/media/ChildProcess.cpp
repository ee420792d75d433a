#include "media/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "wire/Messages.h"

extern char** environ;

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

// A process stuck in the kernel (a read from a stalled disk) cannot go at once, even when
// killed; it is reaped when it does, so that it does not stay a zombie, and counted as
// stuck meanwhile. One thread reaps them all and lasts as long as the program: no reaper
// is left ending as the program ends.
class Reaper {
public:
	void Add(pid_t pid, int pidFd, std::atomic<int>& stuck)
	{
		{
			std::lock_guard guard(fMutex);
			fAdded.push_back({pid, pidFd, &stuck, Clock::now() + kStuckAfter, false});
		}
		const uint64_t one = 1;
		[[maybe_unused]] const ssize_t written = write(fWake, &one, sizeof one);
	}

	static Reaper& The()
	{
		// Made on first use and never destroyed, as its thread never ends.
		static Reaper* const reaper = new Reaper;
		return *reaper;
	}

private:
	struct Killed {
		pid_t pid;
		int pidFd;
		std::atomic<int>* stuck;
		Clock::time_point stuckBy;
		bool counted;
	};

	Reaper() : fWake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
	{
		std::thread([this] { Run(); }).detach();
	}

	void Run()
	{
		std::vector<Killed> killed;
		std::vector<pollfd> ready;
		for (;;) {
			{
				std::lock_guard guard(fMutex);
				killed.insert(killed.end(), fAdded.begin(), fAdded.end());
				fAdded.clear();
			}
			// Those past the moment a killed process takes to go are stuck until they go.
			const auto now = Clock::now();
			int timeout = -1;
			for (Killed& child : killed) {
				if (!child.counted && now >= child.stuckBy) {
					child.counted = true;
					++*child.stuck;
				} else if (!child.counted) {
					const auto left = std::chrono::ceil<std::chrono::milliseconds>(child.stuckBy - now).count();
					timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
				}
			}
			if (fWake < 0)
				timeout = timeout < 0 ? 100 : std::min(timeout, 100);  // nothing can wake it: look now and then
			ready.assign(1, pollfd{fWake, POLLIN, 0});
			for (const Killed& child : killed)
				ready.push_back({child.pidFd, POLLIN, 0});
			if (poll(ready.data(), ready.size(), timeout) < 0 && errno != EINTR)
				continue;
			if (ready[0].revents & POLLIN) {
				uint64_t count = 0;
				[[maybe_unused]] const ssize_t got = read(fWake, &count, sizeof count);
			}
			for (size_t i = killed.size(); i-- > 0;) {
				if (!(ready[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
					continue;
				int status = 0;
				waitpid(killed[i].pid, &status, 0);
				close(killed[i].pidFd);
				if (killed[i].counted)
					--*killed[i].stuck;
				killed.erase(killed.begin() + static_cast<std::ptrdiff_t>(i));
			}
		}
	}

	const int fWake;
	std::mutex fMutex;
	std::vector<Killed> fAdded;
};

void ReapInBackground(pid_t pid, int pidFd, ChildProcess::Kind kind)
{
	Reaper::The().Add(pid, pidFd, TheChildren().stuck[IndexOf(kind)]);
}

#ifdef VANTORA_SANITIZED
constexpr bool kKeepStandardError = true;  // the sanitizers report there
#else
constexpr bool kKeepStandardError = false;
#endif

// Closes what it was given when it goes, unless told it is done with.
struct SpawnActions {
	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attributes;
	SpawnActions()
	{
		posix_spawn_file_actions_init(&actions);
		posix_spawnattr_init(&attributes);
	}
	~SpawnActions()
	{
		posix_spawn_file_actions_destroy(&actions);
		posix_spawnattr_destroy(&attributes);
	}
};

// Runs `work` on the one thread that starts helpers, which lasts as long as the program,
// and returns when it is done.
void OnStarterThread(const std::function<void()>& work)
{
	struct Starter {
		std::mutex mutex;
		std::condition_variable changed;
		std::deque<std::pair<const std::function<void()>*, bool*>> jobs;
	};
	// Made on first use and never destroyed, as the thread never ends.
	static Starter* const starter = [] {
		auto* made = new Starter;
		std::thread([made] {
			std::unique_lock lock(made->mutex);
			for (;;) {
				made->changed.wait(lock, [made] { return !made->jobs.empty(); });
				const auto [job, done] = made->jobs.front();
				made->jobs.pop_front();
				lock.unlock();
				(*job)();
				lock.lock();
				*done = true;
				made->changed.notify_all();
			}
		}).detach();
		return made;
	}();
	bool done = false;
	std::unique_lock lock(starter->mutex);
	starter->jobs.emplace_back(&work, &done);
	starter->changed.notify_all();
	starter->changed.wait(lock, [&done] { return done; });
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

std::unique_ptr<ChildProcess> ChildProcess::StartWithChannel(const std::string& program, Kind kind,
	UniqueFd* channel, int* error)
{
	// A relative path would be found from the working directory, which anyone may choose.
	if (program.empty() || program.front() != '/') {
		*error = EINVAL;
		return nullptr;
	}
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
		*error = errno;
		return nullptr;
	}
	UniqueFd mine(pair[0]);
	UniqueFd theirs(pair[1]);
	// dup2 onto itself would leave close-on-exec set.
	if (theirs.Get() == wire::kChannel) {
		theirs.Reset(fcntl(pair[1], F_DUPFD_CLOEXEC, wire::kChannel + 1));
		if (!theirs.IsValid()) {
			*error = errno;
			return nullptr;
		}
	}

	SpawnActions spawn;
	posix_spawn_file_actions_adddup2(&spawn.actions, theirs.Get(), wire::kChannel);
	posix_spawn_file_actions_addclose(&spawn.actions, STDIN_FILENO);
	posix_spawn_file_actions_addclose(&spawn.actions, STDOUT_FILENO);
	if (!kKeepStandardError)
		posix_spawn_file_actions_addclose(&spawn.actions, STDERR_FILENO);
	posix_spawn_file_actions_addclosefrom_np(&spawn.actions, wire::kChannel + 1);
	// Whatever the caller blocks or ignores, the child starts with every signal's default.
	sigset_t none;
	sigset_t all;
	sigemptyset(&none);
	sigfillset(&all);
	posix_spawnattr_setsigmask(&spawn.attributes, &none);
	posix_spawnattr_setsigdefault(&spawn.attributes, &all);
	posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	std::string name = kind == Kind::Helper ? "vantora-helper" : "vantora-opener";
	char* argv[] = {name.data(), nullptr};
	// The parser is untrusted: it gets nothing of the caller's. The opener does what the
	// caller would do itself, as the caller is configured to (a preloaded library, say).
	char* nothing[] = {nullptr};
	char** environment = kind == Kind::Helper ? nothing : environ;
	pid_t pid = 0;
	int failed = 0;
	OnStarterThread([&] {
		failed = posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv, environment);
	});
	if (failed != 0) {
		*error = failed;
		return nullptr;
	}
	UniqueFd pidFd(OpenPidFd(pid));
	if (!pidFd.IsValid()) {
		*error = errno;
		kill(pid, SIGKILL);
		int status = 0;
		waitpid(pid, &status, 0);
		return nullptr;
	}
	*channel = std::move(mine);
	return std::make_unique<ChildProcess>(pid, std::move(pidFd), kind);
}
