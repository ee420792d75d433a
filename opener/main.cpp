// vantora-opener: opens dropped files for the programs, apart from them. Started by a
// program with its channel as descriptor 3, it answers one path after another with the file
// opened as the media kit opens a dropped file (media/FileOpening.h) and its descriptor, or,
// asked only to look, with whether the path names a folder. An
// open or a path lookup that a stalled network or FUSE mount holds then holds this process
// alone: the program gives up on it at its report's deadline, kills it, and ends whenever
// it likes. It ends when the program closes the channel, or goes. Not for running by hand.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "media/FileOpening.h"
#include "wire/Channel.h"
#include "wire/Messages.h"

namespace {

// What `path` names, through links, opening nothing: EISDIR for a folder, ENOTDIR for
// anything else, or why it cannot be looked at.
status_t Look(const std::string& path)
{
	struct stat info {};
	if (stat(path.c_str(), &info) != 0)
		return errno;
	return S_ISDIR(info.st_mode) ? EISDIR : ENOTDIR;
}

}  // namespace

int main()
{
	// Gone with the program that started it, even while an open holds it.
	const pid_t parent = getppid();
	if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != parent)
		return 0;
	for (;;) {
		std::vector<uint8> message;
		const wire::Outcome got = wire::Receive(wire::kChannel, wire::Kind::Open, &message);
		if (got == wire::Outcome::Closed)
			return 0;
		const auto open = got == wire::Outcome::Done ? wire::DecodeOpen(message) : std::nullopt;
		if (!open)
			return 1;
		if (open->lookOnly) {
			if (wire::Send(wire::kChannel, wire::EncodeOpened({Look(open->path), 0})) != wire::Outcome::Done)
				return 0;
			continue;
		}
		const OpenedFile file = OpenMediaFile(open->path);
		if (wire::Send(wire::kChannel, wire::EncodeOpened({file.status, file.size}), file.fd.Get())
			!= wire::Outcome::Done)
			return 0;
	}
}
