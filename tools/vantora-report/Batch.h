// Reports many files at once and hands them on in input order. Up to `workers` reports run
// at once, each on a thread of its own; a finished report waits only while one before it
// is still running, and no new work is taken once `held` finished ones, or `heldBytes` of
// them, wait: so memory stays bounded whatever the number of files and their reports, and
// the output is the same whatever the workers.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Inputs.h"

// What one input gives: its text for standard output and for standard error.
struct Entry {
	std::string out;
	std::string err;
	bool failed = false;  // the exit status is 1
	bool installationFault = false;  // `err` says the installation is broken: the batch ends
};

class Batch {
public:
	// Makes a file's entry; called on the workers' threads, several at once.
	using Report = std::function<Entry(const std::string& path)>;

	Batch(Inputs& inputs, size_t workers, size_t held, size_t heldBytes, Report report);
	~Batch();

	Batch(const Batch&) = delete;
	Batch& operator=(const Batch&) = delete;

	// Runs the batch. `write` gets every entry in input order, on the calling thread, and
	// returns false to end the batch there. `tick` is called on that thread after each
	// entry and at least every 100 ms. Returns once the workers have stopped: true when
	// every input was written.
	bool Run(const std::function<bool(Entry&)>& write, const std::function<void()>& tick);

	// Takes no more inputs and makes Run return soon; reports under way finish (cancel them
	// through their reader). Any thread.
	void Stop();

	// Entries written so far; inputs taken so far, and whether they are all taken. Any thread.
	uint64_t Written() const;
	uint64_t Taken() const;
	bool AllTaken() const;

private:
	void Work();
	void Place(uint64_t sequence, Entry entry);

	Inputs& fInputs;
	const size_t fWorkers;
	const uint64_t fWindow;  // inputs taken and not yet written, at most
	const size_t fHeldBytesLimit;
	const Report fReport;

	std::mutex fInputsMutex;  // held while an input is taken: inputs go out in order
	mutable std::mutex fMutex;
	std::condition_variable fRoom;   // the window moved on, or the batch ends
	std::condition_variable fReady;  // an entry is placed, or the inputs ended
	uint64_t fTaken = 0;
	uint64_t fWritten = 0;
	size_t fHeldBytes = 0;  // of the finished entries not yet written
	bool fAllTaken = false;
	bool fStopped = false;
	std::deque<std::optional<Entry>> fWaiting;  // from entry fWritten on
	std::vector<std::thread> fThreads;
};
