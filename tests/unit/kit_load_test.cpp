// Loopers under load: a thread that wants the lock of a looper with a long queue waits for
// the message at hand only, and one that gives up waiting leaves the loop running. The
// application quitting while fifty windows are busy, some of them asked to close behind
// their work: the application does not wait at their locks, each window finishes, is asked
// once, and is deleted before Run returns.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "kit/AppDefs.h"
#include "kit/Application.h"
#include "kit/GraphicsDefs.h"
#include "kit/Looper.h"
#include "kit/Message.h"
#include "kit/Window.h"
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
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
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

// A window that works on kBlock until the shared gate opens, as a main window reports.
class BusyWindow : public BWindow {
public:
	BusyWindow(Signal* gate, std::atomic<int>* entered, std::atomic<int>* deletedBadly,
		std::atomic<int>* deleted)
		: BWindow(BRect(0, 0, 99, 99), "busy", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
		  fGate(gate), fEntered(entered), fDeletedBadly(deletedBadly),
		  fDeleted(deleted)
	{
	}
	// Counted as deleted badly when its work was cut short or it was not asked exactly once.
	~BusyWindow() override
	{
		if (!fFinished || asked.load() != 1)
			++*fDeletedBadly;
		++*fDeleted;
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kBlock) {
			BWindow::MessageReceived(message);
			return;
		}
		++*fEntered;
		fGate->Wait();
		fFinished = true;
	}
	bool QuitRequested() override
	{
		++asked;
		// As a main window does: tell the application, which may be quitting.
		be_app->PostMessage(kCount);
		return true;
	}
	std::atomic<int> asked{0};

private:
	Signal* fGate;
	std::atomic<int>* fEntered;
	std::atomic<int>* fDeletedBadly;
	std::atomic<int>* fDeleted;
	bool fFinished = false;
};

TEST(ApplicationLoad, QuitWhileFiftyWindowsWorkAsksEachAfterItsWorkAndDeletesThemAll)
{
	constexpr int kWindows = 50;
	class App : public BApplication {
	public:
		App() : BApplication("application/x-vnd.test") {}
		void ReadyToRun() override
		{
			for (int i = 0; i < kWindows; ++i) {
				auto* window = new BusyWindow(&gate, &entered, &deletedBadly, &deleted);
				window->Show();
				window->PostMessage(kBlock);
				// Every other window is also asked to close, behind its work.
				if (i % 2 == 1)
					window->PostMessage(B_QUIT_REQUESTED);
			}
		}
		Signal gate;
		std::atomic<int> entered{0};
		std::atomic<int> deletedBadly{0};
		std::atomic<int> deleted{0};
	} app;

	std::atomic<bool> allEntered{false};
	std::atomic<bool> appAnswered{false};
	std::thread driver([&] {
		allEntered = WaitUntil([&] { return app.entered.load() == kWindows; });
		app.PostMessage(B_QUIT_REQUESTED);
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		// The quit does not sit at a busy window's lock: the application stays free.
		appAnswered = app.LockWithTimeout(5'000'000) == B_OK;
		if (appAnswered)
			app.Unlock();
		app.gate.Set();
	});
	app.Run();
	driver.join();

	EXPECT_TRUE(allEntered);
	EXPECT_TRUE(appAnswered);
	EXPECT_EQ(app.deleted.load(), kWindows);
	// None was deleted before its work was done, or asked to quit other than once.
	EXPECT_EQ(app.deletedBadly.load(), 0);
	EXPECT_EQ(app.CountWindows(), 0);
}

}  // namespace
