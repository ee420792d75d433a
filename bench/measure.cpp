// measure PROGRAM ARGS...: runs PROGRAM with its output thrown away and prints one line,
//   wall_ms=T max_rss_kb=R status=S
// T: milliseconds from the fork to the end of the wait; R: its peak resident memory
// (ru_maxrss); S: its exit status, or 128 plus the signal that ended it.
// bench/compare runs every command through this rather than forking from Python itself:
// a process keeps in ru_maxrss the peak of whatever it was before its exec, so a child of
// the Python interpreter would never show less than the interpreter's own resident memory.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace {

double Milliseconds(const timespec& from, const timespec& to)
{
	return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3
		+ static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		std::fprintf(stderr, "usage: measure PROGRAM ARGS...\n");
		return 2;
	}
	timespec start{};
	clock_gettime(CLOCK_MONOTONIC, &start);
	const pid_t child = fork();
	if (child < 0) {
		std::perror("measure: fork");
		return 1;
	}
	if (child == 0) {
		const int null = open("/dev/null", O_RDWR);
		if (null >= 0) {
			dup2(null, STDIN_FILENO);
			dup2(null, STDOUT_FILENO);
			dup2(null, STDERR_FILENO);
		}
		execvp(argv[1], argv + 1);
		_exit(127);
	}
	int status = 0;
	rusage usage{};
	while (wait4(child, &status, 0, &usage) < 0) {
		if (errno != EINTR) {
			std::perror("measure: wait4");
			return 1;
		}
	}
	timespec end{};
	clock_gettime(CLOCK_MONOTONIC, &end);
	const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	std::printf("wall_ms=%.3f max_rss_kb=%ld status=%d\n", Milliseconds(start, end),
		usage.ru_maxrss, result);
	return 0;
}
