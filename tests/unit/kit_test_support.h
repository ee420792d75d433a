// Bounded waits for the kit's thread tests: every wait gives up after kTimeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kit_test {

using namespace std::chrono_literals;
constexpr auto kTimeout = 20s;

// A gate that opens once.
class Signal {
public:
	void Set()
	{
		{
			std::lock_guard guard(fMutex);
			fSet = true;
		}
		fChanged.notify_all();
	}
	bool Wait(std::chrono::milliseconds timeout = kTimeout)
	{
		std::unique_lock guard(fMutex);
		return fChanged.wait_for(guard, timeout, [this] { return fSet; });
	}
	bool IsSet() const
	{
		std::lock_guard guard(fMutex);
		return fSet;
	}

private:
	mutable std::mutex fMutex;
	std::condition_variable fChanged;
	bool fSet = false;
};

// Polls `done` until it holds or the timeout passes.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kTimeout)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (!done()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(1ms);
	}
	return true;
}

}  // namespace kit_test
