// A stalled mount for the length of a test: the stalled-fuse file system (its lookups of
// "stalled-lookup...", its reads of "stalled-read.wav" and its listings of "stalled-list"
// and of "stalled-entries" never answered) mounted on a directory of its own. Where this
// machine gives no FUSE (no /dev/fuse, no permission, or the build had no libfuse3),
// Available() says why not. The server goes with the test, or
// with the test's process; whatever waited on it then goes on.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace stalled_test {

namespace fs = std::filesystem;

class StalledMount {
public:
	// With `oneThread`, the server answers one request at a time: once it holds one, every
	// other request on the mount waits behind it.
	explicit StalledMount(bool oneThread = false)
	{
		const std::string server = VANTORA_STALLED_FUSE;
		if (server.empty()) {
			fWhyNot = "built without libfuse3 (scripts/install-deps.sh installs it)";
			return;
		}
		if (access("/dev/fuse", R_OK | W_OK) != 0) {
			fWhyNot = "no /dev/fuse here";
			return;
		}
		char pattern[] = "/tmp/vantora-stalled-XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			fWhyNot = "mkdtemp failed";
			return;
		}
		fMountPoint = pattern;
		std::vector<std::string> command = {server, "-f", "-o", "auto_unmount"};
		if (oneThread)
			command.push_back("-s");
		command.push_back(fMountPoint.string());
		std::vector<char*> argv;
		for (auto& arg : command)
			argv.push_back(arg.data());
		argv.push_back(nullptr);
		fServer = fork();
		if (fServer == 0) {
			// Gone with the test's process, however that ends.
			prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
			execv(argv[0], argv.data());
			_exit(127);
		}
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (!IsMounted()) {
			int status = 0;
			if (waitpid(fServer, &status, WNOHANG) == fServer) {
				fServer = -1;
				fWhyNot = "the FUSE server could not mount (no permission here?)";
				return;
			}
			if (std::chrono::steady_clock::now() > until) {
				fWhyNot = "the FUSE mount did not come up";
				return;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}

	~StalledMount()
	{
		if (fServer > 0) {
			kill(fServer, SIGKILL);
			waitpid(fServer, nullptr, 0);
		}
		if (!fMountPoint.empty()) {
			// The server's own watcher (auto_unmount) unmounts too, once the server is gone.
			if (umount2(fMountPoint.c_str(), MNT_DETACH) != 0)
				std::system(("fusermount3 -u -z '" + fMountPoint.string() + "' 2>/dev/null").c_str());
			for (int i = 0; i < 200 && rmdir(fMountPoint.c_str()) != 0; ++i)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}

	StalledMount(const StalledMount&) = delete;
	StalledMount& operator=(const StalledMount&) = delete;

	bool Available() const { return fWhyNot.empty(); }
	const std::string& WhyNot() const { return fWhyNot; }

	fs::path Path(const std::string& name) const { return fMountPoint / name; }

private:
	bool IsMounted() const
	{
		struct stat mount {}, parent {};
		return lstat(fMountPoint.c_str(), &mount) == 0 && lstat(fMountPoint.parent_path().c_str(), &parent) == 0
			&& mount.st_dev != parent.st_dev;
	}

	fs::path fMountPoint;
	pid_t fServer = -1;
	std::string fWhyNot;
};

}  // namespace stalled_test
