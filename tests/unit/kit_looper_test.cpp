// Loopers: posting from many threads, the lock while a message is dispatched, quitting.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/AppDefs.h"
#include "kit/Looper.h"
#include "kit/Message.h"
#include "kit/Messenger.h"
#include "kit_test_support.h"

namespace {

using kit_test::Signal;
using kit_test::WaitUntil;

constexpr uint32 kRecord = 0x7265636F;
constexpr uint32 kBlock = 0x626C636B;
constexpr uint32 kQuitAfterGate = 0x71676174;

// Records (sender, sequence) of what it receives; kBlock waits for the gate.
class Recorder : public BHandler {
public:
	void MessageReceived(BMessage* message) override
	{
		// Both codes hold the looper inside one dispatch. `entered` tells the test that the
		// handler is running, and `finished` is set before the handler returns, so a thread that
		// gets the lock after the dispatch reads true.
		if (message->what == kBlock || message->what == kQuitAfterGate) {
			entered.Set();
			gate.Wait();
			finished = true;
			if (message->what == kQuitAfterGate)
				Looper()->Quit();
			return;
		}
		int32 sender = -1;
		int32 sequence = -1;
		message->FindInt32("sender", &sender);
		message->FindInt32("sequence", &sequence);
		// This mutex is separate from the looper's lock, so a test can poll Count() while the
		// looper is dispatching.
		std::lock_guard guard(mutex);
		received.emplace_back(sender, sequence);
	}

	size_t Count() const
	{
		std::lock_guard guard(mutex);
		return received.size();
	}

