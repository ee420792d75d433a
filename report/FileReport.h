// The report of one file without a display: the file is dropped on the info view of a
// headless main window, and what the view then holds is the report. The command-line
// reporter and the tests use this; it runs on the calling thread.
#pragma once

#include <string>

#include "kit/SupportDefs.h"

struct FileReport {
	std::string text;   // the info view's text after the drop
	std::string title;  // the window's title after the drop: the file's leaf name
	status_t status;    // the file's InitCheck: B_OK when it was reported as a media file
	std::string failure;  // why not, where the status cannot say (the parser crashed...)
};

FileReport MakeFileReport(const std::string& path);

// The info view's text after `path` is dropped on it.
std::string ReportFile(const std::string& path);
