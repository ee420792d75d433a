// isolation_cost MODE FILE...: reports on every FILE in this process, one after another, and
// prints the time per file and the peak memory of this process and of its parsing helpers.
// MODE is "kept" (one kept helper for the batch, as vantora-report does), "per-file" (a
// helper started for every file) or "in-process" (the FFmpeg reader here, no helper): the
// cost of the isolation, and of starting a helper per report. bench/README.md has figures.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "report/FileReport.h"
#include "kit/Entry.h"
#include "media/IsolatedReader.h"
#include "ffmpeg/FFmpegReader.h"
#include "media/MediaReader.h"

int main(int argc, char** argv)
{
	if (argc < 3) {
		std::fputs("usage: isolation_cost kept|per-file|in-process FILE...\n", stderr);
		return 2;
	}
	const std::string mode = argv[1];
	long helperPeak = 0;
	std::mutex mutex;
	if (mode == "in-process") {
		SetMediaReaderFactory([](const entry_ref& ref) { return OpenFFmpegReader(ref); });
	} else if (mode == "kept" || mode == "per-file") {
		SetMediaReaderFactory(MakeIsolatedReaderFactory({VANTORA_PROBE_HELPER, kAnswerDeadline,
			mode == "kept" ? size_t{1} : size_t{0}, [&](const HelperRun& run) {
				std::lock_guard guard(mutex);
				helperPeak = std::max(helperPeak, run.peakKilobytes);
			}}));
	} else {
		std::fprintf(stderr, "isolation_cost: unknown mode '%s'\n", argv[1]);
		return 2;
	}
	int reported = 0;
	const auto started = std::chrono::steady_clock::now();
	for (int i = 2; i < argc; ++i)
		reported += MakeFileReport(argv[i]).status == B_OK;
	const auto took = std::chrono::steady_clock::now() - started;
	SetMediaReaderFactory({});  // ends a kept helper, so that its peak is known

	rusage self{};
	getrusage(RUSAGE_SELF, &self);
	const int files = argc - 2;
	std::printf("%s: %d files (%d media) in %.1f ms, %.3f ms per file; peak RSS: caller %ld KB, "
				"helper %ld KB\n",
		mode.c_str(), files, reported,
		std::chrono::duration<double, std::milli>(took).count(),
		std::chrono::duration<double, std::milli>(took).count() / files, self.ru_maxrss, helperPeak);
	return 0;
}