	mutable std::mutex mutex;
	std::vector<std::pair<int32, int32>> received;
	Signal entered;
	Signal gate;
	std::atomic<bool> finished{false};
};

class Agreeing : public BLooper {
public:
	bool QuitRequested() override
	{
		++asked;
		return agree;
	}
	// Refuses by default, so a quit request ends the loop only in a test that sets this first. It
	// is atomic because the test's thread writes it while the looper's thread reads it.
	std::atomic<bool> agree{false};
	std::atomic<int> asked{0};
};

// A running looper with a recorder; quits and is deleted at the end.
struct RunningLooper {
	RunningLooper() : looper(std::make_unique<Agreeing>())
	{
		looper->AddHandler(&recorder);
		looper->Run();
	}
	~RunningLooper()
	{
		// The gate opens first, since Quit would otherwise meet a handler still waiting in a
		// blocked dispatch. Some tests have already quit the looper by now, so Quit has to bear a
		// second call.
		recorder.gate.Set();
		looper->Quit();
		looper->RemoveHandler(&recorder);
	}
	// Declared before the looper and so destroyed after it: the handler outlives the looper that
	// dispatches to it.
	Recorder recorder;
	std::unique_ptr<Agreeing> looper;
};

TEST(Looper, MessagesPostedFromManyThreadsAllArriveInEachSendersOrder)
{
	RunningLooper running;
	constexpr int kSenders = 8;
	constexpr int kEach = 400;
	std::vector<std::thread> senders;
	for (int s = 0; s < kSenders; ++s) {
		senders.emplace_back([&, s] {
			// Aimed at the recorder itself, so both routes end in the same handler and one
			// sequence can be checked across them.
			BMessenger messenger(&running.recorder);
			for (int i = 0; i < kEach; ++i) {
				BMessage message(kRecord);
				message.AddInt32("sender", s);
				message.AddInt32("sequence", i);
				// Half through the looper, half through a messenger: both are thread-safe.
				if (i % 2 == 0) {
					auto* copy = new BMessage(message);
					ASSERT_EQ(running.looper->PostMessage(copy, &running.recorder), B_OK);
				} else {
					ASSERT_EQ(messenger.SendMessage(message), B_OK);
				}
			}
		});
	}
	for (auto& sender : senders)
		sender.join();
	ASSERT_TRUE(WaitUntil([&] { return running.recorder.Count() == kSenders * kEach; }));

	std::map<int32, int32> last;
	std::lock_guard guard(running.recorder.mutex);
	for (const auto& [sender, sequence] : running.recorder.received) {
		// A sender's first message must be 0 and each later one its predecessor plus one: 0, 1, 3
		// fails at 3, and so does a repeated 1. With the total of 3200 reached, nothing was lost
		// either.
		const auto it = last.find(sender);
		EXPECT_TRUE(it == last.end() ? sequence == 0 : sequence == it->second + 1)
			<< "sender " << sender << " sequence " << sequence;
		// Stored even after a mismatch, so one gap is reported once: in 0, 1, 3, 4 the 4 passes
		// again.
		last[sender] = sequence;
	}
	EXPECT_EQ(last.size(), static_cast<size_t>(kSenders));
}

TEST(Looper, LockWaitsWhileAMessageIsDispatched)
{
	RunningLooper running;
	ASSERT_EQ(running.looper->PostMessage(new BMessage(kBlock), &running.recorder), B_OK);
	// Without this wait the lock below could be taken before the dispatch begins, and the timeout
	// would not be seen.
	ASSERT_TRUE(running.recorder.entered.Wait());

	// The looper holds its lock for the whole dispatch.
	EXPECT_EQ(running.looper->LockWithTimeout(20'000), B_TIMED_OUT);

	bool finishedWhenLocked = false;
	std::thread locker([&] {
		ASSERT_TRUE(running.looper->Lock());
		finishedWhenLocked = running.recorder.finished;
		running.looper->Unlock();
	});
	// It does not matter whether the locker already waits at this point: until the handler has set
	// `finished` and returned, the lock is not to be had.
	running.recorder.gate.Set();
	locker.join();
	EXPECT_TRUE(finishedWhenLocked);
}

TEST(Looper, LockIsRecursiveForItsHolder)
{
	RunningLooper running;
	ASSERT_TRUE(running.looper->Lock());
	ASSERT_TRUE(running.looper->Lock());
	running.looper->Unlock();
	// Two locks need two unlocks; after the first the count is still one and the lock held.
	EXPECT_TRUE(running.looper->IsLocked());
	running.looper->Unlock();
	EXPECT_FALSE(running.looper->IsLocked());
}

TEST(Looper, LockPostAndSendFailOnceTheLooperHasQuit)
{
	RunningLooper running;
	const BMessenger messenger(running.looper.get());
	ASSERT_TRUE(messenger.IsValid());
	// Quit ends the loop, but the unique_ptr still owns the object, so the calls below are made on
	// a looper that exists.
	running.looper->Quit();

	EXPECT_FALSE(running.looper->Lock());
	EXPECT_EQ(running.looper->PostMessage(kRecord), B_BAD_PORT_ID);
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_EQ(messenger.SendMessage(kRecord), B_BAD_PORT_ID);
	EXPECT_FALSE(messenger.LockTarget());
}

TEST(Looper, AThreadWaitingForTheLockFailsWhenTheLooperQuits)
{
	RunningLooper running;
	ASSERT_EQ(running.looper->PostMessage(new BMessage(kQuitAfterGate), &running.recorder), B_OK);
	ASSERT_TRUE(running.recorder.entered.Wait());

	std::atomic<int> result{-1};
	// Quit runs inside the dispatch, with the lock held, so the locker must fail whether it was
	// already waiting or comes later. The initial -1 tells a thread that stored no result from a
	// failed lock.
	std::thread locker([&] { result = running.looper->Lock() ? 1 : 0; });
	running.recorder.gate.Set();
	locker.join();
	EXPECT_EQ(result, 0);
}

TEST(Looper, QuitRequestIsAskedAndARefusalKeepsTheLooperRunning)
{
	RunningLooper running;
	ASSERT_EQ(running.looper->PostMessage(B_QUIT_REQUESTED), B_OK);
	BMessage after(kRecord);
	after.AddInt32("sender", 0);
	after.AddInt32("sequence", 0);
	ASSERT_EQ(BMessenger(&running.recorder).SendMessage(after), B_OK);
	// Handled after the refused request: the looper is still there.
	ASSERT_TRUE(WaitUntil([&] { return running.recorder.Count() == 1; }));
	EXPECT_EQ(running.looper->asked, 1);
	ASSERT_TRUE(running.looper->Lock());
	running.looper->Unlock();

	running.looper->agree = true;
	ASSERT_EQ(running.looper->PostMessage(B_QUIT_REQUESTED), B_OK);
	// A new messenger for each poll asks about the looper's present state. `asked` was raised
	// before the loop could end, so it needs no wait of its own.
	EXPECT_TRUE(WaitUntil([&] { return !BMessenger(running.looper.get()).IsValid(); }));
	EXPECT_EQ(running.looper->asked, 2);
}

TEST(Looper, AMessageForAHandlerThatIsGoneIsDropped)
{
	auto looper = std::make_unique<BLooper>("dropper");
	Recorder survivor;
	looper->AddHandler(&survivor);
	{
		// Destroyed at the end of this block, before Run, so its message is certain to be in the
		// queue without a handler. The survivor's message is queued behind it and arrives only if
		// the loop passes over the first.
		auto gone = std::make_unique<Recorder>();
		looper->AddHandler(gone.get());
		ASSERT_EQ(looper->PostMessage(new BMessage(kRecord), gone.get()), B_OK);
	}
	ASSERT_EQ(looper->PostMessage(new BMessage(kRecord), &survivor), B_OK);
	looper->Run();
	EXPECT_TRUE(WaitUntil([&] { return survivor.Count() == 1; }));
	looper->Quit();
	looper->RemoveHandler(&survivor);
}

TEST(Looper, PostingToAHandlerOfAnotherLooperIsRefused)
{
	BLooper mine("mine");
	BLooper other("other");
	Recorder stranger;
	other.AddHandler(&stranger);
	EXPECT_EQ(mine.PostMessage(new BMessage(kRecord), &stranger), B_BAD_HANDLER);
	other.RemoveHandler(&stranger);
}

TEST(Looper, DispatchMessageWorksOnTheCallersThreadBeforeRun)
{
	// The headless report path: lock, dispatch, read, unlock, all on one thread.
	BLooper looper("headless");
	Recorder recorder;
	looper.AddHandler(&recorder);
	BMessage message(kRecord);
	message.AddInt32("sender", 7);
	ASSERT_TRUE(looper.Lock());
	looper.DispatchMessage(&message, &recorder);
	looper.Unlock();
	// No wait is needed: DispatchMessage has called the handler by the time it returns.
	ASSERT_EQ(recorder.Count(), 1u);
	EXPECT_EQ(recorder.received[0].first, 7);
	looper.RemoveHandler(&recorder);
}

}  // namespace
