// Opens a dropped file for reading so that only a regular file is ever opened: the name is
// taken without opening what it names (O_PATH), the inode found is checked, and only that
// inode is opened for reading. A name switched to a FIFO or a device in between is never
// opened, so opening has no side effect of its own. Any thread; it allocates nothing and
// makes only system calls, so a forked child of a process with other threads may call it.
#pragma once

#include <string>

#include "kit/SupportDefs.h"
#include "media/UniqueFd.h"

struct OpenedFile {
	UniqueFd fd;   // blocking reads, close-on-exec; invalid when `status` is not B_OK
	int64 size = 0;
	status_t status = B_NO_INIT;
};

// ENOENT, EACCES and the like from the system; EISDIR for a directory, kStatusNotRegularFile
// for anything else that is not a regular file, kStatusEmptyFile for an empty one.
OpenedFile OpenMediaFile(const char* path);
inline OpenedFile OpenMediaFile(const std::string& path)
{
	return OpenMediaFile(path.c_str());
}
