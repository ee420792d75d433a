// Makes one file open like a file on a stalled disk, for the end-to-end suite: preloaded
// into the program (LD_PRELOAD), it holds the first open of the file whose leaf name is
// VANTORA_E2E_HOLD_NAME until VANTORA_E2E_HOLD_DIR/release exists (60 s at most). It writes
// VANTORA_E2E_HOLD_DIR/entered when it starts holding, so the suite knows the report is
// under way. The open is what the program's opener does, which inherits the program's
// environment and so this library: the reads happen in its parsing helper, which starts
// with an empty environment, out of this library's reach. Every other open goes straight
// through.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::atomic<bool> sHeld{false};

// The next definition of a libc function, past this library.
template <typename Function>
Function Next(const char* name)
{
	void* symbol = dlsym(RTLD_NEXT, name);
	Function function = nullptr;
	std::memcpy(&function, &symbol, sizeof function);
	return function;
}

bool IsHeldPath(const char* path)
{
	const char* name = std::getenv("VANTORA_E2E_HOLD_NAME");
	if (name == nullptr || *name == '\0' || path == nullptr)
		return false;
	const char* slash = std::strrchr(path, '/');
	return std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0;
}

void Hold()
{
	const char* dir = std::getenv("VANTORA_E2E_HOLD_DIR");
	if (dir == nullptr)
		return;
	const std::string entered = std::string(dir) + "/entered";
	const std::string release = std::string(dir) + "/release";
	const int marker = open(entered.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	if (marker >= 0)
		close(marker);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (access(release.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Called before each open: holds the first open of the held file.
void MaybeHold(const char* path)
{
	if (sHeld.load() || !IsHeldPath(path) || sHeld.exchange(true))
		return;
	const int saved = errno;
	Hold();
	errno = saved;
}

mode_t ModeOf(int flags, va_list args)
{
	return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	const mode_t mode = ModeOf(flags, args);
	va_end(args);
	static const auto real = Next<int (*)(const char*, int, ...)>("open");
	MaybeHold(path);
	return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	const mode_t mode = ModeOf(flags, args);
	va_end(args);
	static const auto real = Next<int (*)(const char*, int, ...)>("open64");
	MaybeHold(path);
	return real(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	const mode_t mode = ModeOf(flags, args);
	va_end(args);
	static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
	MaybeHold(path);
	return real(dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...)
{
	va_list args;
	va_start(args, flags);
	const mode_t mode = ModeOf(flags, args);
	va_end(args);
	static const auto real = Next<int (*)(int, const char*, int, ...)>("openat64");
	MaybeHold(path);
	return real(dir, path, flags, mode);
}
