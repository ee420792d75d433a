// Stand-ins for the parsing helper that go wrong in one way each, for the isolated reader's
// tests (installed through the reader seam; the real helper has no such switches). Built
// once per way, chosen by MISBEHAVIOUR:
//   crash     ready, then dies of SIGSEGV on the first request
//   hang      ready, then never answers
//   silent    never even says it is ready
//   garbage   ready, then answers bytes that are no message
//   truncated ready, then announces an answer longer than it sends, and exits
//   lying     ready, then a well-framed answer with a track count out of range
//   exit      ready, then exits with status 3 without answering
//   by-name   kept for file after file, each answered as a file of one track, except a
//             file whose name begins with one of the ways above, which goes that way, or
//             with "memory", on which it exits as the helper does past its memory limit
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "wire/Messages.h"

namespace {

void Send(const std::string& bytes)
{
	size_t done = 0;
	while (done < bytes.size()) {
		const ssize_t count = write(wire::kChannel, bytes.data() + done, bytes.size() - done);
		if (count <= 0)
			_exit(1);
		done += static_cast<size_t>(count);
	}
}

// The request's file name; its descriptor is dropped with the ancillary data.
std::string AwaitRequest()
{
	uint8_t buffer[512];
	const ssize_t got = read(wire::kChannel, buffer, sizeof(buffer));
	if (got <= 0)
		_exit(0);
	const auto request = wire::DecodeRequest({buffer, static_cast<size_t>(got)});
	return request ? request->name : std::string();
}

// The way a by-name helper goes for the file `name`.
std::string WayOf(const std::string& name)
{
	for (const char* way : {"crash", "hang", "garbage", "exit", "memory"}) {
		if (name.starts_with(way))
			return way;
	}
	return "by-name";
}

[[noreturn]] void Forever()
{
	for (;;)
		pause();
}

}  // namespace

int main()
{
	std::string way = MISBEHAVIOUR;
	if (way == "silent")
		Forever();
	Send(wire::EncodeReady());
	const std::string name = AwaitRequest();
	const std::string valid = wire::EncodeAnswer(MediaRecords{B_OK, std::nullopt, 1, B_OK, {}, {TrackRecords{}}, B_OK});
	if (way == "by-name") {
		for (way = WayOf(name); way == "by-name"; way = WayOf(AwaitRequest()))
			Send(valid);
	}
	if (way == "crash") {
		// As a crash in the real helper ends it, sanitizers or not.
		signal(SIGSEGV, SIG_DFL);
		raise(SIGSEGV);
	}
	if (way == "hang")
		Forever();
	if (way == "garbage") {
		Send(std::string(4096, '\x5a'));
		Forever();
	}
	if (way == "truncated") {
		Send(valid.substr(0, wire::kHeaderSize) + std::string(3, '\0'));
		_exit(0);
	}
	if (way == "lying") {
		// The answer of a file with one track, its count raised past any file's.
		std::string answer = valid;
		const int32_t tracks = wire::kMaxTracks + 1;
		std::memcpy(answer.data() + wire::kHeaderSize + 4 + 1, &tracks, sizeof(tracks));
		Send(answer);
		Forever();
	}
	if (way == "memory")
		_exit(wire::kExitOutOfMemory);
	_exit(3);
}
