// The reporter's batch on its own, with reports that take their time on many threads: the
// entries come out in input order whatever the workers and the times; no more inputs are
// taken than the window holds; a write that fails, or a stop from another thread, ends the
// run, and nothing is written after it. The inputs are names of nothing, given as they are.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Batch.h"
#include "Inputs.h"

namespace {

std::vector<Source> Names(size_t count)
{
	std::vector<Source> names;
	for (size_t i = 0; i < count; ++i)
		names.push_back({Source::Kind::Name, "/nonexistent/vantora-batch/" + std::to_string(i)});
	return names;
}

// A report that takes a while, the longer the earlier: so that later ones finish first.
Entry SlowReport(const std::string& path, size_t count)
{
	const size_t index = std::stoul(path.substr(path.find_last_of('/') + 1));
	std::this_thread::sleep_for(std::chrono::microseconds((count - index) % 7 * 300));
	return {path + "\n", index % 5 == 0 ? "not " + path + "\n" : "", index % 5 == 0};
}

TEST(Batch, WritesInInputOrderWhateverTheWorkers)
{
	constexpr size_t kCount = 300;
	for (const size_t workers : {1, 2, 8, 32}) {
		Inputs inputs(Names(kCount), false, false);
		Batch batch(inputs, workers, 4, 1 << 20, [](const std::string& path) { return SlowReport(path, kCount); });
		std::vector<std::string> written;
		size_t failed = 0;
		const bool complete = batch.Run(
			[&](Entry& entry) {
				written.push_back(entry.out);
				failed += entry.failed ? 1 : 0;
				return true;
			},
			[] {});
		EXPECT_TRUE(complete);
		ASSERT_EQ(written.size(), kCount) << workers << " workers";
		for (size_t i = 0; i < kCount; ++i)
			EXPECT_EQ(written[i], "/nonexistent/vantora-batch/" + std::to_string(i) + "\n") << workers;
		EXPECT_EQ(failed, kCount / 5);
		EXPECT_EQ(batch.Written(), kCount);
		EXPECT_TRUE(batch.AllTaken());
	}
}

// While the first report is held up, the others finish, and wait for it, only as far as the
// window allows: then no worker takes more.
TEST(Batch, TakesNoMoreThanTheWindowHolds)
{
	constexpr size_t kWorkers = 4;
	constexpr size_t kHeld = 6;
	std::atomic<bool> release{false};
	std::atomic<size_t> started{0};
	Inputs inputs(Names(100), false, false);
	Batch batch(inputs, kWorkers, kHeld, 1 << 20, [&](const std::string& path) {
		started.fetch_add(1);
		if (path.ends_with("/0")) {
			while (!release)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return Entry{path + "\n", {}, false};
	});
	std::thread releaser([&] {
		// Long enough for every worker to run into the window's end.
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		EXPECT_EQ(started.load(), kWorkers + kHeld) << "taken while the first was held";
		EXPECT_EQ(batch.Taken(), kWorkers + kHeld);
		EXPECT_EQ(batch.Written(), 0u);
		release = true;
	});
	size_t written = 0;
	EXPECT_TRUE(batch.Run(
		[&](Entry&) {
			++written;
			return true;
		},
		[] {}));
	releaser.join();
	EXPECT_EQ(written, 100u);
}

// However many entries the window would hold, no more work is taken once the finished
// ones waiting reach the bytes allowed.
TEST(Batch, HoldsNoMoreThanTheBytesAllowed)
{
	constexpr size_t kEntry = 100 << 10;
	std::atomic<bool> release{false};
	Inputs inputs(Names(50), false, false);
	Batch batch(inputs, 2, 1000, 5 * kEntry, [&](const std::string& path) {
		if (path.ends_with("/0")) {
			while (!release)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return Entry{std::string(kEntry, 'x'), {}, false};
	});
	std::thread releaser([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		// The first, and the other worker's five finished entries, which fill the bytes.
		EXPECT_EQ(batch.Taken(), 1u + 5);
		release = true;
	});
	size_t written = 0;
	EXPECT_TRUE(batch.Run(
		[&](Entry& entry) {
			written += entry.out.size() == kEntry ? 1 : 0;
			return true;
		},
		[] {}));
	releaser.join();
	EXPECT_EQ(written, 50u);
}

TEST(Batch, FailedWriteEndsTheRun)
{
	Inputs inputs(Names(1000), false, false);
	Batch batch(inputs, 4, 8, 1 << 20, [](const std::string& path) { return Entry{path, {}, false}; });
	size_t written = 0;
	const bool complete = batch.Run([&](Entry&) { return ++written < 10; }, [] {});
	EXPECT_FALSE(complete);
	EXPECT_EQ(written, 10u) << "written after the write that failed";
	EXPECT_LE(batch.Taken(), 10u + 4 + 8) << "taken past the window";
}

TEST(Batch, StopFromAnotherThreadEndsTheRunAndWritesNoMore)
{
	std::atomic<bool> stopped{false};
	std::atomic<size_t> written{0};
	Inputs inputs(Names(100000), false, false);
	Batch batch(inputs, 8, 16, 1 << 20, [](const std::string& path) {
		std::this_thread::sleep_for(std::chrono::microseconds(100));
		return Entry{path, {}, false};
	});
	std::thread stopper([&] {
		while (written < 10)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		batch.Stop();
		stopped = true;
	});
	size_t afterStop = 0;
	size_t ticks = 0;
	const bool complete = batch.Run(
		[&](Entry&) {
			// One entry may have been on its way out when the stop came; never two.
			afterStop += stopped ? 1 : 0;
			++written;
			return true;
		},
		[&] { ++ticks; });
	stopper.join();
	EXPECT_FALSE(complete);
	EXPECT_LE(afterStop, 1u);
	EXPECT_LT(batch.Written(), 100000u);
	EXPECT_GE(ticks, 10u) << "a tick after each entry written";
}

}  // namespace
