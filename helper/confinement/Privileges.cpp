#include "confinement/Privileges.h"

#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// nobody and nogroup: the user that owns nothing.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Empties the bounding set, so that no capability can ever come back. Needs CAP_SETPCAP:
// without it (a helper not started by root) there is nothing in the other sets to bound.
void EmptyBoundingSet()
{
	// Up to the last capability this kernel knows, past which it answers EINVAL.
	for (int cap = 0; prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0; ++cap) {
	}
}

bool DropCapabilities(std::string* whyNot)
{
	__user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
	if (syscall(SYS_capset, &header, none) != 0) {
		*whyNot = std::string("cannot drop capabilities: ") + std::strerror(errno);
		return false;
	}
	// Kernels without ambient capabilities have none to clear.
	if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
		*whyNot = std::string("cannot clear the ambient capabilities: ") + std::strerror(errno);
		return false;
	}
	return true;
}

}  // namespace

bool GiveUpPrivileges(std::string* whyNot)
{
	if (chdir("/") != 0) {
		*whyNot = std::string("cannot leave the working directory: ") + std::strerror(errno);
		return false;
	}
	EmptyBoundingSet();
	// Root becomes nobody, where it may: in a container that maps no such user it stays root,
	// without capabilities.
	if (getuid() == 0 || geteuid() == 0) {
		if (setgroups(0, nullptr) == 0 && setresgid(kNoGroup, kNoGroup, kNoGroup) == 0)
			setresuid(kNobody, kNobody, kNobody);
	}
	// A user namespace of its own that maps no user: whatever the helper was, it holds
	// nothing over anything outside. Where the system allows none, the steps above stand.
	// Entering one grants every capability inside it, which goes at once. (All of this
	// costs about 0.1 ms of a start of 2 ms started by a user, 0.2 ms by root: bench/README.md.)
	if (unshare(CLONE_NEWUSER) == 0)
		EmptyBoundingSet();
	return DropCapabilities(whyNot);
}
