// A read() that fails part-way, for one file: preloaded into the program under test
// (LD_PRELOAD), it lets VANTORA_FAULT_AFTER bytes of the file named VANTORA_FAULT_PATH
// through and then fails every read of it with errno VANTORA_FAULT_ERRNO (EIO when unset),
// as a disk with a bad sector or a network share that went away would.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxFd = 4096;
std::atomic<bool> gWatched[kMaxFd];
std::atomic<long long> gDelivered{0};

template <typename Function>
Function Next(const char* name)
{
	return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The file itself, or a watched descriptor of it reopened through /proc/self/fd (how the
// reader opens the inode it checked).
bool IsFaultyPath(const char* path)
{
	const char* faulty = std::getenv("VANTORA_FAULT_PATH");
	if (faulty == nullptr || path == nullptr)
		return false;
	if (std::strcmp(path, faulty) == 0)
		return true;
	constexpr char kSelf[] = "/proc/self/fd/";
	if (std::strncmp(path, kSelf, sizeof(kSelf) - 1) != 0)
		return false;
	const int fd = std::atoi(path + sizeof(kSelf) - 1);
	return fd >= 0 && fd < kMaxFd && gWatched[fd];
}

long long Budget()
{
	const char* after = std::getenv("VANTORA_FAULT_AFTER");
	return after != nullptr ? std::atoll(after) : 0;
}

int FaultErrno()
{
	const char* error = std::getenv("VANTORA_FAULT_ERRNO");
	return error != nullptr ? std::atoi(error) : EIO;
}

int Watch(int fd, const char* path)
{
	if (fd >= 0 && fd < kMaxFd)
		gWatched[fd] = IsFaultyPath(path);
	return fd;
}

mode_t ModeOf(int flags, va_list args)
{
	return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	const mode_t mode = ModeOf(flags, args);
	va_end(args);
	static const auto real = Next<int (*)(const char*, int, ...)>("open");
	return Watch(real(path, flags, mode), path);
}

int open64(const char* path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	const mode_t mode = ModeOf(flags, args);
	va_end(args);
	static const auto real = Next<int (*)(const char*, int, ...)>("open64");
	return Watch(real(path, flags, mode), path);
}

int openat(int dir, const char* path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	const mode_t mode = ModeOf(flags, args);
	va_end(args);
	static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
	return Watch(real(dir, path, flags, mode), path);
}

int openat64(int dir, const char* path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	const mode_t mode = ModeOf(flags, args);
	va_end(args);
	static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
	return Watch(real(dir, path, flags, mode), path);
}

int close(int fd)
{
	if (fd >= 0 && fd < kMaxFd)
		gWatched[fd] = false;
	static const auto real = Next<int (*)(int)>("close");
	return real(fd);
}

ssize_t read(int fd, void* buffer, size_t count)
{
	static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
	if (fd < 0 || fd >= kMaxFd || !gWatched[fd])
		return real(fd, buffer, count);
	const long long left = Budget() - gDelivered;
	if (left <= 0) {
		errno = FaultErrno();
		return -1;
	}
	const ssize_t got = real(fd, buffer, count < static_cast<size_t>(left) ? count : static_cast<size_t>(left));
	if (got > 0)
		gDelivered += got;
	return got;
}

}  // extern "C"
