// A child process of the caller's, held by a pidfd: a parsing helper, or the child that
// opens a dropped file. Its owner kills and reaps it; one stuck in the kernel past a kill
// (a read from a stalled mount) is reaped in the background once it goes, and counted as
// stuck meanwhile. Every live one is known, so that a signal that ends the program ends
// them first. One thread at a time uses a ChildProcess; Stuck and EndAll, any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "media/UniqueFd.h"

// How a child process ended.
struct ProcessEnding {
	bool exited = false;   // by itself, with `code`; otherwise killed by signal `code`
	int code = 0;
	long peakKilobytes = 0;  // its peak resident memory
};

class ChildProcess {
public:
	enum class Kind { Helper, Opener };

	// Starts `program`, which must be an absolute path (EINVAL otherwise), with an empty
	// environment (an opener: the caller's), every signal's default and no descriptor but
	// its end of a new socket pair as wire::kChannel (and standard error in sanitizer
	// builds, for their reports); `*channel` is the caller's end. Every child is started by one thread that lasts as long as the
	// program: a child that sets a parent-death signal ends when its parent thread does, and
	// must not when the thread that asked for it ends (a window that closes). Null with
	// `*error` (an errno) when it cannot start.
	static std::unique_ptr<ChildProcess> StartWithChannel(const std::string& program, Kind kind,
		UniqueFd* channel, int* error);

	// Owns `pidFd` of child `pid`, which it registers.
	ChildProcess(pid_t pid, UniqueFd pidFd, Kind kind);
	// Kills the process if it still runs and reaps it, giving up after a moment: one stuck in
	// the kernel is then reaped in the background once it goes.
	~ChildProcess();

	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	pid_t Pid() const { return fPid; }
	void Kill();
	// Waits up to `grace` for the process to end; nothing when it has not ended by then.
	// Once reaped, how it ended.
	std::optional<ProcessEnding> Reap(std::chrono::milliseconds grace);

	// Children of `kind` killed more than a second ago that have not gone yet: stuck in the
	// kernel.
	static int Stuck(Kind kind);
	// Kills every live child and waits up to `grace` for them to end: for a program that a
	// signal is ending. Any thread, not from a signal handler.
	static void EndAll(std::chrono::milliseconds grace);

private:
	pid_t fPid;
	UniqueFd fPidFd;
	Kind fKind;
	bool fReaped = false;
	std::optional<ProcessEnding> fEnding;
};

// The pidfd of child `pid`, or -1 with errno.
int OpenPidFd(pid_t pid);
