// helper_start N HELPER [HELPER...]: starts each parsing helper N times, one after another
// and the helpers in turn, as the isolated reader does (its channel as descriptor 3), and
// prints the time from the start until it says it is ready, and until it has ended once its
// channel is closed: the 5th percentile (what a busy machine leaves of the start's own
// cost) and the median. Comparing two builds of the helper shows what a change costs
// every single-file report. bench/README.md has figures.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Start {
	double ready = 0;  // milliseconds
	double ended = 0;
};

bool StartOnce(const char* helper, Start* start)
{
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
		return false;
	const auto begun = Clock::now();
	const pid_t child = fork();
	if (child < 0)
		return false;
	if (child == 0) {
		dup2(pair[1], 3);  // dup2 clears close-on-exec on the copy
		execl(helper, helper, static_cast<char*>(nullptr));
		_exit(127);
	}
	close(pair[1]);
	char ready[64];
	const ssize_t got = read(pair[0], ready, sizeof(ready));
	const auto said = Clock::now();
	close(pair[0]);
	int status = 0;
	waitpid(child, &status, 0);
	const auto ended = Clock::now();
	start->ready = std::chrono::duration<double, std::milli>(said - begun).count();
	start->ended = std::chrono::duration<double, std::milli>(ended - begun).count();
	return got > 0;
}

double Percentile(std::vector<double> values, double share)
{
	std::sort(values.begin(), values.end());
	return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv)
{
	const int count = argc >= 3 ? std::atoi(argv[1]) : 0;
	if (count <= 0) {
		std::fputs("usage: helper_start N HELPER [HELPER...]\n", stderr);
		return 2;
	}
	const int helpers = argc - 2;
	std::vector<std::vector<double>> ready(helpers), ended(helpers);
	for (int i = 0; i < count; ++i) {
		for (int h = 0; h < helpers; ++h) {
			Start start;
			if (!StartOnce(argv[2 + h], &start)) {
				std::fprintf(stderr, "helper_start: %s did not say it was ready\n", argv[2 + h]);
				return 1;
			}
			ready[h].push_back(start.ready);
			ended[h].push_back(start.ended);
		}
	}
	for (int h = 0; h < helpers; ++h) {
		std::printf("%s: ready after %.3f ms (median %.3f), ended after %.3f ms (median %.3f)\n",
			argv[2 + h], Percentile(ready[h], 0.05), Percentile(ready[h], 0.5),
			Percentile(ended[h], 0.05), Percentile(ended[h], 0.5));
	}
	return 0;
}
