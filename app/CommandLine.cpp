/*
 * Walks the arguments in order and turns them into output and a CommandLine. The first help or
 * version option ends the walk, so arguments before it go unreported. Otherwise what the loop
 * gathered becomes at most one message, and the default result lets the caller run on.
 */
#include "app/CommandLine.h"

#include <string>
#include <string_view>

#include "VantoraVersion.h"
#include "kit/PrintableText.h"

namespace {

constexpr char kHelp[] =
	"Usage: vantora [--help | --version]\n"
	"\n"
	"Opens a Vantora.C window. Drop a media file on it to read, as plain text, what the\n"
	"media libraries know about the file. Files given on the command line open no report:\n"
	"drop them on a window, or print the report in a terminal with vantora-report FILE.\n"
	"\n"
	"Options:\n"
	"  -h, --help  show this help and exit\n"
	"  --version   show the version and exit\n";

// Ends both messages below, so it carries their newline.
constexpr char kFilesAreDropped[] =
	"files are opened by dropping them on a window; vantora-report FILE prints a report in "
	"the terminal\n";

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
	bool ignored = false;  // a file, or an option that is not the program's
	std::string unknown;  // those options, as the line names them
	int unknownCount = 0;
	for (int i = 1; i < argc; ++i) {
		// A string_view must not be built from a null pointer.
		const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
		if (argument == "--help" || argument == "-h") {
			std::fputs(kHelp, out);
			// Flushing here lets a failed write of buffered text show in the exit status.
			return {true, std::fflush(out) == 0 ? 0 : 1};
		}
		if (argument == "--version") {
			std::fprintf(out, "vantora (Vantora.C) %s\n", VANTORA_VERSION);
			return {true, std::fflush(out) == 0 ? 0 : 1};
		}
		ignored = true;
		// A lone "-" counts as a file; "--foo -x" gathers '--foo', '-x'.
		if (argument.size() > 1 && argument[0] == '-')
			unknown += (unknownCount++ > 0 ? ", '" : "'") + PrintableText(argument) + "'";
	}
	if (unknownCount > 0) {
		std::fprintf(err, "vantora: unknown option%s %s; %s", unknownCount > 1 ? "s" : "",
			unknown.c_str(), kFilesAreDropped);
	} else if (ignored) {
		std::fprintf(err, "vantora: %s", kFilesAreDropped);
	}
	return {};
}
