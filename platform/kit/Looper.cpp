#include "kit/Looper.h"

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "kit/Message.h"

struct BLooper::State {
	std::recursive_mutex lock;
	std::thread::id owner;
	int lockCount = 0;
	std::mutex queueMutex;
	std::deque<std::pair<std::unique_ptr<BMessage>, BHandler*>> queue;
};

BLooper::BLooper(const char* name) : BHandler(name), fState(std::make_unique<State>())
{
	SetLooper(this);
}

BLooper::~BLooper() = default;

status_t BLooper::PostMessage(uint32 code)
{
	return PostMessage(new BMessage(code), nullptr);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* target)
{
	std::unique_ptr<BMessage> owned(message);
	if (!owned)
		return B_BAD_VALUE;
	std::lock_guard guard(fState->queueMutex);
	fState->queue.emplace_back(std::move(owned), target);
	return B_OK;
}

bool BLooper::Lock()
{
	fState->lock.lock();
	fState->owner = std::this_thread::get_id();
	++fState->lockCount;
	return true;
}

void BLooper::Unlock()
{
	if (--fState->lockCount == 0)
		fState->owner = std::thread::id();
	fState->lock.unlock();
}

bool BLooper::IsLocked() const
{
	return fState->lockCount > 0 && fState->owner == std::this_thread::get_id();
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target)
{
	if (target == nullptr)
		target = this;
	target->MessageReceived(message);
}

void BLooper::AddHandler(BHandler* handler)
{
	if (handler != nullptr)
		handler->SetLooper(this);
}
