// vantora-helper: the parsing helper. The only program that runs FFmpeg. Started by the
// isolated reader with its channel as descriptor 3 and nothing else open, it confines
// itself before it reads a byte, says it is ready, and then answers one request after
// another: each brings a file's descriptor, and gets every record of that file's report.
// It ends when the caller closes the channel. Not for running by hand.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "MemoryWatch.h"
#include "media/MediaReader.h"
#include "media/MediaRecords.h"
#include "wire/Messages.h"
#include "media/UniqueFd.h"
#include "confinement/Confinement.h"
#include "ffmpeg/FFmpegReader.h"

#ifdef VANTORA_SANITIZED
// The sanitizers' runtime here may not start a symbolizer or stop the world to look for
// leaks: the filter would kill it first. An allocation past the cap fails as it would
// under the address space limit, which a sanitizer build cannot have.
extern "C" const char* __asan_default_options()
{
	return "detect_leaks=0:symbolize=0:allocator_may_return_null=1:max_allocation_size_mb=512";
}
#endif

namespace {

using wire::kChannel;

bool WriteAll(const std::string& bytes)
{
	size_t written = 0;
	while (written < bytes.size()) {
		const ssize_t count = write(kChannel, bytes.data() + written, bytes.size() - written);
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0)
			return false;
		written += static_cast<size_t>(count);
	}
	return true;
}

bool ReadAll(uint8* out, size_t size)
{
	size_t got = 0;
	while (got < size) {
		const ssize_t count = read(kChannel, out + got, size - got);
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0)
			return false;
		got += static_cast<size_t>(count);
	}
	return true;
}

// The next request and its descriptor; nothing once the caller has closed the channel.
// A request that is not one ends the helper.
std::optional<wire::Request> NextRequest(UniqueFd* fd)
{
	std::vector<uint8> message(wire::kHeaderSize);
	alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
	iovec data{message.data(), message.size()};
	msghdr header{};
	header.msg_iov = &data;
	header.msg_iovlen = 1;
	header.msg_control = control;
	header.msg_controllen = sizeof(control);
	ssize_t got = 0;
	do {
		got = recvmsg(kChannel, &header, MSG_CMSG_CLOEXEC);
	} while (got < 0 && errno == EINTR);
	if (got == 0)
		std::_Exit(wire::kExitDone);
	if (got < 0 || (header.msg_flags & MSG_CTRUNC) != 0)
		std::_Exit(wire::kExitBadRequest);
	for (cmsghdr* part = CMSG_FIRSTHDR(&header); part != nullptr; part = CMSG_NXTHDR(&header, part)) {
		if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS
			&& part->cmsg_len == CMSG_LEN(sizeof(int))) {
			int received = -1;
			std::memcpy(&received, CMSG_DATA(part), sizeof(int));
			fd->Reset(received);
		}
	}
	if (!ReadAll(message.data() + got, wire::kHeaderSize - static_cast<size_t>(got)))
		std::_Exit(wire::kExitBadRequest);
	const auto length = wire::BodyLength(message, wire::Kind::Request);
	if (!length || !fd->IsValid())
		std::_Exit(wire::kExitBadRequest);
	message.resize(wire::kHeaderSize + *length);
	if (!ReadAll(message.data() + wire::kHeaderSize, *length))
		std::_Exit(wire::kExitBadRequest);
	auto request = wire::DecodeRequest(message);
	if (!request)
		std::_Exit(wire::kExitBadRequest);
	return request;
}

}  // namespace

int main()
{
	// Our own allocations past the address space limit end the helper with a clear reason;
	// FFmpeg's fail their call, and the file is "Cannot allocate memory" (MemoryWatch.h).
	std::set_new_handler([] { std::_Exit(wire::kExitOutOfMemory); });

	const ConfinementLimits limits{wire::kAddressSpaceLimit, wire::kCpuSecondsLimit,
		wire::kDescriptorLimit};
	std::string whyNot;
	if (!EnterConfinement(limits, kChannel, &whyNot))
		std::_Exit(wire::kExitNoSandbox);
	if (!WriteAll(wire::EncodeReady()))
		std::_Exit(wire::kExitDone);

	for (;;) {
		UniqueFd fd;
		const auto request = NextRequest(&fd);
		memory_watch::BeginParse();
		auto reader = OpenFFmpegReader(std::move(fd), request->size, request->name);
		MediaRecords records = CollectRecords(*reader, wire::kMaxCopyright);
		reader.reset();
		// What was parsed without the memory it asked for is not the file.
		if (memory_watch::EndParse()) {
			records = MediaRecords{};
			records.init = ENOMEM;
		}
		const std::string answer = wire::EncodeAnswer(records);
		if (!WriteAll(answer))
			std::_Exit(wire::kExitDone);
	}
}
