// The signals that end the reporter (SIGINT, SIGTERM, SIGHUP), taken on a thread of its own
// instead of where they land: made before any other thread, the watch blocks them in the
// calling thread and so in every thread started after it, helpers aside (they start with
// every signal's default). The first one calls `ended` on the watch's thread, once. One the
// program was started to ignore (nohup) stays ignored.
#pragma once

#include <functional>
#include <thread>

#include "media/UniqueFd.h"

class SignalWatch {
public:
	explicit SignalWatch(std::function<void(int signal)> ended);
	// Stops watching; the signals stay blocked.
	~SignalWatch();

	SignalWatch(const SignalWatch&) = delete;
	SignalWatch& operator=(const SignalWatch&) = delete;

private:
	UniqueFd fSignals;
	UniqueFd fStop;
	std::thread fThread;
};
