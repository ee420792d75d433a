// helper_start [COUNT] [HELPER]: starts COUNT parsing helpers one after another (200 by
// default; the build tree's helper unless HELPER is given), each until it says it is ready
// and then ends it, and prints the time from start to ready (its median, tenth and ninetieth
// percentile) and the CPU time each helper spent (its own, which load on the machine
// hardly changes). What a report that has no kept helper waits for before its file is read.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/HelperProcess.h"
#include "wire/Channel.h"
#include "wire/Messages.h"

int main(int argc, char** argv)
{
	using Clock = std::chrono::steady_clock;
	const int count = argc > 1 ? std::atoi(argv[1]) : 200;
	const std::string program = argc > 2 ? argv[2] : VANTORA_PROBE_HELPER;
	if (count <= 0) {
		std::fputs("usage: helper_start [COUNT] [HELPER]\n", stderr);
		return 2;
	}
	const auto childCpu = [] {
		rusage usage{};
		getrusage(RUSAGE_CHILDREN, &usage);
		return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec
			+ usage.ru_stime.tv_usec;
	};
	const double cpuBefore = childCpu();
	std::vector<double> micros;
	for (int i = 0; i < count; ++i) {
		const auto started = Clock::now();
		int error = 0;
		auto helper = HelperProcess::Start(program, &error);
		std::vector<uint8> ready;
		if (!helper || wire::Receive(helper->Socket(), wire::Kind::Ready, &ready, nullptr,
						   wire::Wait{Clock::now() + std::chrono::seconds(5)})
				!= wire::Outcome::Done) {
			std::fprintf(stderr, "helper_start: %s did not start and say it was ready\n", program.c_str());
			return 1;
		}
		micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
	}
	std::sort(micros.begin(), micros.end());
	const auto at = [&](double share) { return micros[static_cast<size_t>(share * (micros.size() - 1))]; };
	std::printf("%d helper starts: median %.0f us (10%% %.0f us, 90%% %.0f us) to ready; %.0f us of CPU "
				"each\n",
		count, at(0.5), at(0.1), at(0.9), (childCpu() - cpuBefore) / count);
	return 0;
}
