// Loopers under load: a thread that wants the lock of a looper with a long queue waits for
// the message at hand only, and one that gives up waiting leaves the loop running.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "kit/GraphicsDefs.h"
#include "kit/Looper.h"
#include "kit/Message.h"
#include "kit_test_support.h"

namespace {

using kit_test::Signal;
using kit_test::WaitUntil;

constexpr uint32 kCount = 0x636F756E;
constexpr uint32 kBlock = 0x626C636B;
constexpr int kQueued = 1000;

class Counter : public BLooper {
public:
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kBlock) {
			entered.Set();
			gate.Wait();
			return;
		}
		if (message->what == kCount)
			++counted;
	}
	Signal entered;
	Signal gate;
	std::atomic<int> counted{0};
};

// A running looper, busy with kBlock, with kQueued messages queued behind it.
struct BusyLooper {
	BusyLooper() : looper(std::make_unique<Counter>())
	{
		looper->Run();
		looper->PostMessage(kBlock);
		for (int i = 0; i < kQueued; ++i)
			looper->PostMessage(kCount);
	}
	~BusyLooper()
	{
		looper->gate.Set();
		looper->Quit();
	}
	std::unique_ptr<Counter> looper;
};

TEST(LooperLoad, ALockWaitsForTheMessageAtHandNotForTheQueueBehindIt)
{
	for (const bigtime_t timeout : {B_INFINITE_TIMEOUT, bigtime_t{20'000'000}}) {
		BusyLooper busy;
		ASSERT_TRUE(busy.looper->entered.Wait());
		std::atomic<int> countedWhenLocked{-1};
		Signal locking;
		std::thread locker([&] {
			locking.Set();
			if (busy.looper->LockWithTimeout(timeout) != B_OK)
				return;
			countedWhenLocked = busy.looper->counted.load();
			busy.looper->Unlock();
		});
		ASSERT_TRUE(locking.Wait());
		// Long enough for the locker to be waiting at the lock.
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		busy.looper->gate.Set();
		locker.join();
		EXPECT_EQ(countedWhenLocked.load(), 0) << "timeout " << timeout;
		EXPECT_TRUE(WaitUntil([&] { return busy.looper->counted.load() == kQueued; }));
	}
}

TEST(LooperLoad, AThreadThatGivesUpWaitingLeavesTheLoopRunning)
{
	BusyLooper busy;
	ASSERT_TRUE(busy.looper->entered.Wait());
	EXPECT_EQ(busy.looper->LockWithTimeout(20'000), B_TIMED_OUT);
	std::thread other([&] { EXPECT_EQ(busy.looper->LockWithTimeout(20'000), B_TIMED_OUT); });
	other.join();
	busy.looper->gate.Set();
	EXPECT_TRUE(WaitUntil([&] { return busy.looper->counted.load() == kQueued; }));
}

}  // namespace
