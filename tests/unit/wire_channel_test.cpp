// The channel's one send and one receive: a message and its descriptor arrive as they were
// sent, however the bytes are split; every way an exchange can stop has its outcome.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "media/UniqueFd.h"
#include "wire/Channel.h"
#include "wire/Messages.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Pair {
	UniqueFd helper;
	UniqueFd caller;
};

Pair MakePair()
{
	int fds[2] = {-1, -1};
	EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
	return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

wire::Wait Soon(int cancel = -1)
{
	return {Clock::now() + std::chrono::milliseconds(300), cancel};
}

std::string Request()
{
	return wire::EncodeRequest({"clip.wav", 1234});
}

ino_t InodeOf(int fd)
{
	struct stat info {};
	return fstat(fd, &info) == 0 ? info.st_ino : 0;
}

TEST(WireChannel, ARequestArrivesWithItsDescriptor)
{
	Pair pair = MakePair();
	const UniqueFd file(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
	ASSERT_TRUE(file.IsValid());
	ASSERT_EQ(wire::Send(pair.caller.Get(), Request(), file.Get(), Soon()), wire::Outcome::Done);

	std::vector<uint8> message;
	UniqueFd received;
	ASSERT_EQ(wire::Receive(pair.helper.Get(), wire::Kind::Request, &message, &received), wire::Outcome::Done);
	EXPECT_EQ(std::string(message.begin(), message.end()), Request());
	ASSERT_TRUE(received.IsValid());
	EXPECT_NE(received.Get(), file.Get());
	EXPECT_EQ(InodeOf(received.Get()), InodeOf(file.Get()));
	EXPECT_NE(fcntl(received.Get(), F_GETFD) & FD_CLOEXEC, 0);
}

// An answer of megabytes, sent by the helper's blocking write while the caller waits.
TEST(WireChannel, ALargeAnswerArrivesWhole)
{
	Pair pair = MakePair();
	MediaRecords records;
	records.init = B_OK;
	records.copyright = std::string(wire::kMaxCopyright, 'c');
	TrackRecords track;
	track.present = true;
	track.init = B_OK;
	track.encodedStatus = B_OK;
	track.decodedStatus = B_OK;
	records.trackCount = 1000;
	records.tracks.assign(1000, track);
	const std::string answer = wire::EncodeAnswer(records);
	// More than a socket's buffer holds: the write has to wait for the reader.
	ASSERT_GT(answer.size(), 512u * 1024);
	std::thread helper([&] { EXPECT_EQ(wire::Send(pair.helper.Get(), answer), wire::Outcome::Done); });
	std::vector<uint8> message;
	EXPECT_EQ(wire::Receive(pair.caller.Get(), wire::Kind::Answer, &message, nullptr,
				  wire::Wait{Clock::now() + std::chrono::seconds(10)}),
		wire::Outcome::Done);
	helper.join();
	EXPECT_EQ(std::string(message.begin(), message.end()), answer);
}

TEST(WireChannel, BytesThatTrickleInMakeOneMessage)
{
	Pair pair = MakePair();
	const std::string ready = wire::EncodeReady() + wire::EncodeReady();
	std::thread helper([&] {
		for (const char byte : ready) {
			ASSERT_EQ(write(pair.helper.Get(), &byte, 1), 1);
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	});
	// One message at a time: the second is left where it is, for the next receive.
	for (int i = 0; i < 2; ++i) {
		std::vector<uint8> message;
		EXPECT_EQ(wire::Receive(pair.caller.Get(), wire::Kind::Ready, &message, nullptr, Soon()),
			wire::Outcome::Done);
		EXPECT_EQ(std::string(message.begin(), message.end()), wire::EncodeReady());
	}
	helper.join();
}

// A descriptor that comes where none was asked for is not kept.
TEST(WireChannel, ADescriptorNotAskedForIsClosed)
{
	Pair pair = MakePair();
	const UniqueFd file(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
	int before[2];
	ASSERT_EQ(pipe2(before, O_CLOEXEC), 0);
	close(before[0]);
	close(before[1]);
	ASSERT_EQ(wire::Send(pair.helper.Get(), wire::EncodeReady(), file.Get()), wire::Outcome::Done);
	std::vector<uint8> message;
	EXPECT_EQ(wire::Receive(pair.caller.Get(), wire::Kind::Ready, &message, nullptr, Soon()),
		wire::Outcome::Done);
	// The lowest free descriptor is still the one free before the receive.
	const UniqueFd next(open("/dev/null", O_RDONLY | O_CLOEXEC));
	EXPECT_EQ(next.Get(), std::min(before[0], before[1]));
}

// --- how an exchange stops -------------------------------------------------------------

struct Stop {
	const char* what;
	// Does to the helper's end what the case is about, before the caller receives.
	std::function<void(Pair&, int cancel)> apply;
	wire::Outcome outcome;
};

void PrintTo(const Stop& value, std::ostream* out)
{
	*out << value.what;
}

void Write(int fd, const std::string& bytes)
{
	ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

const Stop kStops[] = {
	{"hung up", [](Pair& pair, int) { pair.helper.Reset(); }, wire::Outcome::Closed},
	{"hung up inside the header",
		[](Pair& pair, int) {
			Write(pair.helper.Get(), wire::EncodeReady().substr(0, 5));
			pair.helper.Reset();
		},
		wire::Outcome::Cut},
	{"hung up inside the body",
		[](Pair& pair, int) {
			Write(pair.helper.Get(), Request().substr(0, wire::kHeaderSize + 3));
			pair.helper.Reset();
		},
		wire::Outcome::Cut},
	{"another kind of message", [](Pair& pair, int) { Write(pair.helper.Get(), wire::EncodeReady()); },
		wire::Outcome::Malformed},
	{"not a header", [](Pair& pair, int) { Write(pair.helper.Get(), std::string(wire::kHeaderSize, 'Z')); },
		wire::Outcome::Malformed},
	{"silent", [](Pair&, int) {}, wire::Outcome::TimedOut},
	{"half a message, then silent",
		[](Pair& pair, int) { Write(pair.helper.Get(), Request().substr(0, 7)); },
		wire::Outcome::TimedOut},
	{"cancelled",
		[](Pair&, int cancel) {
			const uint64_t one = 1;
			ASSERT_EQ(write(cancel, &one, sizeof(one)), 8);
		},
		wire::Outcome::Cancelled},
};

class WireChannelStop : public ::testing::TestWithParam<Stop> {};

TEST_P(WireChannelStop, HasItsOutcome)
{
	Pair pair = MakePair();
	const UniqueFd cancel(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
	GetParam().apply(pair, cancel.Get());
	std::vector<uint8> message;
	const auto started = Clock::now();
	EXPECT_EQ(wire::Receive(pair.caller.Get(), wire::Kind::Request, &message, nullptr, Soon(cancel.Get())),
		GetParam().outcome);
	EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
}

INSTANTIATE_TEST_SUITE_P(Ways, WireChannelStop, ::testing::ValuesIn(kStops),
	[](const ::testing::TestParamInfo<Stop>& info) {
		std::string name = info.param.what;
		for (char& c : name) {
			if (!std::isalnum(static_cast<unsigned char>(c)))
				c = '_';
		}
		return name;
	});

TEST(WireChannel, TwoDescriptorsInOneRequestAreMalformed)
{
	Pair pair = MakePair();
	const UniqueFd file(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
	const std::string request = Request();
	ASSERT_EQ(wire::Send(pair.caller.Get(), request.substr(0, 4), file.Get()), wire::Outcome::Done);
	ASSERT_EQ(wire::Send(pair.caller.Get(), request.substr(4), file.Get()), wire::Outcome::Done);
	std::vector<uint8> message;
	UniqueFd received;
	EXPECT_EQ(wire::Receive(pair.helper.Get(), wire::Kind::Request, &message, &received),
		wire::Outcome::Malformed);
}

// The caller sends to a helper that has gone: an outcome, not SIGPIPE.
TEST(WireChannel, SendingToAClosedChannelIsClosed)
{
	Pair pair = MakePair();
	pair.helper.Reset();
	const UniqueFd file(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
	EXPECT_EQ(wire::Send(pair.caller.Get(), Request(), file.Get(), Soon()), wire::Outcome::Closed);
}

}  // namespace
