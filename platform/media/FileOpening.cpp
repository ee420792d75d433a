#include "media/FileOpening.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "media/ReaderStatus.h"

namespace {

status_t StatusFromFileType(mode_t mode)
{
	if (S_ISREG(mode))
		return B_OK;
	return S_ISDIR(mode) ? EISDIR : kStatusNotRegularFile;
}

}  // namespace

OpenedFile OpenMediaFile(const std::string& path)
{
	OpenedFile file;
	// O_PATH opens nothing: a FIFO is not waited on, a device's driver is not called.
	const UniqueFd located(open(path.c_str(), O_PATH | O_CLOEXEC));
	if (!located.IsValid()) {
		file.status = errno;
		return file;
	}
	struct stat found {};
	if (fstat(located.Get(), &found) != 0) {
		file.status = errno;
		return file;
	}
	if (const status_t status = StatusFromFileType(found.st_mode); status != B_OK) {
		file.status = status;
		return file;
	}

	// The very inode checked above, whatever the name points at by now. Non-blocking and
	// without a controlling terminal in case it is not what it was, however it could change.
	const std::string self = "/proc/self/fd/" + std::to_string(located.Get());
	UniqueFd opened(open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
	if (!opened.IsValid()) {
		file.status = errno;
		return file;
	}
	struct stat info {};
	if (fstat(opened.Get(), &info) != 0) {
		file.status = errno;
		return file;
	}
	if (const status_t status = StatusFromFileType(info.st_mode); status != B_OK) {
		file.status = status;
		return file;
	}
	if (info.st_dev != found.st_dev || info.st_ino != found.st_ino) {
		file.status = kStatusNotRegularFile;
		return file;
	}
	const int flags = fcntl(opened.Get(), F_GETFL);
	if (flags < 0 || fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
		file.status = errno;
		return file;
	}
	if (info.st_size == 0) {
		file.status = kStatusEmptyFile;
		return file;
	}
	file.fd = std::move(opened);
	file.size = info.st_size;
	file.status = B_OK;
	return file;
}
