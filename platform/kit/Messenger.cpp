/*
 * Keeps a shared port and a token instead of pointers to the looper and handler, so a messenger
 * can outlive both. Sending and locking go through the port, and Target turns the token back into
 * a handler while the caller holds the looper's lock.
 */
#include "kit/Messenger.h"

#include "kit/Looper.h"
#include "kit/LooperPort.h"
#include "kit/Message.h"

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_BAD_VALUE;
	if (handler != nullptr) {
		const BLooper* owner = handler->Looper();
		if (owner != nullptr && (looper == nullptr || looper == owner)) {
			fPort = owner->Port();
			// Token 0 stands for the looper itself, and Target reads it the same way.
			fToken = handler == owner ? 0 : handler->Token();
			status = B_OK;
		} else {
			status = B_BAD_HANDLER;
		}
	} else if (looper != nullptr) {
		fPort = looper->Port();
		status = B_OK;
	}
	if (result != nullptr)
		*result = status;
}

bool BMessenger::IsValid() const
{
	return fPort && !fPort->IsClosed();
}

status_t BMessenger::SendMessage(uint32 code) const
{
	return SendMessage(BMessage(code));
}

status_t BMessenger::SendMessage(const BMessage& message) const
{
	if (!fPort)
		return B_BAD_PORT_ID;
	return fPort->Post(std::make_unique<BMessage>(message), fToken);
}

bool BMessenger::LockTarget() const
{
	return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
	if (!fPort)
		return B_BAD_PORT_ID;
	return fPort->Lock(timeout);
}

BLooper* BMessenger::Target(BHandler** handler) const
{
	if (handler != nullptr)
		*handler = nullptr;
	// Without the lock, the looper could go away while the caller still uses the pointer.
	if (!fPort || !fPort->HeldByCaller())
		return nullptr;
	BLooper* looper = fPort->Looper();
	if (looper != nullptr && handler != nullptr)
		*handler = fToken == 0 ? looper : looper->FindHandler(fToken);
	return looper;
}
