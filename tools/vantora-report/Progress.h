// One line on standard error while a long batch runs, when standard error is a terminal:
// files done of the total, files per second and the time left, redrawn at most ten times a
// second, taken away before any other output and at the end. The total of a walk is counted
// beside the batch by a walk of its own (lists on standard input, which cannot be read
// twice, are counted as the batch takes them). Main thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "Options.h"

class Progress {
public:
	// Shows nothing unless standard error is a terminal.
	explicit Progress(const std::vector<Source>& sources, bool followLinks, bool nulSeparated);
	~Progress();

	Progress(const Progress&) = delete;
	Progress& operator=(const Progress&) = delete;

	// Redraws the line when it is due: `done` files written, `taken` taken so far, all of
	// them when `allTaken`.
	void Update(uint64_t done, uint64_t taken, bool allTaken);
	// Takes the line away, if it shows, before other output to the terminal.
	void Clear();

private:
	struct Count {
		std::atomic<uint64_t> files{0};
		std::atomic<bool> done{false};
	};

	const bool fTerminal;
	bool fCountsAll = true;  // false: a list on standard input is left to the batch
	std::shared_ptr<Count> fCount;
	bool fShown = false;
	const std::chrono::steady_clock::time_point fStart;
	std::chrono::steady_clock::time_point fDrawn;
};
