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

void AwaitRequest()
{
	char buffer[512];
	if (read(wire::kChannel, buffer, sizeof(buffer)) <= 0)
		_exit(0);
}

[[noreturn]] void Forever()
{
	for (;;)
		pause();
}

}  // namespace

int main()
{
	const std::string way = MISBEHAVIOUR;
	if (way == "silent")
		Forever();
	Send(wire::EncodeReady());
	AwaitRequest();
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
	const std::string valid = wire::EncodeAnswer(MediaRecords{B_OK, std::nullopt, 1, B_OK, {}, {TrackRecords{}}, B_OK});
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
	_exit(3);
}
