/*
 * Implements the queue, the recursive lock and the interrupt slot behind a looper. One mutex
 * guards the queue, the lock state and the closed flag, with one condition variable for the queue
 * and one for the lock; interrupts have a mutex of their own. The loop alternates Next and
 * LockForDispatch, and the latter lets threads blocked in Lock go first. Close wakes all waiters,
 * after which the loop finishes with LockForTeardown and Drain.
 */
#include "kit/LooperPort.h"

#include <chrono>
#include <utility>

#include "kit/AppDefs.h"

namespace {

thread_local std::shared_ptr<LooperPort> tCurrentPort;

}  // namespace

status_t LooperPort::Post(std::unique_ptr<BMessage> message, int64 target)
{
	if (!message)
		return B_BAD_VALUE;
	// Worked out before the message is moved into the queue, which leaves the pointer null.
	const bool quitRequest = message->what == B_QUIT_REQUESTED && target == 0;
	{
		std::lock_guard guard(mutex);
		if (closed)
			return B_BAD_PORT_ID;
		queue.push_back({std::move(message), target});
	}
	queueChanged.notify_one();
	// The looper is to quit: whatever it waits for is not worth waiting for any more.
	if (quitRequest)
		Interrupt();
	return B_OK;
}

status_t LooperPort::PostFirst(std::unique_ptr<BMessage> message, int64 target)
{
	if (!message)
		return B_BAD_VALUE;
	{
		std::lock_guard guard(mutex);
		if (closed)
			return B_BAD_PORT_ID;
		queue.push_front({std::move(message), target});
	}
	queueChanged.notify_one();
	return B_OK;
}

bool LooperPort::Next(Envelope* envelope)
{
	std::unique_lock guard(mutex);
	queueChanged.wait(guard, [this] { return closed || !queue.empty(); });
	// Tested before the queue is read, so messages still queued at Close are not handed out.
	if (closed)
		return false;
	*envelope = std::move(queue.front());
	queue.pop_front();
	return true;
}

status_t LooperPort::Lock(bigtime_t timeout)
{
	const auto me = std::this_thread::get_id();
	std::unique_lock guard(mutex);
	// The holder only nests deeper and never waits. This comes before the closed test, so nesting
	// works even after Close.
	if (lockCount > 0 && owner == me) {
		++lockCount;
		return B_OK;
	}
	const auto ready = [this] { return closed || lockCount == 0; };
	bool got = true;
	// Makes the loop hold back: with lockCount 0 but waiting 1, LockForDispatch keeps sleeping
	// until this thread has had its turn.
	++waiting;
	if (timeout == B_INFINITE_TIMEOUT)
		lockReleased.wait(guard, ready);
	else
		got = lockReleased.wait_for(guard, std::chrono::microseconds(timeout), ready);
	--waiting;
	if (!got || closed) {
		// The loop may be holding back for this waiter.
		guard.unlock();
		lockReleased.notify_all();
		return got ? B_BAD_PORT_ID : B_TIMED_OUT;
	}
	owner = me;
	lockCount = 1;
	return B_OK;
}

status_t LooperPort::LockForDispatch()
{
	const auto me = std::this_thread::get_id();
	std::unique_lock guard(mutex);
	lockReleased.wait(guard, [this] { return closed || (lockCount == 0 && waiting == 0); });
	if (closed)
		return B_BAD_PORT_ID;
	owner = me;
	lockCount = 1;
	return B_OK;
}

void LooperPort::Unlock()
{
	{
		std::lock_guard guard(mutex);
		// A call from a thread that does not hold the lock is ignored.
		if (lockCount == 0 || owner != std::this_thread::get_id())
			return;
		if (--lockCount > 0)
			return;
		owner = std::thread::id();
	}
	// Wakes all, because lockers and the loop share this condition: a single wake-up could go to
	// the loop, which would sleep again while a locker is waiting.
	lockReleased.notify_all();
}

bool LooperPort::HeldByCaller() const
{
	std::lock_guard guard(mutex);
	return lockCount > 0 && owner == std::this_thread::get_id();
}

bool LooperPort::HeldOnceByCaller() const
{
	std::lock_guard guard(mutex);
	return lockCount == 1 && owner == std::this_thread::get_id();
}

void LooperPort::LockForTeardown()
{
	const auto me = std::this_thread::get_id();
	std::unique_lock guard(mutex);
	// Unlike the other lock waits, this one ignores `closed`: the port is already closed, and
	// another thread may still be inside the looper.
	lockReleased.wait(guard, [&] { return lockCount == 0 || owner == me; });
	owner = me;
	++lockCount;
}

void LooperPort::Close()
{
	{
		std::lock_guard guard(mutex);
		closed = true;
		looper = nullptr;
	}
	queueChanged.notify_all();
	lockReleased.notify_all();
}

bool LooperPort::IsClosed() const
{
	std::lock_guard guard(mutex);
	return closed;
}

void LooperPort::Drain()
{
	// Declared before the guard, so it is destroyed after the mutex is released and the messages'
	// destructors run without it.
	std::deque<Envelope> dropped;
	std::lock_guard guard(mutex);
	dropped.swap(queue);
}

void LooperPort::SetLoopThread(std::thread::id id)
{
	std::lock_guard guard(mutex);
	loopThread = id;
}

bool LooperPort::IsLoopThread() const
{
	std::lock_guard guard(mutex);
	return loopThread == std::this_thread::get_id();
}

bool LooperPort::HasLoopThread() const
{
	std::lock_guard guard(mutex);
	return loopThread != std::thread::id();
}

BLooper* LooperPort::Looper() const
{
	std::lock_guard guard(mutex);
	return looper;
}

std::shared_ptr<LooperPort> LooperPort::Current()
{
	return tCurrentPort;
}

void LooperPort::SetCurrent(std::shared_ptr<LooperPort> port)
{
	tCurrentPort = std::move(port);
}

void LooperPort::SetInterrupt(std::function<void()> function)
{
	std::lock_guard guard(interruptMutex);
	interrupt = std::move(function);
	// The pending flag stays set, so later work is interrupted as well until ClearInterrupt.
	if (interrupt && interruptPending)
		interrupt();
}

void LooperPort::Interrupt()
{
	// Held during the call, so SetInterrupt({}) cannot return while the function runs. The
	// function must not call back into the interrupt members, which would lock this mutex again.
	std::lock_guard guard(interruptMutex);
	interruptPending = true;
	if (interrupt)
		interrupt();
}

void LooperPort::ClearInterrupt()
{
	std::lock_guard guard(interruptMutex);
	interruptPending = false;
}
