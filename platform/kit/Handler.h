// BHandler: something that messages can be addressed to. Its hooks run on its looper's
// thread. Every handler has a token that stays unique for the life of the process, so a
// message addressed to a handler that is gone is dropped rather than delivered to a stranger.
#pragma once

#include <string>

#include "kit/SupportDefs.h"

class BLooper;
class BMessage;

class BHandler {
public:
	explicit BHandler(const char* name = nullptr);
	virtual ~BHandler();

	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;

	// The default does nothing: an unhandled message is dropped.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const { return fLooper; }
	const char* Name() const { return fName.c_str(); }
	int64 Token() const { return fToken; }

protected:
	friend class BLooper;
	void SetLooper(BLooper* looper) { fLooper = looper; }

private:
	std::string fName;
	BLooper* fLooper = nullptr;
	int64 fToken;
};
