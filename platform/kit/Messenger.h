// BMessenger: a handle to a handler in a looper, usable from any thread. It stays safe to use
// after the looper has quit: sending then fails with B_BAD_PORT_ID and locking fails.
#pragma once

#include <memory>

#include "kit/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;
struct LooperPort;

class BMessenger {
public:
	BMessenger() = default;
	// Addresses `handler` (in its looper) or, with no handler, `looper` itself.
	explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
		status_t* result = nullptr);

	bool IsValid() const;  // false once the looper has quit

	status_t SendMessage(uint32 code) const;
	// Sends a copy of `message`.
	status_t SendMessage(const BMessage& message) const;

	// Locks the target's looper; fails for one that has quit. Unlock through the looper.
	bool LockTarget() const;
	status_t LockTargetWithTimeout(bigtime_t timeout) const;
	// The target's looper while it is locked by the caller; null otherwise.
	BLooper* Target(BHandler** handler = nullptr) const;

	bool operator==(const BMessenger& other) const = default;

private:
	std::shared_ptr<LooperPort> fPort;
	int64 fToken = 0;
};
