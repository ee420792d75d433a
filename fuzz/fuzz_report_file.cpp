// A file's bytes through the FFmpeg reader, in this process, and the whole report, as a drop
// on a window makes it. The bytes live in a memory file that the reader opens by its /proc/self/fd path, so
// nothing touches the disk. Besides what the sanitizers catch, a report must be one of the
// two shapes a user can see, no status may read as "Unknown error", and every line must
// be printable text in the escape form (kit/PrintableText.h): a file's text is shown,
// never obeyed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "report/FileReport.h"
#include "ffmpeg/FFmpegReader.h"
#include "media/MediaReader.h"
#include "printable_check.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = {})
{
	std::fprintf(stderr, "fuzz_report_file: %s\n%s\n", what, detail.substr(0, 2000).c_str());
	std::abort();
}

int MemoryFile()
{
	static const int fd = [] {
		const int made = memfd_create("vantora-fuzz", MFD_CLOEXEC);
		if (made < 0)
			Fail("memfd_create failed", std::strerror(errno));
		return made;
	}();
	return fd;
}

void Store(const uint8_t* bytes, size_t size)
{
	const int fd = MemoryFile();
	if (ftruncate(fd, 0) != 0)
		Fail("ftruncate failed", std::strerror(errno));
	for (size_t done = 0; done < size;) {
		const ssize_t written = pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
		if (written <= 0)
			Fail("pwrite failed", std::strerror(errno));
		done += static_cast<size_t>(written);
	}
}

// Where the report's "%ld track(s)" line ends, and its number: the third line, after the
// header and the copyright, which is one line whatever it holds (a copyright too long for
// its line loses its tail, not its line break).
std::pair<size_t, long> TrackCountOf(const std::string& text)
{
	const size_t header = text.find('\n');
	const size_t copyright = header == std::string::npos ? header : text.find('\n', header + 1);
	const size_t end = copyright == std::string::npos ? copyright : text.find('\n', copyright + 1);
	if (end == std::string::npos)
		Fail("no track count line", text);
	const std::string line = text.substr(copyright + 1, end - copyright - 1);
	char* after = nullptr;
	const long count = std::strtol(line.c_str(), &after, 10);
	if (after == line.c_str() || std::string_view(after) != " track(s)")
		Fail("the third line is not the track count", line);
	return {end + 1, count};
}

// An error line of the report whose status has no text of its own. Error lines carry no
// prefix; the file's texts (its copyright) may say anything and are not looked at.
bool HasUntoldError(const std::string& text)
{
	for (size_t line = 0; line < text.size();) {
		size_t end = text.find('\n', line);
		if (end == std::string::npos)
			end = text.size();
		const std::string_view view(text.data() + line, end - line);
		if ((view.starts_with("error ") || view.starts_with("Error in "))
			&& view.find("Unknown error") != std::string_view::npos)
			return true;
		line = end + 1;
	}
	return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SetMediaReaderFactory([](const entry_ref& ref) { return OpenFFmpegReader(ref); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	Store(bytes, size);
	const std::string path = "/proc/self/fd/" + std::to_string(MemoryFile());
	const FileReport report = MakeFileReport(path);

	if (report.status != B_OK) {
		if (report.text != "Not a valid media file\n")
			Fail("an invalid file gave more than its one line", report.text);
		if (std::strncmp(std::strerror(report.status), "Unknown error", 13) == 0)
			Fail("a status without a text", std::to_string(report.status));
		return 0;
	}
	if (report.text.rfind("BMediaFile info :\n", 0) != 0)
		Fail("the report does not begin with the file header", report.text);
	if (const std::string line = printable_check::FirstUnprintableLine(report.text); !line.empty())
		Fail("a line that is not printable text", line);
	if (HasUntoldError(report.text))
		Fail("an error line without a text", report.text);
	// A media file has a track; each has its section, in order.
	auto [at, tracks] = TrackCountOf(report.text);
	if (tracks < 1)
		Fail("a media file without tracks", report.text);
	for (long i = 0; i < tracks; ++i) {
		at = report.text.find("\nBMediaTrack #" + std::to_string(i) + " info :\n", at);
		if (at == std::string::npos)
			Fail("a track without its section", std::to_string(i) + "\n" + report.text);
	}
	return 0;
}
