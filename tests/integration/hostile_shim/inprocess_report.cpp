// inprocess-report FILE: the report of FILE from the FFmpeg reader in this very process, with
// vantora-report's output and exit status. For what a preloaded library does to the reader's
// reads (read_fault_shim): the real reporter reads nothing itself, and its parsing helper
// starts with an empty environment, out of any preload's reach.
#include <cstdio>
#include <cstring>

#include "report/FileReport.h"
#include "ffmpeg/FFmpegReader.h"
#include "media/MediaReader.h"

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fputs("usage: inprocess-report FILE\n", stderr);
		return 2;
	}
	SetMediaReaderFactory([](const entry_ref& ref) { return OpenFFmpegReader(ref); });
	const FileReport report = MakeFileReport(argv[1]);
	std::fwrite(report.text.data(), 1, report.text.size(), stdout);
	if (report.status == B_OK)
		return 0;
	std::fprintf(stderr, "inprocess-report: %s: not a valid media file (%s)\n", argv[1],
		std::strerror(report.status));
	return 1;
}
