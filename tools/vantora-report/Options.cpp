/*
 * Turns the command line into Options, or into an exit status when there is nothing to run.
 * ReadCommandLine goes through the arguments once, from left to right, and collects names and
 * lists in one vector, which keeps their order among each other. Help, version and usage errors
 * return at once without options, so later arguments are not looked at. UsableCpus supplies the
 * number of jobs when no -j gave one.
 */
#include "Options.h"

#include <sched.h>

#include <charconv>
#include <cstdio>
#include <string_view>

#include "VantoraVersion.h"
#include "kit/PrintableText.h"

namespace {

constexpr const char kUsage[] =
	"Usage: vantora-report [--json | --json-lines] [-j N] [-L] [--files-from LIST [-0]]\n"
	"                      [--] FILE...\n";

// The first two lines repeat kUsage and have to change with it.
constexpr const char kHelp[] =
	"Usage: vantora-report [--json | --json-lines] [-j N] [-L] [--files-from LIST [-0]]\n"
	"                      [--] FILE...\n"
	"\n"
	"Prints, for each FILE, the report that Vantora.C shows when the file is dropped on\n"
	"its window: the copyright, the tracks, the file format and, per track, its length,\n"
	"duration, encoded and decoded formats and codec. A FILE that is a folder stands\n"
	"for every regular file below it, in byte order of their paths.\n"
	"\n"
	"With more than one FILE, a folder or a list, each report is preceded by a line\n"
	"\"==> FILE <==\" and followed by an empty line.\n"
	"\n"
	"Options:\n"
	"  --json            print one JSON document: the reports as data, each length,\n"
	"                    duration and rate marked exact, counted, estimated or unknown\n"
	"  --json-lines      print one JSON object per file and line, each as soon as it\n"
	"                    and the files before it are done\n"
	"  -j, --jobs N      report up to N files at once, each with a parsing helper of\n"
	"                    its own (default: the number of CPUs; the output is the same)\n"
	"  -L                follow symbolic links inside folders (loops are walked once)\n"
	"  --files-from LIST read more FILEs from LIST, one per line ('-': standard input)\n"
	"  -0, --null        names in LIST end with a NUL byte, not a line break\n"
	"  -h, --help        show this help and exit\n"
	"  --version         show the version and exit\n"
	"  --                end of options: every argument after it is a FILE, even one that\n"
	"                    begins with '-' (a file named \"--help\": vantora-report -- --help)\n"
	"\n"
	"Exit status: 0 when every FILE was reported as a media file, 1 when any was not\n"
	"a valid media file or could not be read (a folder or a list included), 2 for a\n"
	"usage error, 3 when the installation is broken (the parser cannot start): said\n"
	"once, and no file is reported; 128 + N when signal N ended it.\n";

int UsageError(const std::string& message)
{
	std::fprintf(stderr, "vantora-report: %s\n%s", message.c_str(), kUsage);
	return kUsageError;
}

int Written(std::FILE* out)
{
	// stdout may be buffered, so a full disk can first show at this flush; a failure here then
	// reaches the exit status.
	return std::fflush(out) == 0 ? kAllReported : kSomeNotReported;
}

std::optional<size_t> ReadJobs(std::string_view text)
{
	size_t jobs = 0;
	// from_chars accepts no leading space or sign and reports a number too large for size_t as an
	// error. It stops quietly at the first other character, so the end is compared too: "8x" reads
	// 8 but is refused.
	const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
	if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > kMaxJobs)
		return std::nullopt;
	return jobs;
}

}  // namespace

size_t UsableCpus()
{
	// The affinity mask holds the CPUs this process may run on, not those of the machine: bound to
	// 2 of 8, it gets 2. When the mask cannot be read, one job still works.
	cpu_set_t cpus;
	CPU_ZERO(&cpus);
	if (sched_getaffinity(0, sizeof(cpus), &cpus) != 0)
		return 1;
	const int count = CPU_COUNT(&cpus);
	return count > 0 ? static_cast<size_t>(count) : 1;
}

CommandLine ReadCommandLine(int argc, char** argv)
{
	Options options;
	std::optional<size_t> jobs;
	bool optionsEnded = false;
	for (int i = 1; i < argc; ++i) {
		const std::string argument = argv[i];
		// An option's value: joined to it ("-j8", "--jobs=8") or the next argument.
		auto value = [&](std::string_view name, std::string_view joinedPrefix) -> std::optional<std::string> {
			// "-j8" gives "8" here. A bare "-j" is no longer than the prefix and goes on to the
			// next argument; "--jobs=" is neither longer than its prefix nor equal to the name, so
			// it has no value.
			if (argument.size() > joinedPrefix.size() && argument.starts_with(joinedPrefix))
				return argument.substr(joinedPrefix.size());
			if (argument != name)
				return std::nullopt;
			if (i + 1 >= argc)
				return std::nullopt;
			// Moves the loop's own index, so that the 8 of "-j 8" is not read again as a FILE.
			return std::string(argv[++i]);
		};
		// A lone "-" and an empty argument are too short to be options and count as FILEs.
		if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
			options.sources.push_back({Source::Kind::Name, argument});
		} else if (argument == "--") {
			optionsEnded = true;
		} else if (argument == "--help" || argument == "-h") {
			std::fputs(kHelp, stdout);
			return {std::nullopt, Written(stdout)};
		} else if (argument == "--version") {
			std::printf("vantora-report (Vantora.C) %s\n", VANTORA_VERSION);
			return {std::nullopt, Written(stdout)};
		} else if (argument == "--json") {
			// The later of --json and --json-lines wins, as both set the same field.
			options.form = OutputForm::Json;
		} else if (argument == "--json-lines") {
			options.form = OutputForm::JsonLines;
		} else if (argument == "-L") {
			options.followLinks = true;
		} else if (argument == "-0" || argument == "--null") {
			// One setting for all lists, wherever it stands among them.
			options.nulSeparated = true;
		} else if (argument == "-j" || argument.starts_with("-j") || argument == "--jobs"
				   || argument.starts_with("--jobs=")) {
			// Anything that begins with "-j" comes here: "-json" is read as the value "son" and
			// refused as a number of jobs, not as an unknown option.
			const auto text = argument.starts_with("--") ? value("--jobs", "--jobs=") : value("-j", "-j");
			jobs = text ? ReadJobs(*text) : std::nullopt;
			if (!jobs)
				return {std::nullopt, UsageError("-j needs a number of jobs from 1 to "
									   + std::to_string(kMaxJobs))};
		} else if (argument == "--files-from" || argument.starts_with("--files-from=")) {
			const auto list = value("--files-from", "--files-from=");
			if (!list || list->empty())
				return {std::nullopt, UsageError("--files-from needs a list ('-' for standard input)")};
			options.sources.push_back({Source::Kind::List, *list});
		} else {
			return {std::nullopt, UsageError("unknown option '" + PrintableText(argument) + "'")};
		}
	}
	if (options.sources.empty())
		return {std::nullopt, UsageError("no file given")};
	options.jobs = jobs.value_or(UsableCpus());
	return {std::move(options), kAllReported};
}
