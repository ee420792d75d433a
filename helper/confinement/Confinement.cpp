#include "confinement/Confinement.h"

#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// A system call the filter lets through (or refuses), with what it is for.
struct AllowedCall {
	const char* name;
	const char* why;
};

// Sanitizer builds keep standard error for the sanitizer's reports, and may write to any
// descriptor (the runtime probes memory through a pipe). Their address space is not
// limited: the sanitizer's shadow memory alone reserves terabytes. They are for tests only.
#ifdef VANTORA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr AllowedCall kAllowed[] = {
	{"read", "reads the file being parsed"},
	{"lseek", "seeks in the file being parsed"},
	{"pread64", "reads a few header bytes of the file being parsed (a RIFX wave's byte order, a WavPack block's channels)"},
	{"recvmsg", "receives a request and its file's descriptor; on the channel only"},
	{"write", "sends the answer; on the channel only"},
	{"close", "closes each file once its answer is sent"},
	{"brk", "memory: the heap"},
	{"mmap", "memory: large blocks; never executable"},
	{"munmap", "memory: gives blocks back"},
	{"mremap", "memory: grows large blocks"},
	{"mprotect", "memory: guard pages; never executable"},
	{"madvise", "memory: gives freed pages back"},
	{"futex", "the C library's locks and one-time initialisation"},
	{"clock_gettime", "the parse's own deadline (where the vDSO falls back to the kernel)"},
	{"gettimeofday", "the same, through older calls"},
	{"rt_sigprocmask", "abort() blocks signals before it raises SIGABRT"},
	{"getpid", "abort() finds itself to raise SIGABRT"},
	{"gettid", "abort() finds its thread to raise SIGABRT"},
	{"tgkill", "abort() raises SIGABRT; to itself only"},
	{"exit", "ends the thread"},
	{"exit_group", "ends the process"},
};

// Calls the sanitizers' runtime makes on its own (reports, allocator upkeep).
constexpr AllowedCall kSanitizerAllowed[] = {
	{"sched_yield", "sanitizer runtime: its spin locks"},
	{"sigaltstack", "sanitizer runtime: its signal stack"},
	{"rt_sigaction", "sanitizer runtime: its fatal-signal handlers"},
	{"rt_sigreturn", "sanitizer runtime: returning from those handlers"},
	{"getrusage", "sanitizer runtime: reports"},
	{"prctl", "sanitizer runtime: reports"},
	{"readlink", "sanitizer runtime: its module names (fails: no path is readable)"},
	{"uname", "sanitizer runtime: reports"},
	{"ioctl", "sanitizer runtime: asks whether stderr is a terminal"},
	{"pipe2", "sanitizer runtime: tells whether memory is readable by writing it to a pipe"},
};

// Opens fail instead of killing: the C library looks for files of its own on some paths
// (iconv's modules for a text in an unusual character set, the time zone), and copes when
// it cannot have them. Nothing is opened either way.
constexpr AllowedCall kRefused[] = {
	{"open", "fails with EACCES: the C library's own look-ups give up"},
	{"openat", "fails with EACCES, as open"},
	{"openat2", "fails with EACCES, as open"},
};

struct FilterDeleter {
	void operator()(scmp_filter_ctx filter) const { seccomp_release(filter); }
};
using FilterPtr = std::unique_ptr<void, FilterDeleter>;

// Lowers both limits to `value`, or to the hard limit already set where that is lower.
bool SetLimit(int resource, uint64_t value, const char* name, std::string* whyNot, uint64_t soft = 0)
{
	rlimit limit{};
	if (getrlimit(resource, &limit) != 0)
		limit.rlim_max = RLIM_INFINITY;
	const rlim_t hard = std::min<rlim_t>(value, limit.rlim_max);
	limit = {soft != 0 ? std::min<rlim_t>(soft, hard) : hard, hard};
	if (setrlimit(resource, &limit) == 0)
		return true;
	*whyNot = std::string("cannot limit ") + name + ": " + std::strerror(errno);
	return false;
}

