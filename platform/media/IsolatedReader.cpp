#include "media/IsolatedReader.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "kit/Entry.h"
#include "kit/Interruptible.h"
#include "media/FileOpening.h"
#include "media/FileOpener.h"
#include "media/MediaRecords.h"
#include "media/HelperProcess.h"
#include "wire/Channel.h"
#include "wire/Messages.h"
#include "media/ReaderStatus.h"

namespace {

using Clock = std::chrono::steady_clock;

// A kept helper is retired after so many reports.
constexpr int32 kReportsPerHelper = 256;
// A helper that ended by itself has closed its socket; its exit follows within moments.
constexpr std::chrono::milliseconds kExitGrace{1000};

using wire::Outcome;

// One of the helper's limits as it sets it: its own, or the caller's soft one where that is
// lower, since the helper inherits the caller's limits and only ever lowers them.
uint64 HelperLimit(int resource, uint64 own)
{
	rlimit limit{};
	if (getrlimit(resource, &limit) != 0)
		return own;
	return std::min<uint64>(own, limit.rlim_cur);
}

// A kept helper is retired at half its CPU time, before the limit could cut a report short.
Clock::duration BusyPerHelper()
{
	return std::chrono::seconds(HelperLimit(RLIMIT_CPU, wire::kCpuSecondsLimit) / 2);
}

// A failed report: its status and the words that say why.
struct Failure {
	status_t status;
	std::string reason;
};

std::string Describe(const HelperEnding& ending)
{
	if (ending.exited) {
		switch (ending.code) {
			case wire::kExitNoSandbox:
				return "parser could not enter its sandbox";
			case wire::kExitOutOfMemory:
				return "parser ran out of memory (limit "
					+ std::to_string(HelperLimit(RLIMIT_AS, wire::kAddressSpaceLimit) >> 20) + " MB)";
			case wire::kExitBadRequest:
				return "parser could not read its request";
			default:
				return "parser stopped without answering (exit status " + std::to_string(ending.code) + ")";
		}
	}
	switch (ending.code) {
		case SIGSYS:
			return "parser stopped by its sandbox (forbidden system call)";
		case SIGXCPU:
			return "parser ran out of CPU time";
		case SIGKILL:
			return "parser killed (signal 9)";
		default:
			return "parser crashed (signal " + std::to_string(ending.code) + ")";
	}
}

// "1 s", "500 ms".
std::string Span(std::chrono::milliseconds span)
{
	if (span.count() % 1000 == 0)
		return std::to_string(span.count() / 1000) + " s";
	return std::to_string(span.count()) + " ms";
}

// How a helper that ended before it said it was ready ended, after "the parser PATH".
std::string EndedBeforeReady(const HelperEnding& ending)
{
	if (ending.exited && ending.code == wire::kExitNoSandbox)
		return "could not enter its sandbox";
	if (ending.exited)
		return "exited with status " + std::to_string(ending.code) + " before it was ready";
	return "ended by signal " + std::to_string(ending.code) + " before it was ready";
}

std::mutex gDefaultHelperMutex;
// Never destroyed, like the pool: the thread that starts the first helper may still read it
// while the program ends.
std::string& DefaultHelper()
{
	static auto* path = new std::string;
	return *path;
}

// The kept helpers of one factory.
class HelperPool {
public:
	explicit HelperPool(IsolatedReaderOptions options) : fOptions(std::move(options)) {}
	~HelperPool() { EndIdle(); }

	void EndIdle()
	{
		std::vector<std::unique_ptr<HelperProcess>> idle;
		{
			std::lock_guard guard(fMutex);
			idle.swap(fIdle);
		}
		// Killed together, then each waited for a moment: idle helpers end with the factory,
		// often as the program ends, and none should be left to a reaper thread then.
		for (auto& helper : idle)
			helper->Kill();
		for (auto& helper : idle)
			End(std::move(helper), {}, kExitGrace);
	}

	const IsolatedReaderOptions& Options() const { return fOptions; }

	std::string Program() const
	{
		if (!fOptions.helper.empty())
			return fOptions.helper;
		{
			std::lock_guard guard(gDefaultHelperMutex);
			if (!DefaultHelper().empty())
				return DefaultHelper();
		}
		return InstalledHelperPath();
	}

