#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "JsonReport.h"
#include "kit/PrintableText.h"
#include "media/ReaderStatus.h"
#include "report/FileReport.h"

namespace {

// The line on standard error for a file that was not reported as a media file.
std::string NotReportedLine(const std::string& path, status_t status, const std::string& failure)
{
	// The parser's own failure (a crash, the deadline) says more than its status.
	const std::string reason = failure.empty() ? std::string(" (") + std::strerror(status) + ")"
											   : ": " + failure;
	return "vantora-report: " + PrintableText(path) + ": not a valid media file" + reason + "\n";
}

bool Put(std::FILE* stream, const std::string& text)
{
	return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

}  // namespace

Output::Output(OutputForm form, bool headers) : fForm(form), fHeaders(headers) {}

Entry Output::Make(const std::string& path) const
{
	Entry entry;
	status_t status = B_OK;
	std::string failure;
	if (fForm == OutputForm::Text) {
		FileReport report = MakeFileReport(path);
		if (fHeaders)
			entry.out = "==> " + PrintableText(path) + " <==\n";
		entry.out += report.text;
		if (fHeaders)
			entry.out += "\n";
		status = report.status;
		failure = std::move(report.failure);
	} else {
		const bool lines = fForm == OutputForm::JsonLines;
		JsonEntry json = MakeJsonEntry(path, lines ? JsonLayout::Lines : JsonLayout::Document);
		entry.out = std::move(json.text);
		if (lines)
			entry.out += "\n";
		status = json.status;
		failure = std::move(json.failure);
	}
	if (status == kStatusNotInstalled && !failure.empty()) {
		// No report of this file, nor of any other: the installation is at fault.
		entry.out.clear();
		entry.installationFault = true;
		entry.err = "vantora-report: " + PrintableText(failure) + "\n";
	} else if (status != B_OK) {
		entry.failed = true;
		entry.err = NotReportedLine(path, status, failure);
	}
	return entry;
}

bool Output::Start()
{
	if (fForm != OutputForm::Json)
		return true;
	return Put(stdout, JsonDocumentStart()) && std::fflush(stdout) == 0;
}

bool Output::Write(const Entry& entry)
{
	// A problem with a folder or list has no entry of its own in the output.
	if (!entry.out.empty()) {
		if (fForm == OutputForm::Json && !Put(stdout, fFirst ? "\n" : kJsonSeparator))
			return false;
		fFirst = false;
		if (!Put(stdout, entry.out) || std::fflush(stdout) != 0)
			return false;
	}
	if (!entry.err.empty())
		Put(stderr, entry.err);
	return true;
}

bool Output::Finish()
{
	if (fForm != OutputForm::Json)
		return true;
	return Put(stdout, JsonDocumentEnd(fFirst)) && std::fflush(stdout) == 0;
}
