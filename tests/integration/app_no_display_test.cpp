// The program where no display can be had: a clear message and a failure status, never
// Qt's abort; --help and --version need none, and files named at launch get a line that
// says how files are opened.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
	int status = -1;  // exit status, or -1 when the program did not exit normally
	std::string output;
};

// Runs the program with `arguments` and no display but what `environment` gives it; the
// output is what `streams` redirects into the pipe ("2>&1": both, "2>/dev/null": stdout).
Outcome RunProgram(const std::string& environment, const std::string& arguments = "some-document.wav",
	const std::string& streams = "2>&1")
{
	const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
		environment + " '" VANTORA_PROGRAM "' " + arguments + " " + streams;
	Outcome outcome;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return outcome;
	std::array<char, 512> buffer{};
	while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr)
		outcome.output += buffer.data();
	const int raw = pclose(pipe);
	if (WIFEXITED(raw))
		outcome.status = WEXITSTATUS(raw);
	return outcome;
}

TEST(NoDisplay, TheProgramSaysSoAndFails)
{
	struct Case {
		const char* environment;
		const char* reason;
	};
	const Case cases[] = {
		{"", "DISPLAY is not set"},
		{"DISPLAY=:4711", "cannot connect to the X server at DISPLAY=:4711"},
		{"QT_QPA_PLATFORM=xcb", "DISPLAY is not set"},
		{"QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=no-such-compositor XDG_RUNTIME_DIR=/nonexistent",
			"no Wayland compositor at /nonexistent/no-such-compositor"},
		// Wayland only where WAYLAND_DISPLAY names a compositor, X11 only where DISPLAY names
		// a server; each platform of a list is looked for.
		{"DISPLAY=:4711", "cannot connect to the X server at DISPLAY=:4711; WAYLAND_DISPLAY is not set"},
		{"QT_QPA_PLATFORM='wayland;xcb' WAYLAND_DISPLAY=/nonexistent/wayland-0",
			"no Wayland compositor at /nonexistent/wayland-0; DISPLAY is not set"},
		// A platform Qt cannot start at all: Qt's reason, not its abort.
		{"QT_QPA_PLATFORM=no-such-platform",
			"Qt cannot start its \"no-such-platform\" platform: Could not find the Qt platform "
			"plugin \"no-such-platform\""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.environment);
		const Outcome outcome = RunProgram(c.environment, "");
		EXPECT_EQ(outcome.status, 1);
		// Two lines: what is missing and why, then what to do instead.
		const size_t firstEnd = outcome.output.find('\n');
		ASSERT_NE(firstEnd, std::string::npos) << outcome.output;
		const std::string first = outcome.output.substr(0, firstEnd + 1);
		EXPECT_EQ(first.rfind("vantora: no display to show windows on (", 0), 0u) << outcome.output;
		EXPECT_NE(first.find(c.reason), std::string::npos) << outcome.output;
		EXPECT_EQ(outcome.output.substr(firstEnd + 1),
			"vantora: run it in an X11 or Wayland session, or use vantora-report FILE for a "
			"report on standard output.\n");
	}
}

TEST(NoDisplay, QtIsAskedOnlyForAPlatformWhoseDisplayIsThere)
{
	// Of "wayland;offscreen" without a compositor, Qt gets offscreen alone: it does not try
	// Wayland first, and the program runs until it is stopped.
	const Outcome outcome = RunProgram(
		"QT_QPA_PLATFORM='wayland;offscreen' WAYLAND_DISPLAY=/nonexistent/wayland-0 "
		"XDG_RUNTIME_DIR=/tmp timeout 2",
		"");
	EXPECT_EQ(outcome.status, 124) << outcome.output;
	EXPECT_EQ(outcome.output.find("wayland"), std::string::npos) << outcome.output;
	EXPECT_EQ(outcome.output.find("wl_display"), std::string::npos) << outcome.output;
}

}  // namespace

namespace {

constexpr char kFilesAreDropped[] =
	"files are opened by dropping them on a window; vantora-report FILE prints a report in "
	"the terminal\n";

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay)
{
	struct Case {
		const char* arguments;
		const char* begins;  // of standard output
	};
	const Case cases[] = {
		{"--help", "Usage: vantora [--help | --version]\n"},
		{"-h", "Usage: vantora [--help | --version]\n"},
		{"--version", "vantora (Vantora.C) 1.0.2-P6\n"},
		{"some-document.wav --version", "vantora (Vantora.C) 1.0.2-P6\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.arguments);
		const Outcome shown = RunProgram("", c.arguments, "2>/dev/null");
		EXPECT_EQ(shown.status, 0);
		EXPECT_EQ(shown.output.rfind(c.begins, 0), 0u) << shown.output;
		// Nothing on standard error, and no display was asked for.
		const Outcome all = RunProgram("", c.arguments, "2>&1 >/dev/null");
		EXPECT_EQ(all.output, "");
	}
}

TEST(CommandLine, FilesGetOneLineSayingHowFilesAreOpenedAndUnknownOptionsAreNamed)
{
	struct Case {
		const char* arguments;
		std::string line;  // the program's first line on standard error, if any
	};
	const Case cases[] = {
		{"", ""},
		{"some-document.wav", std::string("vantora: ") + kFilesAreDropped},
		{"'first file.wav' second.mp4", std::string("vantora: ") + kFilesAreDropped},
		{"-", std::string("vantora: ") + kFilesAreDropped},  // a name, not an option
		{"--bogus", std::string("vantora: unknown option '--bogus'; ") + kFilesAreDropped},
		{"-x", std::string("vantora: unknown option '-x'; ") + kFilesAreDropped},
		{"--no-such-option=1 some-document.wav",
			std::string("vantora: unknown option '--no-such-option=1'; ") + kFilesAreDropped},
		{"--bogus some-document.wav -q",
			std::string("vantora: unknown options '--bogus', '-q'; ") + kFilesAreDropped},
		// An option's text is shown, never obeyed.
		{"\"$(printf '%s\\033[31mred\\nline' --)\"",
			std::string("vantora: unknown option '--\\x1b[31mred\\nline'; ") + kFilesAreDropped},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.arguments);
		// Without a display it then says so, as without arguments.
		const Outcome outcome = RunProgram("", c.arguments, "2>&1 >/dev/null");
		EXPECT_EQ(outcome.status, 1);
		const std::string first = outcome.output.substr(0, outcome.output.find('\n') + 1);
		if (c.line.empty())
			EXPECT_EQ(first.rfind("vantora: no display to show windows on", 0), 0u) << outcome.output;
		else
			EXPECT_EQ(first, c.line);
		EXPECT_NE(outcome.output.find("vantora: no display to show windows on"), std::string::npos);
	}
}

}  // namespace