	// A kept helper that is still waiting quietly, or null.
	std::unique_ptr<HelperProcess> TakeIdle()
	{
		for (;;) {
			std::unique_ptr<HelperProcess> helper;
			{
				std::lock_guard guard(fMutex);
				if (fIdle.empty())
					return nullptr;
				helper = std::move(fIdle.back());
				fIdle.pop_back();
			}
			// An idle helper has nothing to say: one that speaks or hung up has gone wrong.
			pollfd quiet{helper->Socket(), POLLIN, 0};
			if (poll(&quiet, 1, 0) == 0)
				return helper;
			End(std::move(helper), "parser ended while idle");
		}
	}

	// A new helper once it has said it is ready, or null with why not: an installation fault,
	// unless the wait was cancelled first. One that is not ready within kReadyDeadline is
	// taken for a broken installation, unless `proven`: another was ready, and this one only
	// starts on a busy machine.
	std::unique_ptr<HelperProcess> StartReady(int cancel, Clock::time_point deadline, Failure* failure,
		bool proven = false)
	{
		const std::string program = Program();
		const auto fault = [&](const std::string& what) {
			*failure = {kStatusNotInstalled, "installation fault: " + what};
		};
		if (program.empty() || program.front() != '/') {
			fault("the parser's path " + program + " is not absolute");
			return nullptr;
		}
		if (ChildProcess::Stuck(ChildProcess::Kind::Helper) >= kMostStuckHelpers) {
			*failure = {kStatusStuck, "the parser of an earlier file is still stuck in the system"};
			return nullptr;
		}
		const auto started = Clock::now();
		int error = 0;
		auto helper = HelperProcess::Start(program, &error);
		if (!helper) {
			fault("cannot start the parser " + program + " (" + std::strerror(error) + ")");
			return nullptr;
		}
		const auto readyBy = proven ? deadline : std::min(deadline, started + kReadyDeadline);
		std::vector<uint8> ready;
		const Outcome got = wire::Receive(helper->Socket(), wire::Kind::Ready, &ready, nullptr,
			wire::Wait{readyBy, cancel});
		switch (got) {
			case Outcome::Done:
				return helper;
			case Outcome::Cancelled:
				*failure = {kStatusCancelled, "cancelled"};
				break;
			case Outcome::TimedOut:
				fault("the parser " + program + " did not say it was ready within "
					+ Span(std::chrono::round<std::chrono::milliseconds>(readyBy - started)));
				break;
			case Outcome::Closed:
			case Outcome::Cut: {
				const auto ending = helper->Reap(kExitGrace);
				fault("the parser " + program + " " + (ending ? EndedBeforeReady(*ending) : "hung up before it was ready"));
				break;
			}
			case Outcome::Malformed:
				fault("the parser " + program + " did not answer as a parser");
				break;
			case Outcome::Failed:
				fault("lost the channel to the parser " + program + " (" + std::strerror(errno) + ")");
				break;
		}
		End(std::move(helper), failure->reason);
		return nullptr;
	}

	void Keep(std::unique_ptr<HelperProcess> helper)
	{
		if (helper->reports < kReportsPerHelper && helper->busy < BusyPerHelper()) {
			std::lock_guard guard(fMutex);
			if (fIdle.size() < fOptions.keptHelpers) {
				fIdle.push_back(std::move(helper));
				return;
			}
		}
		End(std::move(helper), {});
	}

	// Starts `count` helpers at once, each on a thread of its own, and keeps those that
	// said they are ready.
	void StartHelpers(size_t count)
	{
		if (count == 0)
			return;
		// The first tells whether the installation works; the others, started together once
		// it does, may take their time on a busy machine.
		Failure failure{kStatusParserFailed, {}};
		auto first = StartReady(fOptions.cancel, Clock::now() + fOptions.deadline, &failure);
		if (!first) {
			if (failure.status == kStatusNotInstalled && fOptions.installationFault)
				fOptions.installationFault(failure.reason);
			return;
		}
		Keep(std::move(first));
		std::vector<std::thread> starting;
		for (size_t i = 1; i < count; ++i)
			starting.emplace_back([this] {
				Failure ignored{kStatusParserFailed, {}};
				if (auto helper = StartReady(fOptions.cancel, Clock::now() + fOptions.deadline, &ignored, true))
					Keep(std::move(helper));
			});
		for (auto& thread : starting)
			thread.join();
	}


