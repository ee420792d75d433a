// The shared half of a looper: its message queue and its lock. Kit-internal.
// A port outlives its looper: messengers (and the display) keep it, so posting to a looper
// that has quit, or trying to lock it, fails cleanly instead of touching freed memory.
// Every member function is safe from any thread; none of them waits while holding `mutex`.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/Message.h"
#include "kit/SupportDefs.h"

class BLooper;

struct LooperPort {
	struct Envelope {
		std::unique_ptr<BMessage> message;
		int64 target = 0;  // a handler token; 0 for the looper itself
	};

	explicit LooperPort(BLooper* owner) : looper(owner) {}

	// Queues `message`; fails with B_BAD_PORT_ID once the port is closed.
	status_t Post(std::unique_ptr<BMessage> message, int64 target);
	// Queues `message` ahead of everything queued: it is handled right after the message at
	// hand. Fails like Post.
	status_t PostFirst(std::unique_ptr<BMessage> message, int64 target);
	// Waits for the next message; false once the port is closed.
	bool Next(Envelope* envelope);

	// A recursive lock that fails for a closed port. `timeout` in microseconds.
	status_t Lock(bigtime_t timeout);
	// The loop's lock for its next message. Threads already waiting in Lock() go first, so
	// that they wait for the message at hand, not for everything queued behind it.
	status_t LockForDispatch();
	void Unlock();
	bool HeldByCaller() const;
	// True when the caller holds the lock exactly once: the next Unlock releases it.
	bool HeldOnceByCaller() const;
	// After the loop: waits until nobody holds the lock, then takes it for the teardown.
	void LockForTeardown();

	// Posts and locks fail from now on; threads waiting in Lock() wake and fail.
	void Close();
	bool IsClosed() const;
	// Drops what is still queued (after Close).
	void Drain();

	void SetLoopThread(std::thread::id id);
	bool IsLoopThread() const;
	bool HasLoopThread() const;

	// The looper, or null once closed. Valid while the caller holds the lock.
	BLooper* Looper() const;

	// The port of the looper whose loop runs on the calling thread, or null.
	static std::shared_ptr<LooperPort> Current();
	static void SetCurrent(std::shared_ptr<LooperPort> port);

	// What cuts short the work at hand on the loop thread (Interruptible.h); empty when none.
	// Set while an interrupt is pending, the new one is called at once.
	void SetInterrupt(std::function<void()> interrupt);
	// Calls the work's interrupt, or keeps the request for work that begins later. Any thread.
	void Interrupt();
	// The quit was refused: work that begins from now on runs uninterrupted.
	void ClearInterrupt();

private:
	mutable std::mutex mutex;
	std::condition_variable queueChanged;
	std::condition_variable lockReleased;
	std::deque<Envelope> queue;
	bool closed = false;
	std::thread::id owner;
	int32 lockCount = 0;
	int32 waiting = 0;  // threads blocked in Lock()
	std::thread::id loopThread;
	BLooper* looper;
	// Held while an interrupt function is set, cleared or called, so that none is called
	// once its work has ended. Never held with `mutex`.
	mutable std::mutex interruptMutex;
	std::function<void()> interrupt;
	bool interruptPending = false;
};
