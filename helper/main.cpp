// vantora-helper: the parsing helper. The only program that runs FFmpeg. Started by the
// isolated reader with its channel as descriptor 3 and nothing else open, it confines
// itself before it reads a byte, says it is ready, and then answers one request after
// another: each brings a file's descriptor, and gets every record of that file's report.
// It ends when the caller closes the channel. Not for running by hand.
#include <malloc.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "MemoryWatch.h"
#include "media/MediaReader.h"
#include "media/MediaRecords.h"
#include "wire/Channel.h"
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

// Blocks up to this size come from the heap; larger ones are mapped and unmapped each.
constexpr int kHeapBlockLimit = 32 * 1024 * 1024;
// Free heap at its top kept for the next file rather than given back.
constexpr int kKeptFreeHeap = 64 * 1024 * 1024;

// The next request and its descriptor. The caller closing the channel ends the helper, and
// so does a request that is not one.
wire::Request NextRequest(UniqueFd* fd)
{
	std::vector<uint8> message;
	switch (wire::Receive(kChannel, wire::Kind::Request, &message, fd)) {
		case wire::Outcome::Done:
			break;
		case wire::Outcome::Closed:
			std::_Exit(wire::kExitDone);
		default:
			std::_Exit(wire::kExitBadRequest);
	}
	auto request = wire::DecodeRequest(message);
	if (!request || !fd->IsValid())
		std::_Exit(wire::kExitBadRequest);
	return *request;
}

}  // namespace

int main()
{
	// Our own allocations past the address space limit end the helper with a clear reason;
	// FFmpeg's fail their call, and the file is "Cannot allocate memory" (MemoryWatch.h).
	std::set_new_handler([] { std::_Exit(wire::kExitOutOfMemory); });
	// A kept helper asks for much the same buffers file after file (a decoder per track
	// while probing, the demuxer's index): kept in the heap between files instead of
	// given back and faulted in again, they cost a page fault each once, not per file.
	mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
	mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);

	const ConfinementLimits limits{wire::kAddressSpaceLimit, wire::kCpuSecondsLimit,
		wire::kDescriptorLimit};
	std::string whyNot;
	if (!EnterConfinement(limits, kChannel, &whyNot))
		std::_Exit(wire::kExitNoSandbox);
	if (wire::Send(kChannel, wire::EncodeReady()) != wire::Outcome::Done)
		std::_Exit(wire::kExitDone);

	for (;;) {
		UniqueFd fd;
		const auto request = NextRequest(&fd);
		memory_watch::BeginParse();
		auto reader = OpenFFmpegReader(std::move(fd), request.size, request.name);
		MediaRecords records = CollectRecords(*reader, wire::kMaxCopyright);
		reader.reset();
		// What was parsed without the memory it asked for is not the file.
		if (memory_watch::EndParse()) {
			records = MediaRecords{};
			records.init = ENOMEM;
		}
		const std::string answer = wire::EncodeAnswer(records);
		if (wire::Send(kChannel, answer) != wire::Outcome::Done)
			std::_Exit(wire::kExitDone);
	}
}
