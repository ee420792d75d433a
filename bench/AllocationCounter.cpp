/*
 * Backs the global new and delete with malloc and free, adding one to a shared atomic counter per
 * request, before malloc runs, so failed requests count too.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> gAllocations{0};

void* Allocate(std::size_t size)
{
	// Relaxed order loses no increments, and no other data depends on the counter.
	gAllocations.fetch_add(1, std::memory_order_relaxed);
	// malloc(0) may return null, which would throw here as if memory had run out.
	if (void* memory = std::malloc(size == 0 ? 1 : size))
		return memory;
	throw std::bad_alloc();
}

}  // namespace

uint64_t AllocationsSoFar()
{
	return gAllocations.load(std::memory_order_relaxed);
}

void* operator new(std::size_t size)
{
	return Allocate(size);
}

void* operator new[](std::size_t size)
{
	return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
	// Not through Allocate: its bad_alloc would terminate the program in a noexcept function;
	// failure returns null.
	gAllocations.fetch_add(1, std::memory_order_relaxed);
	return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
	gAllocations.fetch_add(1, std::memory_order_relaxed);
	return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory) noexcept
{
	std::free(memory);
}

void operator delete[](void* memory) noexcept
{
	std::free(memory);
}

// free needs no size.
void operator delete(void* memory, std::size_t) noexcept
{
	std::free(memory);
}

void operator delete[](void* memory, std::size_t) noexcept
{
	std::free(memory);
}
