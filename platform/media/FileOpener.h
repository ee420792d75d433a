// The caller opens a dropped file through the opener, a process of its own (vantora-opener,
// beside the helper) that opens it as OpenMediaFile does and hands back the descriptor, and
// waits for it no longer than its report may take. An open or a path lookup that a stalled
// network or FUSE mount holds then holds only the opener: the report gives up on it at its
// deadline or when its window closes, the opener is killed (the kernel lets it go when the
// mount answers, and it is reaped then), and the program can end at once. A thread would not
// do: one that the kernel holds keeps its whole process from ending. Openers that answered
// are kept for later files. Any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "media/FileOpening.h"
#include "wire/Channel.h"

// While this many killed openers are still stuck, no other is started: the open fails
// with kStatusStuck instead.
constexpr int kMostStuckOpeners = 3;

// OpenMediaFile's result for `path`; kStatusTimedOut at `wait`'s deadline, kStatusCancelled
// once its cancel descriptor is readable; kStatusStuck while earlier opens are still stuck,
// and kStatusNotInstalled when the opener cannot start or does not answer as one, each with
// `*reason`.
OpenedFile OpenMediaFileApart(const std::string& path, const wire::Wait& wait, std::string* reason);

// Starts `count` openers and keeps them, for as many reports at once: so that they are
// there before the caller opens anything. Each is asked for "/" (no media file) and must
// answer within kReadyDeadline: the installation fault ("installation fault: ..."), or
// empty. Any thread.
std::string StartOpeners(size_t count);

// Whether `path` names a folder, as the opener finds it within `limit`: the caller's own
// look at it could wait on a stalled mount for as long as the mount holds it. A path whose
// lookup does not end by then is taken for no folder (its report then says what it is).
bool IsFolderApart(const std::string& path, std::chrono::milliseconds limit);

// A folder of a walk, opened by an opener.
struct OpenedFolder {
	status_t status = B_NO_INIT;
	UniqueFd fd;  // when B_OK
	dev_t device = 0;
	ino_t inode = 0;
};

// `name` opened as a folder of a walk from the folder `parent` (AT_FDCWD: the working
// directory), through a symbolic link in its place only when `throughLink`, and listed:
// `opened` is handed the folder (its status the open's) and says whether to list it; its
// regular files and folders then go part by part to `take` (the caller holds one part at a
// time), symbolic links taken as what they lead to when `followLinks`, else left out.
// Through an opener: a stalled mount may hold the open or the listing. It waits for the
// opener's next sign of progress no longer than `stall` (kStatusTimedOut), and fails with
// kStatusStuck and kStatusNotInstalled as opens do, with `*reason`. B_OK, or why the open
// or the listing failed (after the entries taken).
status_t ListFolderApart(int parent, const std::string& name, bool throughLink, bool followLinks,
	std::chrono::milliseconds stall, const std::function<bool(OpenedFolder&)>& opened,
	const std::function<void(wire::FolderEntry&)>& take, std::string* reason);

// The opener that OpenMediaFileApart starts: vantora-opener beside the helper that the
// default reader starts (InstalledHelperPath).
std::string InstalledOpenerPath();
// The opener OpenMediaFileApart starts: InstalledOpenerPath() unless told otherwise.
std::string OpenerPath();
// Makes it start `program` instead: for test programs, which do not run beside it.
void SetDefaultOpenerPath(std::string program);
