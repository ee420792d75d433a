// BInterruptible: work on a looper's thread that may wait for long (a report waiting for
// its parsing helper) says how to cut it short. While one lives on a looper's thread, a
// quit request posted to that looper, the looper quitting from another thread, or the
// application's quit asking its windows, calls `interrupt` once, from the thread that asked.
// `interrupt` must return at once and must not lock any looper (it may signal a descriptor).
// An interrupt asked for before the work began is delivered when it begins. On a thread that
// runs no looper (headless reports, tools), nothing ever interrupts the work.
#pragma once

#include <functional>
#include <memory>

struct LooperPort;

class BInterruptible {
public:
	explicit BInterruptible(std::function<void()> interrupt);
	~BInterruptible();

	BInterruptible(const BInterruptible&) = delete;
	BInterruptible& operator=(const BInterruptible&) = delete;

private:
	std::shared_ptr<LooperPort> fPort;
};
