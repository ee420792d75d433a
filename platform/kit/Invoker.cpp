/*
 * Pairs a message with an optional explicit target and decides where it goes: to the stored
 * messenger if one was set, otherwise to the window. Invoke sends by that rule at once, while
 * DescribeInvoke records the same choice for the display to use later.
 */
#include "kit/Invoker.h"

#include "kit/DisplayLink.h"
#include "kit/Looper.h"
#include "kit/Window.h"

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
	: fMessage(message)
{
	SetTarget(handler, looper);
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
	fMessage.reset(message);
	return B_OK;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
	if (handler == nullptr && looper == nullptr) {
		fMessenger = BMessenger();
		fHasTarget = false;
		return B_OK;
	}
	status_t status = B_OK;
	BMessenger messenger(handler, looper, &status);
	// On failure the earlier messenger and fHasTarget stay as they were.
	if (status != B_OK)
		return status;
	fMessenger = messenger;
	fHasTarget = true;
	return B_OK;
}

status_t BInvoker::Invoke(BMessage* message)
{
	const BMessage* sent = message != nullptr ? message : fMessage.get();
	if (sent == nullptr)
		return B_BAD_VALUE;
	// An explicit target is final: if sending to it fails, the message does not fall back to the
	// window.
	if (fHasTarget)
		return fMessenger.SendMessage(*sent);
	if (const BWindow* window = InvokerWindow(); window != nullptr)
		return BMessenger(window).SendMessage(*sent);
	return B_BAD_PORT_ID;
}

InvokeState BInvoker::DescribeInvoke(const BWindow* window) const
{
	InvokeState state;
	// A copy: the display sends it from its own thread, and the message may change here.
	if (fMessage)
		state.message = std::make_shared<const BMessage>(*fMessage);
	// With neither a target nor a window, the messenger stays default-constructed.
	if (fHasTarget)
		state.target = fMessenger;
	else if (window != nullptr)
		state.target = BMessenger(window);
	return state;
}
