// The channel between the caller and the parsing helper: the one send and the one receive
// that both ends use. A message goes whole (wire/Messages.h frames it), a descriptor rides
// on its first byte (SCM_RIGHTS). Without a `Wait`, both block: the helper's way, whose
// filter lets through only write and recvmsg on its channel. With one, they wait in poll
// until the deadline or until `cancel` is readable: the caller's way, which never waits on
// a helper for longer than it allows. Any thread; one thread at a time per direction.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/SupportDefs.h"
#include "media/UniqueFd.h"
#include "wire/Messages.h"

namespace wire {

enum class Outcome {
	Done,
	Closed,     // the other end hung up before the message began
	Cut,        // ... or inside it
	TimedOut,   // the Wait's deadline passed
	Cancelled,  // the Wait's cancel descriptor became readable
	Malformed,  // not a message of the kind asked for, or a descriptor where none fits
	Failed,     // the channel failed; errno says why
};

struct Wait {
	std::chrono::steady_clock::time_point deadline;
	int cancel = -1;  // none when -1
};

// Sends the whole of `message`, with `fd` attached when it is not -1. Without a descriptor
// it writes; a closed channel then raises SIGPIPE (the helper ends by it, as by a failed
// write). With one, it never raises SIGPIPE.
Outcome Send(int channel, std::string_view message, int fd = -1,
	const std::optional<Wait>& wait = std::nullopt);

// Receives one whole message of `kind`, header included, into `*message`. A descriptor sent
// with it goes to `*fd`; with `fd` null none is taken (the system closes any that came).
Outcome Receive(int channel, Kind kind, std::vector<uint8>* message, UniqueFd* fd = nullptr,
	const std::optional<Wait>& wait = std::nullopt);

}  // namespace wire
