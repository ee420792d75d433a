// The caller opens a dropped file through the opener, a process of its own (vantora-opener,
// beside the helper) that opens it as OpenMediaFile does and hands back the descriptor, and
// waits for it no longer than its report may take. An open or a path lookup that a stalled
// network or FUSE mount holds then holds only the opener: the report gives up on it at its
// deadline or when its window closes, the opener is killed (the kernel lets it go when the
// mount answers, and it is reaped then), and the program can end at once. A thread would not
// do: one that the kernel holds keeps its whole process from ending. Openers that answered
// are kept for later files. Any thread.
#pragma once

#include <chrono>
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

// The opener that OpenMediaFileApart starts: vantora-opener beside the helper that the
// default reader starts (InstalledHelperPath).
std::string InstalledOpenerPath();
// The opener OpenMediaFileApart starts: InstalledOpenerPath() unless told otherwise.
std::string OpenerPath();
// Makes it start `program` instead: for test programs, which do not run beside it.
void SetDefaultOpenerPath(std::string program);
