/*
 * Holds the process-wide display pointer atomically, so that threads read it without a lock.
 */
#include "kit/DisplayLink.h"

namespace {

std::atomic<DisplayLink*> sDisplay{nullptr};

}  // namespace

DisplayLink* CurrentDisplay()
{
	return sDisplay.load();
}

void SetCurrentDisplay(DisplayLink* display)
{
	sDisplay.store(display);
}
