/*
 * Runs reports on worker threads and hands their entries to one writer, the thread that calls Run.
 * Each worker takes an input together with its sequence number, makes the report with no lock
 * held, and places the entry in fWaiting, whose front is the next one to write. Run pops that
 * front, which makes room and wakes the workers waiting for it. The counters are shared under
 * fMutex; where both mutexes are held, fInputsMutex is taken first.
 */
#include "Batch.h"

#include <chrono>

namespace {

constexpr std::chrono::milliseconds kTick{100};

}  // namespace

namespace {

size_t SizeOf(const Entry& entry)
{
	return entry.out.size() + entry.err.size();
}

}  // namespace

Batch::Batch(Inputs& inputs, size_t workers, size_t held, size_t heldBytes, Report report)
	: fInputs(inputs),
	  fWorkers(workers),
	  fWindow(workers + held),
	  fHeldBytesLimit(heldBytes),
	  fReport(std::move(report))
{
}

Batch::~Batch()
{
	Stop();
	for (auto& thread : fThreads) {
		if (thread.joinable())
			thread.join();
	}
}

bool Batch::Run(const std::function<bool(Entry&)>& write, const std::function<void()>& tick)
{
	for (size_t i = 0; i < fWorkers; ++i)
		fThreads.emplace_back([this] { Work(); });

	bool complete = false;
	std::unique_lock lock(fMutex);
	for (;;) {
		if (fStopped)
			break;
		if (!fWaiting.empty() && fWaiting.front()) {
			Entry entry = std::move(*fWaiting.front());
			fWaiting.pop_front();
			++fWritten;
			fHeldBytes -= SizeOf(entry);
			fRoom.notify_all();
			lock.unlock();
			const bool written = write(entry);
			tick();
			lock.lock();
			if (!written) {
				fStopped = true;
				fRoom.notify_all();
				break;
			}
			continue;
		}
		if (fAllTaken && fWritten == fTaken) {
			complete = true;
			break;
		}
		if (fReady.wait_for(lock, kTick) == std::cv_status::timeout) {
			lock.unlock();
			tick();
			lock.lock();
		}
	}
	// The lock must go before the joins: a worker still finishing a report needs fMutex to place
	// it.
	lock.unlock();
	for (auto& thread : fThreads)
		thread.join();
	fThreads.clear();
	return complete;
}

void Batch::Stop()
{
	std::lock_guard lock(fMutex);
	fStopped = true;
	fRoom.notify_all();
	fReady.notify_all();
}

uint64_t Batch::Written() const
{
	std::lock_guard lock(fMutex);
	return fWritten;
}

uint64_t Batch::Taken() const
{
	std::lock_guard lock(fMutex);
	return fTaken;
}

bool Batch::AllTaken() const
{
	std::lock_guard lock(fMutex);
	return fAllTaken;
}

void Batch::Work()
{
	for (;;) {
		std::optional<Input> input;
		uint64_t sequence = 0;
		{
			std::lock_guard taking(fInputsMutex);
			{
				std::unique_lock lock(fMutex);
				// Bytes are checked before the taking, so reports under way can still push them
				// past the limit. A full buffer cannot block itself: an entry missing at the front
				// belongs to a worker that has already passed this wait.
				fRoom.wait(lock, [this] {
					return fStopped || fAllTaken
						|| (fTaken < fWritten + fWindow && fHeldBytes < fHeldBytesLimit);
				});
				if (fStopped || fAllTaken)
					break;
			}
			input = fInputs.Next();
			std::lock_guard lock(fMutex);
			if (!input) {
				fAllTaken = true;
				fRoom.notify_all();
				fReady.notify_all();
				break;
			}
			sequence = fTaken++;
		}
		if (input->path.empty()) {
			Place(sequence, Entry{{}, input->problem, input->failed});
			continue;
		}
		Place(sequence, fReport(input->path));
	}
}

void Batch::Place(uint64_t sequence, Entry entry)
{
	std::lock_guard lock(fMutex);
	// With 5 written, entry 7 goes to slot 2; slots 0 and 1 stay empty until 5 and 6 arrive.
	const uint64_t at = sequence - fWritten;
	if (fWaiting.size() <= at)
		fWaiting.resize(at + 1);
	fHeldBytes += SizeOf(entry);
	fWaiting[at] = std::move(entry);
	fReady.notify_all();
}
