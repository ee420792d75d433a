#include "media/HelperProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "wire/Messages.h"

namespace {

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

std::unique_ptr<HelperProcess> HelperProcess::Start(const std::string& program, int* error)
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
	// Whatever the caller blocks or ignores, the helper starts with every signal's default.
	sigset_t none;
	sigset_t all;
	sigemptyset(&none);
	sigfillset(&all);
	posix_spawnattr_setsigmask(&spawn.attributes, &none);
	posix_spawnattr_setsigdefault(&spawn.attributes, &all);
	posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

	char name[] = "vantora-helper";
	char* argv[] = {name, nullptr};
	char* environment[] = {nullptr};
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
	return std::unique_ptr<HelperProcess>(new HelperProcess(pid, std::move(pidFd), std::move(mine)));
}

HelperProcess::HelperProcess(pid_t pid, UniqueFd pidFd, UniqueFd socket)
	: fProcess(pid, std::move(pidFd), ChildProcess::Kind::Helper), fSocket(std::move(socket))
{
}

HelperProcess::~HelperProcess()
{
	// The channel closes first: a helper that reads it ends by itself.
	fSocket.Reset();
}
