// Helpers for the report tests: a view with an empty text, access to its prefix, the
// report split into lines, and the WAV file-format record the worked examples use.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "report/VantoraView.h"

class VantoraViewProbe {
public:
	static char* Prefix(VantoraView& view) { return view.fPrefix; }
	static constexpr size_t kPrefixSize = sizeof(VantoraView::fPrefix);

	static void SetPrefix(VantoraView& view, const char* prefix)
	{
		std::memset(view.fPrefix, 0, sizeof(view.fPrefix));
		std::strcpy(view.fPrefix, prefix);
	}
};

// A view whose text is empty and whose insertion point is at its start, as the drop
// handler leaves it before a report.
struct EmptyView {
	VantoraView view{BRect(0, 0, 299, 299)};

	explicit EmptyView(const char* prefix = "")
	{
		view.Delete(0, view.TextLength());
		view.Select(0, 0);
		VantoraViewProbe::SetPrefix(view, prefix);
	}
	std::string Text() const { return view.Text(); }
};

// The lines of `text` without their "\n"; a text that does not end in "\n" keeps its tail.
inline std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::string line;
	std::istringstream in(text);
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

// The texts joined as lines, each ending in "\n".
inline std::string Joined(const std::vector<std::string>& lines)
{
	std::string text;
	for (const auto& line : lines)
		text += line + "\n";
	return text;
}

// Sets a text member the way a reader does: the text, cut at the array, NULs after it.
template <size_t N>
void Fill(char (&field)[N], const char* text)
{
	std::memset(field, 0, N);
	std::strncpy(field, text, N);
}

inline media_file_format WavFileFormat()
{
	media_file_format format{};
	format.capabilities = 0x21;
	format.family = B_WAV_FORMAT_FAMILY;
	format.version = 100;
	Fill(format.mime_type, "audio/x-wav");
	Fill(format.pretty_name, "WAV file");
	Fill(format.short_name, "wav");
	Fill(format.file_extension, "wav");
	return format;
}

// What PrintMediaFileFormat makes of WavFileFormat().
inline const std::vector<std::string> kWavFileFormatLines = {
	"media_file_format capabilities : [begin]",
	"media_file_format capabilities : readable",
	"media_file_format capabilities : knows raw audio",
	"media_file_format capabilities : [end]",
	"media_file_format family : wav",
	"media_file_format version : 100",
	"media_file_format mime type : audio/x-wav",
	"media_file_format pretty name : WAV file",
	"media_file_format short name : wav",
	"media_file_format file extension : wav",
};
