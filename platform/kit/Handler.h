// BHandler: something that messages can be addressed to. Its hooks run on its looper's
// thread.
#pragma once

#include <string>

class BLooper;
class BMessage;

class BHandler {
public:
	explicit BHandler(const char* name = nullptr) : fName(name ? name : "") {}
	virtual ~BHandler() = default;

	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;

	// The default does nothing: an unhandled message is dropped.
	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const { return fLooper; }
	const char* Name() const { return fName.c_str(); }

protected:
	friend class BLooper;
	void SetLooper(BLooper* looper) { fLooper = looper; }

private:
	std::string fName;
	BLooper* fLooper = nullptr;
};
