// vantora-report FILE...: prints, for each file, the report that Vantora.C's window shows
// when the file is dropped on it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "report/FileReport.h"
#include "kit/PrintableText.h"
#include "media/IsolatedReader.h"

namespace {

constexpr int kAllReported = 0;
constexpr int kSomeNotReported = 1;
constexpr int kUsageError = 2;

constexpr const char kUsage[] = "Usage: vantora-report [--] FILE...\n";

constexpr const char kHelp[] =
	"Usage: vantora-report [--] FILE...\n"
	"\n"
	"Prints, for each FILE, the report that Vantora.C shows when the file is dropped on\n"
	"its window: the copyright, the tracks, the file format and, per track, its length,\n"
	"duration, encoded and decoded formats and codec.\n"
	"\n"
	"With more than one FILE, each report is preceded by a line \"==> FILE <==\" and\n"
	"followed by an empty line.\n"
	"\n"
	"Options:\n"
	"  -h, --help  show this help and exit\n"
	"  --          end of options: every argument after it is a FILE, even one that\n"
	"              begins with '-' (a file named \"--help\": vantora-report -- --help)\n"
	"\n"
	"Exit status: 0 when every FILE was reported as a media file, 1 when any was not\n"
	"a valid media file or could not be read, 2 for a usage error.\n";

bool Write(const std::string& text)
{
	return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

}  // namespace

int main(int argc, char** argv)
{
	std::vector<std::string> files;
	bool optionsEnded = false;
	for (int i = 1; i < argc; ++i) {
		const std::string argument = argv[i];
		if (!optionsEnded && argument == "--") {
			optionsEnded = true;
		} else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
			std::fputs(kHelp, stdout);
			return std::fflush(stdout) == 0 ? kAllReported : kSomeNotReported;
		} else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
			std::fprintf(stderr, "vantora-report: unknown option '%s'\n%s",
				PrintableText(argument).c_str(), kUsage);
			return kUsageError;
		} else {
			files.push_back(argument);
		}
	}
	if (files.empty()) {
		std::fprintf(stderr, "vantora-report: no file given\n%s", kUsage);
		return kUsageError;
	}

	// The parsing helper goes with the reporter, whichever way it ends.
	struct HelpersEnded {
		~HelpersEnded() { EndKeptHelpers(); }
	} helpersEnded;

	const bool headers = files.size() > 1;
	int result = kAllReported;
	for (const auto& path : files) {
		const FileReport report = MakeFileReport(path);
		bool written = true;
		if (headers)
			written = Write("==> " + PrintableText(path) + " <==\n");
		written = written && Write(report.text);
		if (headers)
			written = written && Write("\n");
		if (!written || std::fflush(stdout) != 0) {
			std::fprintf(stderr, "vantora-report: cannot write the report: %s\n",
				std::strerror(errno));
			return kSomeNotReported;
		}
		if (report.status != B_OK) {
			// The parser's own failure (a crash, the deadline) says more than its status.
			if (!report.failure.empty())
				std::fprintf(stderr, "vantora-report: %s: not a valid media file: %s\n",
					PrintableText(path).c_str(), report.failure.c_str());
			else
				std::fprintf(stderr, "vantora-report: %s: not a valid media file (%s)\n",
					PrintableText(path).c_str(), std::strerror(report.status));
			result = kSomeNotReported;
		}
	}
	return result;
}
