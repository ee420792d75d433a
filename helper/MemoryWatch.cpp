#include "MemoryWatch.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<bool> gParsing{false};
std::atomic<bool> gRefused{false};

}  // namespace

#ifndef VANTORA_SANITIZED

// The C library's allocator under the names it exports for those that stand in front of it.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);
ssize_t __read(int fd, void* buffer, size_t size);
}

namespace {

void* Noted(void* block)
{
	if (block == nullptr && errno == ENOMEM)
		gRefused.store(true, std::memory_order_relaxed);
	return block;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept
{
	return Noted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) noexcept
{
	return Noted(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size) noexcept
{
	// realloc(block, 0) frees the block and may answer null: nothing was refused.
	void* grown = __libc_realloc(block, size);
	return size == 0 ? grown : Noted(grown);
}

void* reallocarray(void* block, size_t count, size_t size) noexcept
{
	size_t total = 0;
	// With a 64-bit size_t, 2^61 elements of 16 bytes would wrap to 0; the call is refused instead
	// and the old block stays untouched.
	if (__builtin_mul_overflow(count, size, &total)) {
		errno = ENOMEM;
		return Noted(nullptr);
	}
	return realloc(block, total);
}

void free(void* block) noexcept
{
	__libc_free(block);
}

void* memalign(size_t alignment, size_t size) noexcept
{
	return Noted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
	return Noted(__libc_memalign(alignment, size));
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept
{
	if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
		return EINVAL;
	const int saved = errno;
	void* block = Noted(__libc_memalign(alignment, size));
	// The error travels in the return value, so the caller's errno is put back, but only after
	// Noted has read it.
	errno = saved;
	if (block == nullptr)
		return ENOMEM;
	*out = block;
	return 0;
}

void* valloc(size_t size) noexcept
{
	return Noted(__libc_valloc(size));
}

void* pvalloc(size_t size) noexcept
{
	return Noted(__libc_pvalloc(size));
}

ssize_t read(int fd, void* buffer, size_t size)
{
	if (gParsing.load(std::memory_order_relaxed) && gRefused.load(std::memory_order_relaxed)) {
		errno = ENOMEM;
		return -1;
	}
	return __read(fd, buffer, size);
}

}  // extern "C"

#endif  // VANTORA_SANITIZED

namespace memory_watch {

void BeginParse()
{
	// Cleared before the parse opens, or a refusal from earlier would fail its first read.
	gRefused.store(false, std::memory_order_relaxed);
	gParsing.store(true, std::memory_order_relaxed);
}

bool EndParse()
{
	gParsing.store(false, std::memory_order_relaxed);
	return gRefused.exchange(false, std::memory_order_relaxed);
}

}  // namespace memory_watch
