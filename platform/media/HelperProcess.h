// One running parsing helper, from the caller's side: its process and its socket, started
// as ChildProcess::StartWithChannel starts a child. Owned and used by one thread at a time.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "kit/SupportDefs.h"
#include "media/ChildProcess.h"
#include "media/UniqueFd.h"

using HelperEnding = ProcessEnding;

class HelperProcess {
public:
	// Null with `*error` (an errno) when the program cannot be started; EINVAL when its
	// path is not absolute.
	static std::unique_ptr<HelperProcess> Start(const std::string& program, int* error);
	// Closes the socket, then kills the process if it still runs and reaps it (ChildProcess).
	~HelperProcess();

	HelperProcess(const HelperProcess&) = delete;
	HelperProcess& operator=(const HelperProcess&) = delete;

	int Socket() const { return fSocket.Get(); }

	void Kill() { fProcess->Kill(); }
	// Waits up to `grace` for the process to end; nothing when it has not ended by then.
	// Once reaped, how it ended.
	std::optional<HelperEnding> Reap(std::chrono::milliseconds grace) { return fProcess->Reap(grace); }

	// Use by the pool: answers given, and time spent on them.
	int32 reports = 0;
	std::chrono::steady_clock::duration busy{};

private:
	HelperProcess(std::unique_ptr<ChildProcess> process, UniqueFd socket);

	std::unique_ptr<ChildProcess> fProcess;
	UniqueFd fSocket;
};
