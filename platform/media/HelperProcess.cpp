#include "media/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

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

// Debian 12's <sys/pidfd.h> declares these without C linkage, so C++ cannot link them.
int OpenPidFd(pid_t pid)
{
	return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void SendKill(int pidFd)
{
	syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0);
}

// A process stuck in the kernel (a read from a stalled disk) cannot go at once, even when
// killed; it is reaped when it does, so that it does not stay a zombie.
void ReapInBackground(pid_t pid, int pidFd)
{
	std::thread([pid, pidFd] {
		pollfd ready{pidFd, POLLIN, 0};
		while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
		}
		int status = 0;
		waitpid(pid, &status, 0);
		close(pidFd);
	}).detach();
}

}  // namespace

std::unique_ptr<HelperProcess> HelperProcess::Start(const std::string& program, int* error)
{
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
	if (const int failed = posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes,
			argv, environment);
		failed != 0) {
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
	: fPid(pid), fPidFd(std::move(pidFd)), fSocket(std::move(socket))
{
}

HelperProcess::~HelperProcess()
{
	if (fReaped)
		return;
	fSocket.Reset();
	Kill();
	if (!Reap(std::chrono::milliseconds(100)))
		ReapInBackground(fPid, fPidFd.Release());
}

void HelperProcess::Kill()
{
	if (!fReaped)
		SendKill(fPidFd.Get());
}

std::optional<HelperEnding> HelperProcess::Reap(std::chrono::milliseconds grace)
{
	if (fReaped)
		return fEnding;
	pollfd ended{fPidFd.Get(), POLLIN, 0};
	const auto until = std::chrono::steady_clock::now() + grace;
	for (;;) {
		const auto left = std::chrono::ceil<std::chrono::milliseconds>(
			until - std::chrono::steady_clock::now());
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
	HelperEnding ending;
	ending.exited = WIFEXITED(status);
	ending.code = ending.exited ? WEXITSTATUS(status) : WTERMSIG(status);
	ending.peakKilobytes = usage.ru_maxrss;
	fEnding = ending;
	return ending;
}
