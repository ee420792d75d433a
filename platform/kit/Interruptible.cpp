/*
 * Registers an interrupt function with the calling thread's port for as long as the object lives.
 */
#include "kit/Interruptible.h"

#include <utility>

#include "kit/LooperPort.h"

BInterruptible::BInterruptible(std::function<void()> interrupt) : fPort(LooperPort::Current())
{
	if (fPort)
		fPort->SetInterrupt(std::move(interrupt));
}

BInterruptible::~BInterruptible()
{
	// Waits for an interrupt call in progress, so what the function captured may go afterwards.
	if (fPort)
		fPort->SetInterrupt({});
}
