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
#include <span>

namespace {

// Sanitizer builds keep standard error for the sanitizer's reports, and may write to any
// descriptor (the runtime probes memory through a pipe). Their address space is not
// limited: the sanitizer's shadow memory alone reserves terabytes. They are for tests only.
#ifdef VANTORA_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// What the filter is being built for.
struct FilterScope {
	scmp_filter_ctx filter;
	int channel;
};

// An argument rule: adds the call to the filter with what it may be given; 0 or -errno.
using ArgumentRule = int (*)(const FilterScope& scope, int call);

// A rule on one argument of a call. libseccomp's SCMP_An macros build it as a C compound
// literal, which C++ compilers take for an extension (clang warns).
scmp_arg_cmp ArgumentIs(unsigned argument, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0)
{
	return scmp_arg_cmp{argument, op, a, b};
}

int AnyArguments(const FilterScope& scope, int call)
{
	return seccomp_rule_add(scope.filter, SCMP_ACT_ALLOW, call, 0);
}

// Only on the channel: its first argument is the channel's descriptor.
int OnTheChannel(const FilterScope& scope, int call)
{
	return seccomp_rule_add(scope.filter, SCMP_ACT_ALLOW, call, 1,
		ArgumentIs(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(scope.channel)));
}

// Memory that is never executable: PROT_EXEC clear in the protection (the third argument).
int NeverExecutable(const FilterScope& scope, int call)
{
	return seccomp_rule_add(scope.filter, SCMP_ACT_ALLOW, call, 1,
		ArgumentIs(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
}

// To the process itself: its first argument is the process's own id.
int ToItself(const FilterScope& scope, int call)
{
	return seccomp_rule_add(scope.filter, SCMP_ACT_ALLOW, call, 1,
		ArgumentIs(0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid())));
}

// Fails with EACCES whatever it is given; nothing happens.
int FailsWithEacces(const FilterScope& scope, int call)
{
	return seccomp_rule_add(scope.filter, SCMP_ACT_ERRNO(EACCES), call, 0);
}

// A system call the filter lets through (or refuses), what it may be given, and what it is
// for. Everything not listed kills the process.
struct FilterRow {
	const char* name;
	ArgumentRule rule;
	const char* why;
};

constexpr FilterRow kFilter[] = {
	{"read", AnyArguments, "reads the file being parsed"},
	{"lseek", AnyArguments, "seeks in the file being parsed"},
	{"pread64", AnyArguments, "reads a few header bytes of the file being parsed (a RIFX wave's byte order, a WavPack block's channels)"},
	{"recvmsg", OnTheChannel, "receives a request and its file's descriptor"},
	{"write", kSanitized ? AnyArguments : OnTheChannel,
		"sends the answer (sanitizer builds: anywhere, for the runtime's reports and probes)"},
	{"close", AnyArguments, "closes each file once its answer is sent"},
	{"brk", AnyArguments, "memory: the heap"},
	{"mmap", NeverExecutable, "memory: large blocks"},
	{"munmap", AnyArguments, "memory: gives blocks back"},
	{"mremap", AnyArguments, "memory: grows large blocks"},
	{"mprotect", NeverExecutable, "memory: guard pages"},
	{"madvise", AnyArguments, "memory: gives freed pages back"},
	{"futex", AnyArguments, "the C library's locks and one-time initialisation"},
	{"clock_gettime", AnyArguments, "the parse's own deadline (where the vDSO falls back to the kernel)"},
	{"gettimeofday", AnyArguments, "the same, through older calls"},
	{"rt_sigprocmask", AnyArguments, "abort() blocks signals before it raises SIGABRT"},
	{"getpid", AnyArguments, "abort() finds itself to raise SIGABRT"},
	{"gettid", AnyArguments, "abort() finds its thread to raise SIGABRT"},
	{"tgkill", ToItself, "abort() raises SIGABRT"},
	{"exit", AnyArguments, "ends the thread"},
	{"exit_group", AnyArguments, "ends the process"},
	// The C library looks for files of its own on some paths (iconv's modules for a text in
	// an unusual character set, the time zone), and copes when it cannot have them.
	{"open", FailsWithEacces, "the C library's own look-ups give up"},
	{"openat", FailsWithEacces, "as open"},
	{"openat2", FailsWithEacces, "as open"},
};

// Calls the sanitizers' runtime makes on its own (reports, allocator upkeep).
constexpr FilterRow kSanitizerAllowed[] = {
	{"sched_yield", AnyArguments, "sanitizer runtime: its spin locks"},
	{"sigaltstack", AnyArguments, "sanitizer runtime: its signal stack"},
	{"rt_sigaction", AnyArguments, "sanitizer runtime: its fatal-signal handlers"},
	{"rt_sigreturn", AnyArguments, "sanitizer runtime: returning from those handlers"},
	{"getrusage", AnyArguments, "sanitizer runtime: reports"},
	{"prctl", AnyArguments, "sanitizer runtime: reports"},
	{"readlink", AnyArguments, "sanitizer runtime: its module names (fails: no path is readable)"},
	{"uname", AnyArguments, "sanitizer runtime: reports"},
	{"ioctl", AnyArguments, "sanitizer runtime: asks whether stderr is a terminal"},
	{"pipe2", AnyArguments, "sanitizer runtime: tells whether memory is readable by writing it to a pipe"},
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

bool AddRows(const FilterScope& scope, std::span<const FilterRow> rows, std::string* whyNot)
{
	for (const FilterRow& row : rows) {
		const int call = seccomp_syscall_resolve_name(row.name);
		if (call == __NR_SCMP_ERROR) {
			*whyNot = std::string("no system call ") + row.name + " on this machine";
			return false;
		}
		if (const int result = row.rule(scope, call); result != 0) {
			*whyNot = std::string("cannot add the rule for ") + row.name + ": " + std::strerror(-result);
			return false;
		}
	}
	return true;
}

bool AddRules(scmp_filter_ctx filter, int channel, std::string* whyNot)
{
	const FilterScope scope{filter, channel};
	return AddRows(scope, kFilter, whyNot) && (!kSanitized || AddRows(scope, kSanitizerAllowed, whyNot));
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
