// vantora-opener: opens dropped files for the programs, apart from them. Started by a
// program with its channel as descriptor 3, it answers one path after another with the file
// opened as the media kit opens a dropped file (media/FileOpening.h) and its descriptor, or,
// asked only to look, with whether the path names a folder; for a walk, it opens and lists
// its folders. An open, a path lookup or a listing that a stalled network or FUSE mount
// holds then holds this process alone: the program gives up on it at its report's
// deadline, kills it, and ends whenever it likes. It ends when the program closes the
// channel, or goes. Not for running by hand.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

enum class EntryKind { File, Folder, Other };

EntryKind KindOf(mode_t mode)
{
	if (S_ISREG(mode))
		return EntryKind::File;
	return S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

// What a walk takes of an entry of `folder`: regular files and folders, links only followed.
EntryKind KindOf(int folder, const dirent& found, bool followLinks)
{
	EntryKind kind = EntryKind::Other;
	bool link = found.d_type == DT_LNK;
	if (found.d_type == DT_REG)
		kind = EntryKind::File;
	else if (found.d_type == DT_DIR)
		kind = EntryKind::Folder;
	else if (found.d_type == DT_UNKNOWN) {
		struct stat entry {};
		if (fstatat(folder, found.d_name, &entry, AT_SYMLINK_NOFOLLOW) == 0) {
			link = S_ISLNK(entry.st_mode);
			kind = KindOf(entry.st_mode);
		}
	}
	if (link && followLinks) {
		struct stat target {};
		kind = fstatat(folder, found.d_name, &target, 0) == 0 ? KindOf(target.st_mode) : EntryKind::Other;
	}
	return kind;
}

// A part goes at least this often while the listing goes on, even with nothing in it: the
// caller takes a listing that says nothing for its deadline for a stalled one.
constexpr std::chrono::milliseconds kProgressEvery{250};

// `name` opened as a folder from `parent`, as a walk opens one, and its descriptor handed
// back; then its listing, part by part.
bool ListFolder(const UniqueFd& parent, const std::string& name, bool throughLink, bool followLinks)
{
	const int from = parent.IsValid() ? parent.Get() : AT_FDCWD;
	UniqueFd fd(openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW)));
	wire::FolderOpened opened;
	struct stat info {};
	if (!fd.IsValid() || fstat(fd.Get(), &info) != 0) {
		opened.status = errno;
		fd.Reset();
	} else {
		opened = {B_OK, static_cast<uint64>(info.st_dev), static_cast<uint64>(info.st_ino)};
	}
	if (wire::Send(wire::kChannel, wire::EncodeFolderOpened(opened), fd.Get()) != wire::Outcome::Done)
		return false;
	if (!fd.IsValid())
		return true;
	wire::Entries part;
	DIR* directory = fdopendir(fd.Get());
	if (directory == nullptr) {
		part.last = true;
		part.status = errno;
		return wire::Send(wire::kChannel, wire::EncodeEntries(part)) == wire::Outcome::Done;
	}
	fd.Release();
	auto sent = std::chrono::steady_clock::now();
	bool going = true;
	errno = 0;
	while (const dirent* found = readdir(directory)) {
		const std::string name = found->d_name;
		// A name longer than a leaf's bound is one that no open takes.
		if (name != "." && name != ".." && name.size() <= wire::kMaxName) {
			if (const EntryKind kind = KindOf(dirfd(directory), *found, followLinks); kind != EntryKind::Other)
				part.entries.push_back({name, kind == EntryKind::Folder});
		}
		const auto now = std::chrono::steady_clock::now();
		if (part.entries.size() == wire::kMaxEntries || now - sent >= kProgressEvery) {
			if (wire::Send(wire::kChannel, wire::EncodeEntries(part)) != wire::Outcome::Done) {
				going = false;
				break;
			}
			part.entries.clear();
			sent = now;
		}
		errno = 0;
	}
	const int error = errno;
	closedir(directory);
	if (!going)
		return false;
	part.last = true;
	part.status = error;
	return wire::Send(wire::kChannel, wire::EncodeEntries(part)) == wire::Outcome::Done;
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
		UniqueFd fd;
		const wire::Outcome got = wire::Receive(wire::kChannel, wire::Kind::Open, &message, &fd);
		if (got == wire::Outcome::Closed)
			return 0;
		const auto open = got == wire::Outcome::Done ? wire::DecodeOpen(message) : std::nullopt;
		if (!open)
			return 1;
		if (open->ask == wire::Ask::ListFolder) {
			if (!ListFolder(fd, open->path, open->throughLink, open->followLinks))
				return 0;
			continue;
		}
		fd.Reset();
		if (open->ask == wire::Ask::Look) {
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
