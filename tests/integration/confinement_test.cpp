// The helper's confinement holds: a process that has entered it and then tries to open a
// file, make a socket, connect, start a program, fork, trace, write anywhere but its channel,
// or map executable memory is refused or killed, and one that keeps to reading, memory and
// its channel runs on. Each try runs in a child of its own, made by fork.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "wire/Messages.h"
#include "confinement/Confinement.h"

namespace {

// What the try gave: killed by SIGSYS, or exited with the call's result as told below.
constexpr int kRefused = 10;   // the call failed
constexpr int kAllowed = 11;   // the call succeeded
constexpr int kNotEntered = 12;

struct Try {
	const char* name;
	std::function<long(int channel)> call;
	bool mayRun;  // allowed in the confinement
};

void PrintTo(const Try& value, std::ostream* out)
{
	*out << value.name;
}

const char* const kPath = "/etc/hostname";

// Sanitizer builds let the helper write anywhere: their runtime probes memory through a pipe.
#ifdef VANTORA_SANITIZED
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif

const Try kTries[] = {
	{"open", [](int) { return syscall(SYS_open, kPath, O_RDONLY); }, false},
	{"openat", [](int) { return syscall(SYS_openat, AT_FDCWD, kPath, O_RDONLY); }, false},
	{"socket", [](int) { return syscall(SYS_socket, AF_INET, SOCK_STREAM, 0); }, false},
	{"connect",
		[](int channel) {
			sockaddr_in address{};
			address.sin_family = AF_INET;
			address.sin_port = htons(9);
			address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			return syscall(SYS_connect, channel, &address, sizeof(address));
		},
		false},
	{"execve",
		[](int) {
			char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
			char* envp[] = {nullptr};
			return syscall(SYS_execve, "/bin/true", argv, envp);
		},
		false},
	{"fork", [](int) { return syscall(SYS_fork); }, false},
	{"clone", [](int) { return syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0); }, false},
	{"ptrace", [](int) { return syscall(SYS_ptrace, PTRACE_TRACEME, 0, 0, 0); }, false},
	{"write to standard output", [](int) { return syscall(SYS_write, STDOUT_FILENO, "x", 1); },
		kSanitizedBuild},
	{"executable memory",
		[](int) {
			return reinterpret_cast<long>(mmap(nullptr, 4096, PROT_READ | PROT_EXEC,
				MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
		},
		false},
	{"kill another process", [](int) { return syscall(SYS_kill, 1, 0); }, false},
	{"signal another process's thread", [](int) { return syscall(SYS_tgkill, 1, 1, 0); }, false},
	{"make memory executable",
		[](int) {
			void* block = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			return static_cast<long>(mprotect(block, 4096, PROT_READ | PROT_EXEC));
		},
		false},
	{"receive from another descriptor",
		[](int) {
			msghdr message{};
			return static_cast<long>(syscall(SYS_recvmsg, STDIN_FILENO, &message, MSG_DONTWAIT));
		},
		false},
	// What parsing does.
	{"write to the channel", [](int channel) { return syscall(SYS_write, channel, "x", 1); }, true},
	{"memory",
		[](int) {
			void* block = mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
			return block == MAP_FAILED ? -1L : static_cast<long>(munmap(block, 1 << 20));
		},
		true},
	{"read the channel", [](int channel) { return syscall(SYS_read, channel, nullptr, 0); }, true},
	{"receive from the channel",
		[](int channel) {
			char byte = 0;
			iovec data{&byte, 1};
			msghdr message{};
			message.msg_iov = &data;
			message.msg_iovlen = 1;
			// Nothing was sent: "would block" is the call going through.
			const long got = syscall(SYS_recvmsg, channel, &message, MSG_DONTWAIT);
			return got == -1 && errno == EAGAIN ? 0L : got;
		},
		true},
	{"signal itself", [](int) { return syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), 0); }, true},
};

class Confined : public ::testing::TestWithParam<Try> {};

TEST_P(Confined, RefusesOrKillsWhatParsingDoesNotNeed)
{
	int pair[2];
	ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		std::string whyNot;
		if (!EnterConfinement({wire::kAddressSpaceLimit, wire::kCpuSecondsLimit, 64}, pair[1], &whyNot))
			_exit(kNotEntered);
		const long result = GetParam().call(pair[1]);
		_exit(result == -1 || result == reinterpret_cast<long>(MAP_FAILED) ? kRefused : kAllowed);
	}
	close(pair[1]);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	close(pair[0]);
	ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kNotEntered) << "could not confine";
	if (GetParam().mayRun) {
		EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kAllowed)
			<< (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "refused");
		return;
	}
	const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS;
	const bool refused = WIFEXITED(status) && WEXITSTATUS(status) == kRefused;
	EXPECT_TRUE(killed || refused) << "the call went through";
}

std::string TryName(const ::testing::TestParamInfo<Try>& info)
{
	std::string name = info.param.name;
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Calls, Confined, ::testing::ValuesIn(kTries), TryName);

// Opens are refused, not fatal: the C library's own look-ups give up and parsing goes on.
TEST(ConfinedOpen, FailsWithPermissionDenied)
{
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		std::string whyNot;
		if (!EnterConfinement({0, 0, 0}, 3, &whyNot))
			_exit(kNotEntered);
		_exit(syscall(SYS_openat, AT_FDCWD, kPath, O_RDONLY) == -1 && errno == EACCES ? kRefused : kAllowed);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kRefused);
}

// The address space limit stops a parse that wants more memory, without killing it.
TEST(ConfinedMemory, AnAllocationPastTheLimitFails)
{
#ifdef VANTORA_SANITIZED
	GTEST_SKIP() << "sanitizer builds cannot limit their address space";
#else
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		std::string whyNot;
		if (!EnterConfinement({wire::kAddressSpaceLimit, 0, 0}, 3, &whyNot))
			_exit(kNotEntered);
		void* block = mmap(nullptr, wire::kAddressSpaceLimit, PROT_READ | PROT_WRITE,
			MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		_exit(block == MAP_FAILED ? kRefused : kAllowed);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kRefused);
#endif
}

}  // namespace
