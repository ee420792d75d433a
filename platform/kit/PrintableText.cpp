#include "kit/PrintableText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

enum class Form { Report, Title };

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsPlainAscii(unsigned char byte)
{
	return byte >= 0x20 && byte < 0x7F && byte != '\\';
}

// The characters that never reach the text as themselves (see the header): ICU's
// properties, so the set is Unicode's own.
bool MustEscape(UChar32 c)
{
	const int8_t type = u_charType(c);
	return type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR
		|| u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
}

void AppendEscape(std::string& out, UChar32 c)
{
	switch (c) {
	case '\n':
		out += "\\n";
		return;
	case '\t':
		out += "\\t";
		return;
	case '\r':
		out += "\\r";
		return;
	default:
		break;
	}
	if (c < 0x80) {
		out += "\\x";
		out += kHex[(c >> 4) & 0xF];
		out += kHex[c & 0xF];
		return;
	}
	// Every escaped character lies below U+10000.
	out += "\\u";
	for (int shift = 12; shift >= 0; shift -= 4)
		out += kHex[(c >> shift) & 0xF];
}

std::string Escape(std::string_view text, Form form, size_t limit)
{
	std::string out;
	out.reserve(std::min(text.size(), limit));
	const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
	const size_t length = text.size();
	std::string piece;
	for (size_t i = 0; i < length;) {
		if (IsPlainAscii(bytes[i])) {
			if (out.size() + 1 > limit)
				break;
			out += text[i++];
			continue;
		}
		const size_t start = i;
		UChar32 c = 0;
		U8_NEXT(bytes, i, length, c);
		const std::string_view original = text.substr(start, i - start);
		piece.clear();
		if (c < 0)
			piece = form == Form::Title ? original : kReplacement;
		else if (c == '\\')
			piece = form == Form::Title ? "\\" : "\\\\";
		else if (MustEscape(c))
			AppendEscape(piece, c);
		else
			piece = original;
		if (out.size() + piece.size() > limit)
			break;
		out += piece;
	}
	return out;
}

bool IsLowerHex(char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool HexDigitsAt(std::string_view text, size_t at, size_t count)
{
	if (text.size() < at + count)
		return false;
	return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
		text.begin() + static_cast<std::ptrdiff_t>(at + count), IsLowerHex);
}

// The bytes of the escape or character that begins at `at`: an ill-formed part of UTF-8
// counts as one piece, as it became one U+FFFD.
size_t PieceLength(std::string_view text, size_t at)
{
	if (text[at] == '\\' && at + 1 < text.size()) {
		switch (text[at + 1]) {
		case '\\':
		case 'n':
		case 't':
		case 'r':
			return 2;
		case 'x':
			return HexDigitsAt(text, at + 2, 2) ? 4 : 1;
		case 'u':
			return HexDigitsAt(text, at + 2, 4) ? 6 : 1;
		default:
			return 1;
		}
	}
	const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
	size_t next = at;
	UChar32 c = 0;
	U8_NEXT(bytes, next, text.size(), c);
	return next - at;
}

}  // namespace

std::string PrintableText(std::string_view text)
{
	return Escape(text, Form::Report, std::numeric_limits<size_t>::max());
}

std::string PrintableText(std::string_view text, size_t limit)
{
	return Escape(text, Form::Report, limit);
}

std::string PrintableTitle(std::string_view text)
{
	return Escape(text, Form::Title, std::numeric_limits<size_t>::max());
}

size_t PrintableCut(std::string_view text, size_t limit)
{
	size_t kept = 0;
	while (kept < text.size()) {
		const size_t next = kept + PieceLength(text, kept);
		if (next > limit)
			break;
		kept = next;
	}
	return kept;
}
