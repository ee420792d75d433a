// BLooper: a thread with a message queue. PostMessage is safe from any thread. While the
// looper dispatches one message it holds its own lock; Lock() from another thread waits for
// that, and fails once the looper has quit.
#pragma once

#include <memory>

#include "kit/Handler.h"
#include "kit/SupportDefs.h"

class BMessage;

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr);
	~BLooper() override;

	// Queues a message with only `code`, for the looper itself.
	status_t PostMessage(uint32 code);
	// Takes ownership of `message`; `target` null means the looper itself.
	status_t PostMessage(BMessage* message, BHandler* target = nullptr);

	bool Lock();
	void Unlock();
	bool IsLocked() const;  // by the calling thread

	// Hands `message` to `target` (or the looper) on the calling thread, which must hold
	// the lock. Messages the kit itself understands (quit requests) are handled here.
	virtual void DispatchMessage(BMessage* message, BHandler* target);

	// The default agrees.
	virtual bool QuitRequested() { return true; }

	// Adds `handler` to this looper so that messages can be addressed to it.
	void AddHandler(BHandler* handler);

protected:
	struct State;
	std::unique_ptr<State> fState;
};
