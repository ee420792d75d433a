#include "media/FileOpening.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "media/ReaderStatus.h"

namespace {

status_t StatusFromFileType(mode_t mode)
{
	if (S_ISREG(mode))
		return B_OK;
	return S_ISDIR(mode) ? EISDIR : kStatusNotRegularFile;
}

// B_OK when `fd` is a regular file, with `*info` what fstat says of it.
status_t CheckRegularFile(int fd, struct stat* info)
{
	if (fstat(fd, info) != 0)
		return errno;
	return StatusFromFileType(info->st_mode);
}

// "/proc/self/fd/" and `fd`, into `out`; without allocating, as in a forked child.
void ProcSelfFd(int fd, char (&out)[32])
{
	constexpr char kPrefix[] = "/proc/self/fd/";
	std::memcpy(out, kPrefix, sizeof(kPrefix) - 1);
	char digits[12];
	int count = 0;
	unsigned value = static_cast<unsigned>(fd);
	do {
		digits[count++] = static_cast<char>('0' + value % 10);
		value /= 10;
	} while (value != 0);
	char* at = out + sizeof(kPrefix) - 1;
	while (count > 0)
		*at++ = digits[--count];
	*at = '\0';
}

OpenedFile Failed(status_t status)
{
	OpenedFile file;
	file.status = status;
	return file;
}

}  // namespace

OpenedFile OpenMediaFile(const char* path)
{
	// O_PATH opens nothing: a FIFO is not waited on, a device's driver is not called.
	const UniqueFd located(open(path, O_PATH | O_CLOEXEC));
	if (!located.IsValid())
		return Failed(errno);
	struct stat found {};
	if (const status_t status = CheckRegularFile(located.Get(), &found); status != B_OK)
		return Failed(status);

	// The very inode checked above, whatever the name points at by now. Non-blocking and
	// without a controlling terminal in case it is not what it was, however it could change.
	char self[32];
	ProcSelfFd(located.Get(), self);
	UniqueFd opened(open(self, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
	if (!opened.IsValid())
		return Failed(errno);
	struct stat info {};
	if (const status_t status = CheckRegularFile(opened.Get(), &info); status != B_OK)
		return Failed(status);
	if (info.st_dev != found.st_dev || info.st_ino != found.st_ino)
		return Failed(kStatusNotRegularFile);
	const int flags = fcntl(opened.Get(), F_GETFL);
	if (flags < 0 || fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
		return Failed(errno);
	if (info.st_size == 0)
		return Failed(kStatusEmptyFile);
	OpenedFile file;
	file.fd = std::move(opened);
	file.size = info.st_size;
	file.status = B_OK;
	return file;
}
