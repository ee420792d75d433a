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
			"no Wayland compositor"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.environment);
		const Outcome outcome = RunProgram(c.environment);
		EXPECT_EQ(outcome.status, 1);
		EXPECT_NE(outcome.output.find("vantora: no display to show windows on"), std::string::npos)
			<< outcome.output;
		EXPECT_NE(outcome.output.find(c.reason), std::string::npos) << outcome.output;
	}
}

}  // namespace

namespace {

constexpr char kFilesAreDropped[] =
	"vantora: files are opened by dropping them on a window; vantora-report FILE prints a "
	"report in the terminal\n";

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

TEST(CommandLine, FilesGetOneLineSayingHowFilesAreOpened)
{
	struct Case {
		const char* arguments;
		bool told;
	};
	const Case cases[] = {
		{"", false},
		{"some-document.wav", true},
		{"'first file.wav' second.mp4", true},
		{"--no-such-option", true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.arguments);
		// Without a display it then says so, as without arguments.
		const Outcome outcome = RunProgram("", c.arguments, "2>&1 >/dev/null");
		EXPECT_EQ(outcome.status, 1);
		const bool told = outcome.output.rfind(kFilesAreDropped, 0) == 0;
		EXPECT_EQ(told, c.told) << outcome.output;
		EXPECT_NE(outcome.output.find("vantora: no display to show windows on"), std::string::npos);
	}
}

}  // namespace
