// BInvoker: a message and the target it goes to when something is invoked (a menu item
// chosen, a button clicked). Without a target, the message goes to the window that holds
// the invoker. Set up on the thread that builds the window; the display invokes a copy.
#pragma once

#include <memory>

#include "kit/Message.h"
#include "kit/Messenger.h"
#include "kit/SupportDefs.h"

class BHandler;
class BLooper;
class BWindow;
struct InvokeState;

class BInvoker {
public:
	BInvoker() = default;
	// Takes ownership of `message`.
	BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
	virtual ~BInvoker();

	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;

	// Takes ownership of `message`.
	status_t SetMessage(BMessage* message);
	BMessage* Message() const { return fMessage.get(); }
	uint32 Command() const { return fMessage ? fMessage->what : 0; }

	// `handler` in its looper, or `looper` itself; both null: back to the default.
	status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
	bool HasTarget() const { return fHasTarget; }
	BMessenger Messenger() const { return fMessenger; }

	// Sends a copy of `message`, or of Message() when null, to the target.
	virtual status_t Invoke(BMessage* message = nullptr);

	// What the display needs to invoke this; `window` is the default target.
	InvokeState DescribeInvoke(const BWindow* window) const;

protected:
	// The window the default target is; set by the subclass.
	virtual const BWindow* InvokerWindow() const { return nullptr; }

private:
	std::shared_ptr<BMessage> fMessage;
	BMessenger fMessenger;
	bool fHasTarget = false;
};