	// Kills and reaps `helper`, and tells the options' observer how it went.
	void End(std::unique_ptr<HelperProcess> helper, const std::string& failure,
		std::chrono::milliseconds grace = std::chrono::milliseconds(100))
	{
		helper->Kill();
		const auto ending = helper->Reap(grace);
		if (ending && fOptions.helperEnded)
			fOptions.helperEnded(HelperRun{helper->reports, ending->peakKilobytes, failure});
	}

private:
	const IsolatedReaderOptions fOptions;
	std::mutex fMutex;
	std::vector<std::unique_ptr<HelperProcess>> fIdle;
};

class IsolatedReader : public MediaReader {
public:
	IsolatedReader(std::shared_ptr<HelperPool> pool, const entry_ref& ref) : fPool(std::move(pool))
	{
		const auto deadline = Clock::now() + fPool->Options().deadline;
		if (const int shared = fPool->Options().cancel; shared >= 0) {
			Report(ref, shared, deadline);
			return;
		}
		const UniqueFd cancel(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
		if (!cancel.IsValid()) {
			Fail({errno, {}});
			return;
		}
		const int cancelFd = cancel.Get();
		const BInterruptible interruptible([cancelFd] {
			const uint64_t one = 1;
			[[maybe_unused]] const ssize_t written = write(cancelFd, &one, sizeof(one));
		});
		Report(ref, cancelFd, deadline);
	}

	status_t InitCheck() const override { return fStatus; }
	const char* Copyright() const override { return fReplay ? fReplay->Copyright() : nullptr; }
	int32 CountTracks() const override { return fReplay ? fReplay->CountTracks() : 0; }
	status_t GetFileFormatInfo(media_file_format* info) const override
	{
		return fReplay ? fReplay->GetFileFormatInfo(info) : fStatus;
	}
	std::unique_ptr<TrackReader> OpenTrack(int32 index) override
	{
		return fReplay ? fReplay->OpenTrack(index) : nullptr;
	}
	status_t ReleaseAllTracks() override { return fReplay ? fReplay->ReleaseAllTracks() : fStatus; }
	std::string FailureReason() const override { return fReason; }

private:
	void Fail(Failure failure)
	{
		fStatus = failure.status;
		fReason = std::move(failure.reason);
	}

	void Report(const entry_ref& ref, int cancel, Clock::time_point deadline)
	{
		// Asked to stop before it began (its window is closing): no helper is disturbed.
		if (pollfd asked{cancel, POLLIN, 0}; poll(&asked, 1, 0) > 0) {
			Fail({kStatusCancelled, "cancelled"});
			return;
		}
		// The helper is there, confined, before the file is opened: from then on nothing
		// but that file is opened.
		std::unique_ptr<HelperProcess> helper = fPool->TakeIdle();
		if (!helper) {
			helper = StartHelper(cancel, deadline);
			if (!helper)
				return;
		}

		// Opened apart, so that a stalled mount holds neither this thread nor the program.
		const wire::Wait wait{deadline, cancel};
		std::string why;
		OpenedFile file = OpenMediaFileApart(ref.path, wait, &why);
		if (file.status != B_OK) {
			Fail({file.status, why});
			// A window that closes or a program that quits ends its helper, used or not.
			if (file.status == kStatusCancelled)
				fPool->End(std::move(helper), "cancelled");
			else
				fPool->Keep(std::move(helper));
			return;
		}
		const auto started = Clock::now();
		const wire::Request request{wire::RequestName(ref.path).value_or("media"), file.size};
		if (const Outcome sent = wire::Send(helper->Socket(), wire::EncodeRequest(request), file.fd.Get(), wait);
			sent != Outcome::Done) {
			GiveUp(std::move(helper), sent);
			return;
		}
		file.fd.Reset();

		std::vector<uint8> message;
		if (const Outcome got = wire::Receive(helper->Socket(), wire::Kind::Answer, &message, nullptr, wait);
			got != Outcome::Done) {
			GiveUp(std::move(helper), got);
			return;
		}
		std::optional<MediaRecords> records = wire::DecodeAnswer(message);
		if (!records) {
			GiveUp(std::move(helper), Outcome::Malformed);
			return;
		}
		fStatus = records->init;
		fReplay = ReplayRecords(std::move(*records));
		++helper->reports;
		helper->busy += Clock::now() - started;
		fPool->Keep(std::move(helper));
	}

	std::unique_ptr<HelperProcess> StartHelper(int cancel, Clock::time_point deadline)
	{
		Failure failure{kStatusParserFailed, {}};
		auto helper = fPool->StartReady(cancel, deadline, &failure);
		if (!helper)
			Fail(std::move(failure));
		return helper;
	}

	// Ends a helper that cannot be used any more, and says why the report failed.
	void GiveUp(std::unique_ptr<HelperProcess> helper, Outcome outcome)
	{
		Failure failure{kStatusParserFailed, {}};
		switch (outcome) {
			case Outcome::TimedOut:
				failure = {kStatusTimedOut, "timed out"};
				break;
			case Outcome::Cancelled:
				failure = {kStatusCancelled, "cancelled"};
				break;
			case Outcome::Malformed:
				failure = {kStatusBadAnswer, "malformed answer from the parser"};
				break;
			case Outcome::Closed:
			case Outcome::Cut: {
				// It ended by itself: how it ended is the reason.
				const auto ending = helper->Reap(kExitGrace);
				failure.reason = ending ? Describe(*ending) : "parser stopped answering";
				break;
			}
			case Outcome::Failed:
			case Outcome::Done:
				failure.reason = std::string("lost the parser's channel (") + std::strerror(errno) + ")";
				break;
		}
		fPool->End(std::move(helper), failure.reason);
		Fail(std::move(failure));
	}

	std::shared_ptr<HelperPool> fPool;
	status_t fStatus = B_NO_INIT;
	std::string fReason;
	std::unique_ptr<MediaReader> fReplay;
};

}  // namespace

MediaReaderFactory MakeIsolatedReaderFactory(IsolatedReaderOptions options)
{
	const size_t started = options.startedHelpers;
	auto pool = std::make_shared<HelperPool>(std::move(options));
	pool->StartHelpers(started);
	return [pool](const entry_ref& ref) -> std::unique_ptr<MediaReader> {
		return std::make_unique<IsolatedReader>(pool, ref);
	};
}

namespace {

// Made on first use and never destroyed: reports may still run on window threads while
// the program ends. Kept helpers see their channel close when the program goes, and end.
const std::shared_ptr<HelperPool>& DefaultPool()
{
	static const auto* pool = new std::shared_ptr<HelperPool>(
		std::make_shared<HelperPool>(IsolatedReaderOptions{}));
	return *pool;
}

}  // namespace

std::unique_ptr<MediaReader> OpenIsolatedReader(const entry_ref& ref)
{
	return std::make_unique<IsolatedReader>(DefaultPool(), ref);
}

void EndKeptHelpers()
{
	DefaultPool()->EndIdle();
}

void PrestartHelper(std::function<void(const std::string& fault)> fault)
{
	std::thread([pool = DefaultPool(), fault = std::move(fault)] {
		const auto said = [&fault](const std::string& reason) {
			if (fault)
				fault(reason);
		};
		if (const std::string fault = StartOpeners(1); !fault.empty())
			said(fault);
		Failure failure{kStatusParserFailed, {}};
		if (auto helper = pool->StartReady(-1, Clock::now() + kAnswerDeadline, &failure))
			pool->Keep(std::move(helper));
		else if (failure.status == kStatusNotInstalled)
			said(failure.reason);
	}).detach();
}

void SetDefaultHelperPath(std::string program)
{
	std::lock_guard guard(gDefaultHelperMutex);
	DefaultHelper() = std::move(program);
}
