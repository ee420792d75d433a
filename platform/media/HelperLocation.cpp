// Where the default reader finds its helper: always an absolute path, never one that the
// working directory could decide.
#include <limits.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "media/FileOpener.h"
#include "media/IsolatedReader.h"

#if !defined(VANTORA_HELPER_FROM_BIN) || !defined(VANTORA_INSTALLED_HELPER)
#error "VANTORA_HELPER_FROM_BIN and VANTORA_INSTALLED_HELPER: where the build installs the helper"
#endif

namespace {

// The directory of the running program, with its symbolic links resolved; empty when the
// system does not tell it.
std::string ProgramDirectory()
{
	char path[PATH_MAX];
	std::string program;
	if (const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1); length > 0) {
		program.assign(path, static_cast<size_t>(length));
	} else {
		// Without /proc (a chroot or container that has none): the name the program was
		// started by, when that is absolute. A relative one depends on where it started.
		const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
		if (started == nullptr || started[0] != '/' || realpath(started, path) == nullptr)
			return {};
		program = path;
	}
	if (program.empty() || program[0] != '/')
		return {};
	return program.substr(0, program.find_last_of('/') + 1);
}

}  // namespace

std::string InstalledOpenerPath()
{
	std::string path = InstalledHelperPath();
	return path.substr(0, path.find_last_of('/') + 1) + "vantora-opener";
}

std::string InstalledHelperPath()
{
	const std::string directory = ProgramDirectory();
	if (directory.empty())
		return VANTORA_INSTALLED_HELPER;
	// The directory has no links left in it: its ".." are those of the path as it stands.
	return std::filesystem::path(directory + VANTORA_HELPER_FROM_BIN).lexically_normal().string();
}
