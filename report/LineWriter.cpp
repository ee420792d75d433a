// The line writer: formats one value and appends the prefix and the line to the view.
// The report's formats are written for a platform whose `long` is 32 bits ("%ld" reads a
// 32-bit value); here `long` is 64, so 32-bit values are widened before formatting and
// the format texts stay as written. Each format was checked against what its value is
// passed as where the line is written (LineFormat.h).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "report/VantoraView.h"
#include "kit/PrintableText.h"

namespace {

// The longest piece of text that must stay whole: an escape ("\u202e") or a character.
constexpr size_t kLongestPiece = 6;

// A line that did not fit was cut by the formatter. Cut it again so that it ends on a
// whole character, outside any escape of the file's text (kit/PrintableText.h), and keeps
// its newline: the next report line then starts on a line of its own instead of running
// into this one, and a half escape cannot join what follows into another one. `wide`
// holds the line formatted once more with room to see the piece that crosses the cut.
void FitCutLine(char* line, size_t capacity, const char* wide, const char* format)
{
	const size_t formatLength = std::strlen(format);
	const bool newline = formatLength > 0 && format[formatLength - 1] == '\n';
	const size_t room = capacity - 1 - (newline ? 1 : 0);
	size_t keep = PrintableCut(wide, room);
	std::memcpy(line, wide, keep);
	if (newline)
		line[keep++] = '\n';
	line[keep] = '\0';
}

}  // namespace

void VantoraView::WriteFormatted(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	va_list again;
	va_copy(again, args);
	const int formatted = std::vsnprintf(fLineBuffer, sizeof(fLineBuffer), format, args);
	va_end(args);
	if (formatted >= 0 && static_cast<size_t>(formatted) >= sizeof(fLineBuffer)) {
		char wide[sizeof(fLineBuffer) + kLongestPiece];
		std::vsnprintf(wide, sizeof(wide), format, again);
		FitCutLine(fLineBuffer, sizeof(fLineBuffer), wide, format);
	}
	va_end(again);
	Insert(fPrefix, nullptr);
	Insert(fLineBuffer, nullptr);
}

void VantoraView::PrintLine(LineFormat<float> format, float value)
{
	WriteFormatted(format.Text(), static_cast<double>(value));
}

void VantoraView::PrintLine(LineFormat<long long> format, long long value)
{
	WriteFormatted(format.Text(), value);
}

void VantoraView::PrintLine(LineFormat<unsigned long> format, unsigned long value)
{
	WriteFormatted(format.Text(), static_cast<unsigned long>(static_cast<uint32>(value)));
}

void VantoraView::PrintLine(LineFormat<long> format, long value)
{
	WriteFormatted(format.Text(), static_cast<long>(static_cast<int32>(value)));
}

void VantoraView::PrintLine(LineFormat<unsigned short> format, unsigned short value)
{
	WriteFormatted(format.Text(), static_cast<unsigned int>(value));
}

void VantoraView::PrintLine(LineFormat<short> format, short value)
{
	WriteFormatted(format.Text(), static_cast<int>(value));
}

void VantoraView::PrintLine(LineFormat<const char*> format, const char* value)
{
	WriteFormatted(format.Text(), value != nullptr ? value : "");
}

void VantoraView::PrintLine(LineFormat<> format)
{
	WriteFormatted(format.Text());
}
