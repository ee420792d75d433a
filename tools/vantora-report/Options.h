// The reporter's command line: what to report, how, and with how many helpers at once.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Exit statuses.
constexpr int kAllReported = 0;
constexpr int kSomeNotReported = 1;
constexpr int kUsageError = 2;
// The helper or the opener cannot start: said once, and no file is reported.
constexpr int kInstallationFault = 3;

enum class OutputForm { Text, Json, JsonLines };

// One FILE as given, or a list of them to read (--files-from).
struct Source {
	enum class Kind { Name, List } kind;
	std::string text;
};

struct Options {
	OutputForm form = OutputForm::Text;
	size_t jobs = 1;
	bool followLinks = false;   // -L
	bool nulSeparated = false;  // -0: lists hold NUL-separated names
	std::vector<Source> sources;
};

// The options, or the status to exit with at once (help, version, a usage error), the
// text for standard output or error already written.
struct CommandLine {
	std::optional<Options> options;
	int exitStatus = kAllReported;
};

// The most reports run at once.
constexpr size_t kMaxJobs = 256;

CommandLine ReadCommandLine(int argc, char** argv);

// The CPUs this process may run on.
size_t UsableCpus();
