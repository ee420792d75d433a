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
// A helper that has not said it is ready by then will not: the installation is broken
// (kStatusNotInstalled). The sanitizers' runtime starts slowly.
#ifdef VANTORA_SANITIZED
constexpr std::chrono::milliseconds kReadyDeadline{5000};
#else
constexpr std::chrono::milliseconds kReadyDeadline{1000};
#endif

// While this many killed helpers are still stuck in the system (the kernel holds them, as on
// a stalled mount, until their read returns), no helper is started: the report says so
// instead (kStatusStuck), rather than pile up more of them.
constexpr int kMostStuckHelpers = 3;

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
	// confined, before the caller opens anything (at most keptHelpers are kept). The first
	// alone, then the others together, which, the installation shown to work, may take
	// up to the deadline to say they are ready.
	size_t startedHelpers = 0;
	// A descriptor the caller owns and makes readable, for good, to cut every report of
	// the factory short: each waiting report kills its helper and fails "cancelled" (the
	// command-line reporter's signals; its threads run no looper for BInterruptible).
	// -1: each report has a descriptor of its own, which its window's BInterruptible signals.
	int cancel = -1;
	// Called, before the factory is made, when the first helper it starts (startedHelpers)
	// shows the installation broken (kStatusNotInstalled): its reason, as a report would give
	// it. On the thread that makes the factory.
	std::function<void(const std::string& fault)> installationFault = {};
};

// A factory of isolated readers that share one set of kept helpers. The helpers go with
// the last copy of the factory and the last reader it made.
MediaReaderFactory MakeIsolatedReaderFactory(IsolatedReaderOptions options);

// The helper that the default reader starts: `../libexec/vantora/vantora-helper` from the
// running program's own directory (as installed, and in the build tree); where the system
// cannot tell that directory, the absolute path the build installs the helper to.
std::string InstalledHelperPath();
// Starts a helper for the default reader, and the opener (FileOpener.h), on a thread of its
// own and returns at once, so that the first report need not wait for them, and so that a
// broken installation shows at once: `fault` is then called on that thread with the reason,
// as the report would give it. Any thread.
void PrestartHelper(std::function<void(const std::string& fault)> fault = {});

// Ends the default reader's kept helpers and waits for them: for a program about to exit,
// so that none outlives it. Any thread; a later report starts a new helper.
void EndKeptHelpers();

// Makes the default reader start `program` instead: for test programs, which do not run
// beside it. Call it before any report.
void SetDefaultHelperPath(std::string program);
