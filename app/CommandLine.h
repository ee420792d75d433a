// The program's command line. It opens no documents: --help and --version print and end
// the program; any other argument (a file from a terminal or a file manager's "Open With")
// gets one line on standard error saying how files are opened, which names the arguments
// that look like options (a dash and more) as unknown options, and the program runs on.
#pragma once

#include <cstdio>

struct CommandLine {
	bool exit = false;  // print-and-exit options: end with `status`, open no window
	int status = 0;
};

CommandLine ReadCommandLine(int argc, const char* const* argv, std::FILE* out, std::FILE* err);
