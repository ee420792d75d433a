/*
 * Runs a thread that takes envelopes from the port, locks the looper, finds the target by its
 * token and dispatches, one message at a time. The queue, the lock and the closed flag live in the
 * shared LooperPort. Closing the port is what ends the loop: Next or LockForDispatch then fails,
 * and the thread waits until the lock is free, drops the queue and calls LoopEnded.
 */
#include "kit/Looper.h"

#include <utility>

#include "kit/AppDefs.h"
#include "kit/LooperPort.h"
#include "kit/Message.h"

BLooper::BLooper(const char* name) : BHandler(name), fPort(std::make_shared<LooperPort>(this))
{
	SetLooper(this);
}

BLooper::~BLooper()
{
	fPort->Close();
	if (fThread.joinable()) {
		// A thread cannot join itself, so a looper deleted on its own thread lets that thread go.
		if (fThread.get_id() == std::this_thread::get_id())
			fThread.detach();
		else
			fThread.join();
	}
	// Handlers may outlive the looper; clearing their back pointers keeps their destructors from
	// calling into it.
	std::lock_guard guard(fHandlersMutex);
	for (auto& [token, handler] : fHandlers)
		handler->SetLooper(nullptr);
	fHandlers.clear();
	SetLooper(nullptr);
}

void BLooper::Run()
{
	if (fThread.joinable() || fPort->IsClosed())
		return;
	fThread = std::thread([this] { Loop(); });
}

void BLooper::Loop()
{
	fPort->SetLoopThread(std::this_thread::get_id());
	LooperPort::SetCurrent(fPort);
	LooperPort::Envelope envelope;
	while (fPort->Next(&envelope)) {
		if (fPort->LockForDispatch() != B_OK)
			break;
		// Looked up only now, under the lock, so a handler removed while its message was queued is
		// not found.
		BHandler* target = envelope.target == 0 ? this : FindHandler(envelope.target);
		// A message for a handler that has gone is dropped.
		if (target != nullptr)
			DispatchMessage(envelope.message.get(), target);
		envelope.message.reset();
		Unlock();
	}
	LooperPort::SetCurrent(nullptr);
	fPort->LockForTeardown();
	fPort->Drain();
	fPort->Unlock();
	// Must stay the last statement: the looper may have deleted itself when this returns.
	LoopEnded();
}

void BLooper::Quit()
{
	fPort->Close();
	// The looper's own thread ends by itself; so does it when the caller holds the lock, and
	// its teardown waits for the Unlock. Only then is fThread touched: it belongs to the
	// thread that called Run().
	if (IsLoopThread() || fPort->HeldByCaller())
		return;
	// Cuts short a long wait in the message at hand, which the join would otherwise sit out.
	fPort->Interrupt();
	if (fThread.joinable())
		fThread.join();
}

bool BLooper::IsRunning() const
{
	return fPort->HasLoopThread() && !fPort->IsClosed();
}

bool BLooper::IsLoopThread() const
{
	return fPort->IsLoopThread();
}

void BLooper::JoinThread()
{
	if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id())
		fThread.join();
}

void BLooper::DetachThread()
{
	if (fThread.joinable())
		fThread.detach();
}

status_t BLooper::PostMessage(uint32 code)
{
	return PostMessage(new BMessage(code), nullptr);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* target)
{
	std::unique_ptr<BMessage> owned(message);
	if (!owned)
		return B_BAD_VALUE;
	if (target != nullptr && target != this && target->Looper() != this)
		return B_BAD_HANDLER;
	const int64 token = target == nullptr || target == this ? 0 : target->Token();
	return fPort->Post(std::move(owned), token);
}

bool BLooper::Lock()
{
	return fPort->Lock(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
	return fPort->Lock(timeout);
}

void BLooper::Unlock()
{
	// The hook runs while the lock is still held, and only for the outermost Unlock: at a count of
	// 2 it is skipped, at 1 it runs.
	if (fPort->HeldOnceByCaller() && !fPort->IsClosed())
		LockReleasing();
	fPort->Unlock();
}

bool BLooper::IsLocked() const
{
	return fPort->HeldByCaller();
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	if (target == nullptr)
		target = this;
	// Posting the request left an interrupt pending. A refusal has to clear it, or the next
	// interruptible work would be cut short at its start.
	if (target == this && message->what == B_QUIT_REQUESTED) {
		if (QuitRequested())
			Quit();
		else
			fPort->ClearInterrupt();
		return;
	}
	target->MessageReceived(message);
}

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this)
		return;
	// Leaves the old looper first, because RemoveHandler resets the handler's looper to null and
	// would undo the SetLooper below.
	if (BLooper* previous = handler->Looper(); previous != nullptr && previous != this)
		previous->RemoveHandler(handler);
	handler->SetLooper(this);
	std::lock_guard guard(fHandlersMutex);
	fHandlers[handler->Token()] = handler;
}

void BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this)
		return;
	std::lock_guard guard(fHandlersMutex);
	// A handler that is not in this map keeps its looper pointer.
	if (fHandlers.erase(handler->Token()) > 0)
		handler->SetLooper(nullptr);
}

BHandler* BLooper::FindHandler(int64 token) const
{
	std::lock_guard guard(fHandlersMutex);
	const auto it = fHandlers.find(token);
	return it == fHandlers.end() ? nullptr : it->second;
}
