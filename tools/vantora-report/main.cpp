// vantora-report FILE...: prints, for each file, the report that Vantora.C's window shows
// when the file is dropped on it, as text or as JSON; folders are walked, lists read, and
// up to -j reports run at once, each on a parsing helper of its own, written in input order.
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Batch.h"
#include "Inputs.h"
#include "Options.h"
#include "Output.h"
#include "Progress.h"
#include "Signals.h"
#include "kit/PrintableText.h"
#include "media/FileOpener.h"
#include "media/IsolatedReader.h"
#include "media/MediaReader.h"

namespace {

// Finished reports that may wait for an earlier one: per worker, enough for a few hundred
// milliseconds of the others' work while one report takes its time; and at most so much of
// them, however large each report.
constexpr size_t kHeldPerWorker = 64;
constexpr size_t kHeldBytes = 64 << 20;
// How long a signal waits for the reports under way to end their helpers.
constexpr auto kEndingGrace = std::chrono::seconds(3);

// How the run ends on a signal: every report still waiting on its helper is cut short
// (the helper killed), no more is taken or written, and the program exits 128 + the signal.
class Ending {
public:
	Ending() : fCancel(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

	int Cancel() const { return fCancel.Get(); }

	// Cuts every report under way short: their helpers are killed. Any thread.
	void CutShort()
	{
		const uint64_t one = 1;
		[[maybe_unused]] const ssize_t written = write(fCancel.Get(), &one, sizeof(one));
	}

	// On the signal watch's thread.
	void Signalled(int signal)
	{
		{
			std::lock_guard lock(fMutex);
			fSignal = signal;
			if (fBatch != nullptr)
				fBatch->Stop();
		}
		CutShort();
		std::unique_lock lock(fMutex);
		if (!fEnded.wait_for(lock, kEndingGrace, [this] { return fFinished; })) {
			// A report stuck in the kernel (a stalled disk) holds its worker: go without it.
			// Idle helpers see their channel close and end; busy ones were killed.
			std::fputs("\r\033[K", stderr);
			std::_Exit(128 + signal);
		}
	}

	void Watch(Batch* batch)
	{
		std::lock_guard lock(fMutex);
		fBatch = batch;
		if (fBatch != nullptr && fSignal != 0)
			fBatch->Stop();
	}

	int Signal() const
	{
		std::lock_guard lock(fMutex);
		return fSignal;
	}

	void Finished()
	{
		std::lock_guard lock(fMutex);
		fFinished = true;
		fEnded.notify_all();
	}

private:
	UniqueFd fCancel;
	mutable std::mutex fMutex;
	std::condition_variable fEnded;
	Batch* fBatch = nullptr;
	int fSignal = 0;
	bool fFinished = false;
};

bool IsFolder(const std::string& path)
{
	return NamesAFolder(path);
}

// Headers, as soon as more than one report could follow: several FILEs, a folder, a list.
bool WantsHeaders(const std::vector<Source>& sources)
{
	return sources.size() > 1 || sources.front().kind == Source::Kind::List
		|| IsFolder(sources.front().text);
}

// No more workers, and so helpers, than named files, when that is all there is.
size_t Workers(const Options& options)
{
	if (options.sources.size() >= options.jobs)
		return options.jobs;
	for (const Source& source : options.sources) {
		if (source.kind == Source::Kind::List || IsFolder(source.text))
			return options.jobs;
	}
	return options.sources.size();
}

// A write to a pipe that was closed ends the program as it always did, by the signal,
// once the helpers are gone.
[[noreturn]] void EndAsClosedPipe()
{
	signal(SIGPIPE, SIG_DFL);
	raise(SIGPIPE);
	std::_Exit(128 + SIGPIPE);
}

int InstallationFault(const std::string& fault)
{
	std::fprintf(stderr, "vantora-report: %s\n", PrintableText(fault).c_str());
	return kInstallationFault;
}

int Report(const Options& options, Ending& ending)
{
	// One opener before the FILEs given are looked at: the looks go through it, and its start
	// is no part of their bound. A helper that cannot start is said before it.
	const std::string openerFault = StartOpeners(1);
	const size_t workers = openerFault.empty() ? Workers(options) : 1;
	IsolatedReaderOptions reader;
	reader.keptHelpers = workers;
	reader.startedHelpers = workers;
	reader.cancel = ending.Cancel();
	// Only while the factory is made, on its threads one at a time.
	std::string fault;
	reader.installationFault = [&fault](const std::string& reason) {
		if (fault.empty())
			fault = reason;
	};
	SetMediaReaderFactory(MakeIsolatedReaderFactory(std::move(reader)));
	// The factory holds the helpers: when it goes, its kept helpers end.
	struct HelpersEnded {
		~HelpersEnded() { SetMediaReaderFactory({}); }
	} helpersEnded;
	// Every file would fail the same way: said once, before anything is written. The
	// openers too are there before anything is opened.
	if (fault.empty())
		fault = openerFault;
	if (fault.empty() && workers > 1)
		fault = StartOpeners(workers);
	if (!fault.empty())
		return InstallationFault(fault);

	Output output(options.form, options.form == OutputForm::Text && WantsHeaders(options.sources));
	Inputs inputs(options.sources, options.followLinks, options.nulSeparated);
	Progress progress(options.sources, options.followLinks, options.nulSeparated);
	Batch batch(inputs, workers, kHeldPerWorker * workers, kHeldBytes,
		[&output](const std::string& path) { return output.Make(path); });
	ending.Watch(&batch);

	int status = kAllReported;
	int writeError = 0;
	bool written = ending.Signal() == 0 && output.Start();
	if (!written)
		writeError = errno;
	const bool complete = written && batch.Run(
		[&](Entry& entry) {
			if (!entry.err.empty() || isatty(STDOUT_FILENO) == 1)
				progress.Clear();
			// Broken since the start (the helper removed during a batch): said once, and the
			// batch ends there, the reports under way cut short.
			if (entry.installationFault) {
				std::fputs(entry.err.c_str(), stderr);
				status = kInstallationFault;
				ending.CutShort();
				return false;
			}
			if (entry.failed)
				status = kSomeNotReported;
			if (output.Write(entry))
				return true;
			writeError = errno;
			written = false;
			// Nothing more can be written: the reports under way need not finish.
			ending.CutShort();
			return false;
		},
		[&] { progress.Update(batch.Written(), batch.Taken(), batch.AllTaken()); });
	ending.Watch(nullptr);
	progress.Clear();
	if (ending.Signal() != 0)
		return 128 + ending.Signal();
	if (status == kInstallationFault) {
		output.Finish();
		return status;
	}
	if (complete && !output.Finish()) {
		writeError = errno;
		written = false;
	}
	if (!written) {
		if (writeError == EPIPE) {
			SetMediaReaderFactory({});
			EndAsClosedPipe();
		}
		std::fprintf(stderr, "vantora-report: cannot write the report: %s\n", std::strerror(writeError));
		return kSomeNotReported;
	}
	return status;
}

}  // namespace

int main(int argc, char** argv)
{
	const CommandLine commandLine = ReadCommandLine(argc, argv);
	if (!commandLine.options)
		return commandLine.exitStatus;

	// A closed pipe fails the write instead of killing the program with its helpers
	// still running.
	signal(SIGPIPE, SIG_IGN);
	Ending ending;
	const SignalWatch watch([&ending](int signal) { ending.Signalled(signal); });
	const int status = Report(*commandLine.options, ending);
	ending.Finished();
	return status;
}
