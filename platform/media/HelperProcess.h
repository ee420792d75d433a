// One running parsing helper, from the caller's side: its process and its socket. Started
// with an empty environment and no descriptor but its end of the socket (as wire::kChannel),
// from an absolute path, never through PATH. Owned and used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kit/SupportDefs.h"
#include "media/UniqueFd.h"

// How a helper process ended.
struct HelperEnding {
	bool exited = false;   // by itself, with `code`; otherwise killed by signal `code`
	int code = 0;
	long peakKilobytes = 0;  // its peak resident memory
};

class HelperProcess {
public:
	// Null with `*error` (an errno) when the program cannot be started.
	static std::unique_ptr<HelperProcess> Start(const std::string& program, int* error);
	// Kills the process if it still runs and reaps it, giving up after a moment (a process
	// stuck in the kernel is reaped in the background once it goes).
	~HelperProcess();

	HelperProcess(const HelperProcess&) = delete;
	HelperProcess& operator=(const HelperProcess&) = delete;

	int Socket() const { return fSocket.Get(); }

	void Kill();
	// Waits up to `grace` for the process to end; nothing when it has not ended by then.
	// Once reaped, how it ended.
	std::optional<HelperEnding> Reap(std::chrono::milliseconds grace);

	// Use by the pool: answers given, and time spent on them.
	int32 reports = 0;
	std::chrono::steady_clock::duration busy{};

private:
	HelperProcess(pid_t pid, UniqueFd pidFd, UniqueFd socket);

	pid_t fPid;
	UniqueFd fPidFd;
	UniqueFd fSocket;
	bool fReaped = false;
	std::optional<HelperEnding> fEnding;
};
