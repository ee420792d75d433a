#include "Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "Inputs.h"

namespace {

using Clock = std::chrono::steady_clock;

// Fewer files than this are done before a line would be worth reading.
constexpr uint64_t kFewDozen = 36;
constexpr auto kRedraw = std::chrono::milliseconds(100);

// Back to the start of the line, and the line cleared.
constexpr const char kClear[] = "\r\033[K";

std::string Duration(double seconds)
{
	const long whole = static_cast<long>(seconds + 0.5);
	if (whole < 100)
		return std::to_string(std::max(whole, 1L)) + " s";
	return std::to_string((whole + 30) / 60) + " min";
}

}  // namespace

Progress::Progress(const std::vector<Source>& sources, bool followLinks, bool nulSeparated)
	: fTerminal(isatty(STDERR_FILENO) == 1), fStart(Clock::now()), fDrawn(fStart)
{
	if (!fTerminal)
		return;
	std::vector<Source> countable;
	for (const Source& source : sources) {
		if (source.kind != Source::Kind::List || source.text != "-")
			countable.push_back(source);
		else
			fCountsAll = false;
	}
	fCount = std::make_shared<Count>();
	// Left to itself: a walk may hold up on a slow disk, and the batch need not wait for it.
	std::thread([count = fCount, countable = std::move(countable), followLinks, nulSeparated] {
		Inputs inputs(countable, followLinks, nulSeparated);
		while (auto input = inputs.Next()) {
			if (!input->path.empty())
				count->files.fetch_add(1, std::memory_order_relaxed);
			if (count.use_count() == 1)
				return;  // nobody waits for the total any more
		}
		count->done = true;
	}).detach();
}

Progress::~Progress()
{
	Clear();
}

void Progress::Update(uint64_t done, uint64_t taken, bool allTaken)
{
	if (!fTerminal)
		return;
	const auto now = Clock::now();
	if (fShown && now - fDrawn < kRedraw)
		return;
	// Every input taken: their number. Else what the count found, once it has seen them all.
	const uint64_t total = allTaken ? taken : std::max(taken, fCount->files.load(std::memory_order_relaxed));
	const bool known = allTaken || (fCountsAll && fCount->done);
	if (total <= kFewDozen || done >= total) {
		Clear();
		return;
	}
	const double seconds = std::chrono::duration<double>(now - fStart).count();
	const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
	std::string line = "vantora-report: " + std::to_string(done) + " of " + std::to_string(total)
		+ (known ? "" : "+") + " files";
	if (rate > 0) {
		line += ", " + std::to_string(static_cast<long>(rate + 0.5)) + " files/s";
		if (known)
			line += ", " + Duration(static_cast<double>(total - done) / rate) + " left";
	}
	std::fprintf(stderr, "%s%s", kClear, line.c_str());
	std::fflush(stderr);
	fShown = true;
	fDrawn = now;
}

void Progress::Clear()
{
	if (!fShown)
		return;
	std::fputs(kClear, stderr);
	std::fflush(stderr);
	fShown = false;
}