bool SetLimits(const ConfinementLimits& limits, std::string* whyNot)
{
	if (limits.addressSpace != 0 && !SetLimit(RLIMIT_AS, limits.addressSpace, "address space", whyNot))
		return false;
	// The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
	if (limits.cpuSeconds != 0
		&& !SetLimit(RLIMIT_CPU, limits.cpuSeconds + 1, "CPU time", whyNot, limits.cpuSeconds))
		return false;
	if (limits.descriptors != 0 && !SetLimit(RLIMIT_NOFILE, limits.descriptors, "descriptors", whyNot))
		return false;
	return SetLimit(RLIMIT_FSIZE, 0, "file size", whyNot) && SetLimit(RLIMIT_CORE, 0, "core dumps", whyNot)
		&& SetLimit(RLIMIT_NPROC, 0, "processes", whyNot)
		&& SetLimit(RLIMIT_MEMLOCK, 0, "locked memory", whyNot);
}

bool Allow(scmp_filter_ctx filter, const char* name, std::string* whyNot)
{
	const int call = seccomp_syscall_resolve_name(name);
	if (call == __NR_SCMP_ERROR) {
		*whyNot = std::string("no system call ") + name + " on this machine";
		return false;
	}
	int result = 0;
	const std::string_view which(name);
	if (which == "mmap" || which == "mprotect") {
		result = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
			SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
	} else if (which == "tgkill") {
		result = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1,
			SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid())));
	} else {
		result = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
	}
	if (result != 0) {
		*whyNot = std::string("cannot allow ") + name + ": " + std::strerror(-result);
		return false;
	}
	return true;
}

bool AddRules(scmp_filter_ctx filter, int channel, std::string* whyNot)
{
	const auto allowOn = [&](const char* name, int fd) {
		const int result = seccomp_rule_add(filter, SCMP_ACT_ALLOW,
			seccomp_syscall_resolve_name(name), 1,
			SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd)));
		if (result != 0)
			*whyNot = std::string("cannot allow ") + name + ": " + std::strerror(-result);
		return result == 0;
	};
	for (const AllowedCall& call : kAllowed) {
		const std::string_view name(call.name);
		if (name == "write" || name == "recvmsg") {
			if (kSanitized && name == "write") {
				if (!Allow(filter, call.name, whyNot))
					return false;
				continue;
			}
			if (!allowOn(call.name, channel))
				return false;
		} else if (!Allow(filter, call.name, whyNot)) {
			return false;
		}
	}
	for (const AllowedCall& call : kRefused) {
		if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), seccomp_syscall_resolve_name(call.name), 0) != 0) {
			*whyNot = std::string("cannot refuse ") + call.name;
			return false;
		}
	}
	if (!kSanitized)
		return true;
	for (const AllowedCall& call : kSanitizerAllowed) {
		if (!Allow(filter, call.name, whyNot))
			return false;
	}
	return true;
}

}  // namespace

bool EnterConfinement(const ConfinementLimits& given, int channel, std::string* whyNot)
{
	ConfinementLimits limits = given;
	if (kSanitized)
		limits.addressSpace = 0;
	if (!SetLimits(limits, whyNot))
		return false;
	if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
		*whyNot = std::string("cannot drop privileges: ") + std::strerror(errno);
		return false;
	}
	FilterPtr filter(seccomp_init(SCMP_ACT_KILL_PROCESS));
	if (!filter) {
		*whyNot = "cannot make a seccomp filter";
		return false;
	}
	if (!AddRules(filter.get(), channel, whyNot))
		return false;
	if (const int result = seccomp_load(filter.get()); result != 0) {
		*whyNot = std::string("cannot load the seccomp filter: ") + std::strerror(-result);
		return false;
	}
	return true;
}
