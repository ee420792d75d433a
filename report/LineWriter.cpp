// The line writer: formats one value and appends the prefix and the line to the view.
// The report's formats are written for a platform whose `long` is 32 bits ("%ld" reads a
// 32-bit value); here `long` is 64, so 32-bit values are widened before formatting and
// the format texts stay as written.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "VantoraView.h"

namespace {

bool IsContinuationByte(char c)
{
	return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence that `lead` starts; 1 for anything that is not a lead byte.
size_t SequenceLength(char lead)
{
	const auto byte = static_cast<unsigned char>(lead);
	if (byte >= 0xF0 && byte <= 0xF7)
		return 4;
	if (byte >= 0xE0)
		return byte <= 0xEF ? 3 : 1;
	if (byte >= 0xC0)
		return 2;
	return 1;
}

// The first `length` bytes of `text`, shortened so that they end on a whole character.
size_t WholeCharacters(const char* text, size_t length)
{
	size_t lead = length;
	for (int back = 0; back < 4 && lead > 0; ++back) {
		--lead;
		if (!IsContinuationByte(text[lead]))
			break;
	}
	if (lead < length && !IsContinuationByte(text[lead])
		&& lead + SequenceLength(text[lead]) > length)
		return lead;
	return length;
}

// A line that did not fit was cut by the formatter. Cut it again so that it ends on a
// whole character and keeps its newline: the next report line then starts on a line of its
// own instead of running into this one.
void FitCutLine(char* line, size_t capacity, int formatted, const char* format)
{
	if (formatted < 0 || static_cast<size_t>(formatted) < capacity)
		return;
	const size_t formatLength = std::strlen(format);
	const bool newline = formatLength > 0 && format[formatLength - 1] == '\n';
	const size_t room = capacity - 1 - (newline ? 1 : 0);
	size_t keep = WholeCharacters(line, room);
	if (newline)
		line[keep++] = '\n';
	line[keep] = '\0';
}

}  // namespace

void VantoraView::WriteFormatted(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int formatted = std::vsnprintf(fLineBuffer, sizeof(fLineBuffer), format, args);
	va_end(args);
	FitCutLine(fLineBuffer, sizeof(fLineBuffer), formatted, format);
	Insert(fPrefix, nullptr);
	Insert(fLineBuffer, nullptr);
}

void VantoraView::PrintLine(const char* format, float value)
{
	WriteFormatted(format, static_cast<double>(value));
}

void VantoraView::PrintLine(const char* format, long long value)
{
	WriteFormatted(format, value);
}

void VantoraView::PrintLine(const char* format, unsigned long value)
{
	WriteFormatted(format, static_cast<unsigned long>(static_cast<uint32>(value)));
}

void VantoraView::PrintLine(const char* format, long value)
{
	WriteFormatted(format, static_cast<long>(static_cast<int32>(value)));
}

void VantoraView::PrintLine(const char* format, unsigned short value)
{
	WriteFormatted(format, static_cast<unsigned int>(value));
}

void VantoraView::PrintLine(const char* format, short value)
{
	WriteFormatted(format, static_cast<int>(value));
}

void VantoraView::PrintLine(const char* format, const char* value)
{
	WriteFormatted(format, value != nullptr ? value : "");
}

void VantoraView::PrintLine(const char* format)
{
	WriteFormatted(format);
}
