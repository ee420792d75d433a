// The program where no display can be had: a clear message and a failure status, never
// Qt's abort.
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

Outcome RunProgram(const std::string& environment)
{
	const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
		environment + " '" VANTORA_PROGRAM "' some-document.wav 2>&1";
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
