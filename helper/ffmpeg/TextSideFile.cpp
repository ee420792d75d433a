#include "ffmpeg/TextSideFile.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view TrimmedStart(std::string_view text)
{
	constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
	if (text.starts_with(kByteOrderMark))
		text.remove_prefix(kByteOrderMark.size());
	while (!text.empty() && IsBlank(text.front()))
		text.remove_prefix(1);
	return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
	return text.size() >= start.size()
		&& std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
			   return std::tolower(static_cast<unsigned char>(a))
				   == std::tolower(static_cast<unsigned char>(b));
		   });
}

// Each line of `text`, blanks at its start removed, until `visit` says stop.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit)
{
	while (!text.empty()) {
		const size_t end = text.find('\n');
		std::string_view line = text.substr(0, end);
		while (!line.empty() && IsBlank(line.front()))
			line.remove_prefix(1);
		if (!visit(line))
			return;
		if (end == std::string_view::npos)
			return;
		text.remove_prefix(end + 1);
	}
}

bool IsPls(std::string_view head)
{
	return StartsWithNoCase(head, "[playlist]");
}

bool IsM3u(std::string_view head)
{
	return StartsWithNoCase(head, "#EXTM3U");
}

// The name of the first element of an XML text, past its declaration, processing
// instructions, comments and doctype.
std::string_view RootElement(std::string_view text)
{
	for (;;) {
		text = TrimmedStart(text);
		if (!text.starts_with('<'))
			return {};
		if (text.starts_with("<?") || text.starts_with("<!")) {
			const std::string_view close = text.starts_with("<!--") ? "-->" : ">";
			const size_t end = text.find(close);
			if (end == std::string_view::npos)
				return {};
			text.remove_prefix(end + close.size());
			continue;
		}
		text.remove_prefix(1);
		const size_t end = text.find_first_of(" \t\r\n/>");
		return text.substr(0, end);
	}
}

bool EqualsNoCase(std::string_view text, std::string_view other)
{
	return text.size() == other.size() && StartsWithNoCase(text, other);
}

// XSPF (<playlist>), ASX (<asx>), WPL (<?wpl?> and <smil>) and SMIL playlists.
bool IsXmlPlaylist(std::string_view head)
{
	if (StartsWithNoCase(head, "<?wpl"))
		return true;
	const std::string_view root = RootElement(head);
	return EqualsNoCase(root, "playlist") || EqualsNoCase(root, "asx") || EqualsNoCase(root, "smil");
}

// A cue sheet begins with one of its commands, names the file it describes on a FILE line
// and lists its TRACKs. (A FLAC file may carry one in a tag, but begins as FLAC.)
bool IsCueSheet(std::string_view head)
{
	constexpr std::string_view kFirstCommands[] = {
		"REM ", "FILE ", "PERFORMER ", "TITLE ", "CATALOG ", "CDTEXTFILE ", "SONGWRITER "};
	if (std::none_of(std::begin(kFirstCommands), std::end(kFirstCommands),
			[head](std::string_view command) { return StartsWithNoCase(head, command); }))
		return false;
	bool file = false, track = false;
	ForEachLine(head, [&](std::string_view line) {
		file = file || StartsWithNoCase(line, "FILE ");
		track = track || StartsWithNoCase(line, "TRACK ");
		return !(file && track);
	});
	return file && track;
}

// LRC: its first line is a tag such as [ar:Artist] or a time such as [00:12.34].
bool IsLrc(std::string_view head)
{
	if (!head.starts_with('['))
		return false;
	const size_t colon = head.find(':');
	const size_t close = head.find_first_of("]\n");
	if (colon == std::string_view::npos || close == std::string_view::npos || colon > close
		|| colon == 1)
		return false;
	const std::string_view name = head.substr(1, colon - 1);
	const bool letters = std::all_of(name.begin(), name.end(),
		[](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
	const bool digits = std::all_of(name.begin(), name.end(),
		[](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
	return letters || digits;
}

bool IsFFmpegMetadata(std::string_view head)
{
	return head.starts_with(";FFMETADATA");
}

struct Recogniser {
	TextSideFile kind;
	bool (*matches)(std::string_view head);
};

constexpr Recogniser kRecognisers[] = {
	{TextSideFile::kList, &IsPls},
	{TextSideFile::kList, &IsM3u},
	{TextSideFile::kList, &IsXmlPlaylist},
	{TextSideFile::kList, &IsCueSheet},
	{TextSideFile::kSideText, &IsLrc},
	{TextSideFile::kSideText, &IsFFmpegMetadata},
};

}  // namespace

TextSideFile RecognizeTextSideFile(std::string_view head)
{
	head = TrimmedStart(head);
	for (const Recogniser& recogniser : kRecognisers) {
		if (recogniser.matches(head))
			return recogniser.kind;
	}
	return TextSideFile::kNone;
}
