#include "media/IsolatedReader.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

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
#include "media/MediaRecords.h"
#include "media/HelperProcess.h"
#include "wire/Channel.h"
#include "wire/Messages.h"
#include "media/ReaderStatus.h"

#ifndef VANTORA_HELPER_FROM_BIN
#error "VANTORA_HELPER_FROM_BIN: where the helper is installed, from the programs' directory"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A kept helper is retired before its CPU limit could cut a report short.
constexpr int32 kReportsPerHelper = 256;
constexpr Clock::duration kBusyPerHelper = std::chrono::seconds(wire::kCpuSecondsLimit / 2);
// A helper that ended by itself has closed its socket; its exit follows within moments.
constexpr std::chrono::milliseconds kExitGrace{1000};

using wire::Outcome;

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
					+ std::to_string(wire::kAddressSpaceLimit >> 20) + " MB)";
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

std::mutex gDefaultHelperMutex;
std::string& DefaultHelper()
{
	static std::string path;
	return path;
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
		for (auto& helper : idle)
			End(std::move(helper), {});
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

	void Keep(std::unique_ptr<HelperProcess> helper)
	{
		if (helper->reports < kReportsPerHelper && helper->busy < kBusyPerHelper) {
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
		std::vector<std::thread> starting;
		for (size_t i = 0; i < count; ++i)
			starting.emplace_back([this] {
				if (auto helper = StartReady())
					Keep(std::move(helper));
			});
		for (auto& thread : starting)
			thread.join();
	}

	// A helper that has said it is ready, or null (the first report will say why).
	std::unique_ptr<HelperProcess> StartReady()
	{
		int error = 0;
		auto helper = HelperProcess::Start(Program(), &error);
		if (!helper)
			return nullptr;
		std::vector<uint8> ready;
		if (wire::Receive(helper->Socket(), wire::Kind::Ready, &ready, nullptr,
				wire::Wait{Clock::now() + fOptions.deadline, fOptions.cancel}) != Outcome::Done)
			return nullptr;
		return helper;
	}

	// Kills and reaps `helper`, and tells the options' observer how it went.
	void End(std::unique_ptr<HelperProcess> helper, const std::string& failure)
	{
		helper->Kill();
		const auto ending = helper->Reap(std::chrono::milliseconds(100));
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

		OpenedFile file = OpenMediaFile(ref.path);
		if (file.status != B_OK) {
			fStatus = file.status;
			fPool->Keep(std::move(helper));
			return;
		}
		const auto started = Clock::now();
		const wire::Request request{wire::RequestName(ref.path).value_or("media"), file.size};
		const wire::Wait wait{deadline, cancel};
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
		const std::string program = fPool->Program();
		int error = 0;
		auto helper = HelperProcess::Start(program, &error);
		if (!helper) {
			Fail({kStatusParserFailed,
				"cannot start the parser " + program + " (" + std::strerror(error) + ")"});
			return nullptr;
		}
		std::vector<uint8> ready;
		if (const Outcome got = wire::Receive(helper->Socket(), wire::Kind::Ready, &ready, nullptr,
				wire::Wait{deadline, cancel});
			got != Outcome::Done) {
			GiveUp(std::move(helper), got);
			return nullptr;
		}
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

void PrestartHelper()
{
	std::thread([pool = DefaultPool()] {
		if (auto helper = pool->StartReady())
			pool->Keep(std::move(helper));
	}).detach();
}

std::string InstalledHelperPath()
{
	char self[PATH_MAX];
	const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length <= 0)
		return VANTORA_HELPER_FROM_BIN;
	std::string path(self, static_cast<size_t>(length));
	path.resize(path.find_last_of('/') + 1);
	return path + VANTORA_HELPER_FROM_BIN;
}

void SetDefaultHelperPath(std::string program)
{
	std::lock_guard guard(gDefaultHelperMutex);
	DefaultHelper() = std::move(program);
}
