// BLooper: a thread with a message queue.
// PostMessage is safe from any thread. While the looper dispatches one message it holds its
// own lock; Lock() from another thread waits for that, and fails once the looper has quit.
// Before Run() (and headless) a looper is a plain object: whoever holds its lock may call
// DispatchMessage on their own thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/Handler.h"
#include "kit/SupportDefs.h"

class BMessage;
struct LooperPort;

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr);
	~BLooper() override;

	// Starts the looper's thread; what was posted before is handled first, in order.
	virtual void Run();
	// Ends the loop after the current message; later posts and locks fail. Called from
	// another thread that does not hold the lock, it also waits for the thread to end.
	// A plain looper is deleted by its owner; windows are deleted by the kit.
	virtual void Quit();

	// Queues a message with only `code`, for the looper itself.
	status_t PostMessage(uint32 code);
	// Takes ownership of `message`; `target` null means the looper itself, otherwise it must
	// be a handler of this looper.
	status_t PostMessage(BMessage* message, BHandler* target = nullptr);

	bool Lock();
	status_t LockWithTimeout(bigtime_t timeout);  // microseconds
	void Unlock();
	bool IsLocked() const;  // by the calling thread

	// Hands `message` to `target` (or the looper) on the calling thread, which must hold
	// the lock. Messages the kit itself understands (quit requests) are handled here.
	virtual void DispatchMessage(BMessage* message, BHandler* target);

	// The default agrees.
	virtual bool QuitRequested() { return true; }

	// Adds `handler` to this looper so that messages can be addressed to it.
	void AddHandler(BHandler* handler);
	void RemoveHandler(BHandler* handler);
	// The handler of this looper with `token`, or null. Call with the lock held.
	BHandler* FindHandler(int64 token) const;

	// True from Run() until the loop has ended.
	bool IsRunning() const;

	std::shared_ptr<LooperPort> Port() const { return fPort; }

protected:
	// Called by the lock holder just before it releases the lock for good (not after the
	// looper has quit). Windows send the display what changed.
	virtual void LockReleasing() {}
	// Called last on the looper's thread once its loop has ended, without the lock (nobody
	// else can take it any more). A looper may delete itself here.
	virtual void LoopEnded() {}
	// True when the calling thread is the looper's own.
	bool IsLoopThread() const;
	// Waits for the looper's thread to end (never from that thread). Used by owners.
	void JoinThread();
	// Lets the thread run on by itself; for a looper that deletes itself from its thread.
	void DetachThread();

private:
	void Loop();

	std::shared_ptr<LooperPort> fPort;
	std::thread fThread;
	mutable std::mutex fHandlersMutex;
	std::map<int64, BHandler*> fHandlers;
};
