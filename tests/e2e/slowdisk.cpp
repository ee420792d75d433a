// Makes one file read like a file on a stalled disk, for the end-to-end suite: preloaded
// into the program (LD_PRELOAD), it holds the first read of the file whose name is
// VANTORA_E2E_HOLD_NAME until VANTORA_E2E_HOLD_DIR/release exists (60 s at most). It writes
// VANTORA_E2E_HOLD_DIR/entered when it starts holding, so the suite knows the report is
// under way. Every other read goes straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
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

bool IsHeldFile(int fd)
{
	const char* name = std::getenv("VANTORA_E2E_HOLD_NAME");
	if (name == nullptr || *name == '\0')
		return false;
	char path[PATH_MAX];
	const std::string link = "/proc/self/fd/" + std::to_string(fd);
	const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
	if (length <= 0)
		return false;
	path[length] = '\0';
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

// Called before each read: holds the first read of the held file.
void MaybeHold(int fd)
{
	if (sHeld.load() || !IsHeldFile(fd) || sHeld.exchange(true))
		return;
	const int saved = errno;
	Hold();
	errno = saved;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
	static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
	MaybeHold(fd);
	return real(fd, buffer, count);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
	static const auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
	MaybeHold(fd);
	return real(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset)
{
	static const auto real = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
	MaybeHold(fd);
	return real(fd, buffer, count, offset);
}
