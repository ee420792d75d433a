// The caller's check of the parsing helper's answer, on any bytes a subverted helper could
// send down the channel: they go through the channel's own receive and the answer's
// decoder. A message received is exactly as long as its header says and no longer; an
// answer that passes must be exactly what encoding its records gives back (nothing ignored,
// nothing trailing), and a report made from it must be one a user can see.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "report/FileReport.h"
#include "kit/Entry.h"
#include "media/MediaReader.h"
#include "media/MediaRecords.h"
#include "media/UniqueFd.h"
#include "wire/Channel.h"
#include "wire/Messages.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
	std::fprintf(stderr, "fuzz_wire_answer: %s\n", what);
	std::abort();
}

MediaRecords gRecords;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SetMediaReaderFactory([](const entry_ref&) { return ReplayRecords(gRecords); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
		Fail("no socket pair");
	const UniqueFd helper(pair[0]);
	const UniqueFd caller(pair[1]);
	// The socket's buffer holds more than the fuzzer's longest input: the bytes are all
	// there before the receive begins, and then the helper's end hangs up.
	int room = static_cast<int>(size) + 4096;
	setsockopt(helper.Get(), SOL_SOCKET, SO_SNDBUF, &room, sizeof(room));
	if (size > 0 && write(helper.Get(), bytes, size) != static_cast<ssize_t>(size))
		return 0;
	shutdown(helper.Get(), SHUT_WR);

	std::vector<uint8> message;
	const wire::Outcome got = wire::Receive(caller.Get(), wire::Kind::Answer, &message, nullptr,
		wire::Wait{std::chrono::steady_clock::now() + std::chrono::seconds(10)});
	if (got == wire::Outcome::TimedOut || got == wire::Outcome::Cancelled)
		Fail("the receive waited on bytes that were all there");
	if (got != wire::Outcome::Done)
		return 0;
	if (message.size() > size || std::memcmp(message.data(), bytes, message.size()) != 0)
		Fail("the message received is not the bytes sent");
	auto records = wire::DecodeAnswer(message);
	if (!records)
		return 0;
	const std::string again = wire::EncodeAnswer(*records);
	if (again.size() != message.size() || again.compare(0, again.size(),
			reinterpret_cast<const char*>(message.data()), message.size()) != 0)
		Fail("an accepted answer is not what its records encode to");
	if (records->init != B_OK && (records->copyright || !records->tracks.empty()))
		Fail("a failed file carries records");

	gRecords = std::move(*records);
	const FileReport report = MakeFileReport("/answer");
	const bool valid = report.text.rfind("BMediaFile info :\n", 0) == 0;
	if (report.status == B_OK ? !valid : report.text != "Not a valid media file\n")
		Fail("the report of an accepted answer has neither shape");
	return 0;
}
