// The isolated reader: the caller's side of parsing in a sandbox. For each file it opens
// the file itself (FileOpening.h), hands the descriptor to a parsing helper process
// (helper), waits for its answer until a wall-clock deadline, kills the helper
// when the deadline passes or the window closes (BInterruptible), checks the answer strictly
// (wire/Messages.h) and replays it. A helper that answered well is kept for the next file;
// one that crashed, was killed, passed the deadline or answered badly is never used again.
// A reader is made and used on one thread; a factory may be called from any thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "media/MediaReader.h"

// The caller's deadline: the helper's own (5 s, between FFmpeg's reads) and a moment for
// it to answer "Timer expired" by itself.
constexpr std::chrono::milliseconds kAnswerDeadline{6000};

// How one helper process went, once it has been reaped.
struct HelperRun {
	int32 reports = 0;        // answers it gave
	long peakKilobytes = 0;   // its peak resident memory
	std::string failure;      // why it was given up (FailureReason's text); empty if retired
};

struct IsolatedReaderOptions {
	// The helper program; empty: the one installed beside the running program.
	std::string helper;
	std::chrono::milliseconds deadline = kAnswerDeadline;
	// Helpers kept for later files; 0 starts one for every file.
	size_t keptHelpers = 2;
	// Called on the reporting thread whenever a helper has been reaped (tests, benchmarks).
	std::function<void(const HelperRun&)> helperEnded;
	// Helpers started, and waited for, when the factory is made: so that they are there,
	// confined, before the caller opens anything (at most keptHelpers are kept).
	size_t startedHelpers = 0;
	// A descriptor the caller owns and makes readable, for good, to cut every report of
	// the factory short: each waiting report kills its helper and fails "cancelled" (the
	// command-line reporter's signals; its threads run no looper for BInterruptible).
	// -1: each report has a descriptor of its own, which its window's BInterruptible signals.
	int cancel = -1;
};

// A factory of isolated readers that share one set of kept helpers. The helpers go with
// the last copy of the factory and the last reader it made.
MediaReaderFactory MakeIsolatedReaderFactory(IsolatedReaderOptions options);

// The helper that the default reader starts: `../libexec/vantora/vantora-helper` from the
// running program's own directory (as installed, and in the build tree).
std::string InstalledHelperPath();
// Starts a helper for the default reader on a thread of its own and returns at once, so
// that the first report need not wait for one. Any thread.
void PrestartHelper();

// Ends the default reader's kept helpers and waits for them: for a program about to exit,
// so that none outlives it. Any thread; a later report starts a new helper.
void EndKeptHelpers();

// Makes the default reader start `program` instead: for test programs, which do not run
// beside it. Call it before any report.
void SetDefaultHelperPath(std::string program);
