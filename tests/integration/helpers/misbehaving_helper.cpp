// Stand-ins for the parsing helper that go wrong in one way each, for the isolated reader's
// tests (installed through the reader seam; the real helper has no such switches). Built
// once per way, chosen by MISBEHAVIOUR:
//   crash     ready, then dies of SIGSEGV on the first request
//   hang      ready, then never answers
//   silent    never even says it is ready
//   deaf      ready, then never reads its channel again (nor sees it close)
//   garbage   ready, then answers bytes that are no message
//   truncated ready, then announces an answer longer than it sends, and exits
//   lying     ready, then a well-framed answer with a track count out of range
//   exit      ready, then exits with status 3 without answering
//   stuck     as hang, but once killed it cannot go for kStuckSeconds: a tracer of its own
//             holds it at its exit, as the kernel holds a helper whose read a stalled mount
//             never answers. Exits with kNoTracer before it is ready where it cannot be traced.
//   by-name   kept for file after file, each answered as a file of one track, except a
//             file whose name begins with one of the ways above, which goes that way, or
//             with "memory", on which it exits as the helper does past its memory limit
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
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

constexpr unsigned kStuckSeconds = 4;
constexpr int kNoTracer = 4;

// A child that traces this process and, once it is killed, holds it at its exit for
// kStuckSeconds. Returns once the tracing has begun.
void HoldAtExit()
{
	prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
	int traced[2];
	if (pipe(traced) != 0)
		_exit(kNoTracer);
	const pid_t self = getpid();
	if (fork() == 0) {
		close(wire::kChannel);
		char result = ptrace(PTRACE_SEIZE, self, 0, PTRACE_O_TRACEEXIT) == 0 ? 'y' : 'n';
		[[maybe_unused]] const ssize_t told = write(traced[1], &result, 1);
		if (result != 'y')
			_exit(0);
		int status = 0;
		while (waitpid(self, &status, 0) == self) {
			if (WIFEXITED(status) || WIFSIGNALED(status))
				break;
			int deliver = WSTOPSIG(status);
			if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
				sleep(kStuckSeconds);
				deliver = 0;
			}
			ptrace(PTRACE_CONT, self, 0, deliver);
		}
		_exit(0);
	}
	char result = 'n';
	if (read(traced[0], &result, 1) != 1 || result != 'y')
		_exit(kNoTracer);
}

}  // namespace

int main()
{
	std::string way = MISBEHAVIOUR;
	if (way == "silent")
		Forever();
	if (way == "stuck")
		HoldAtExit();
	Send(wire::EncodeReady());
	if (way == "deaf")
		Forever();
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
	if (way == "hang" || way == "stuck")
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
