#include "kit/PrintableText.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// Report: the escape form. Title: controls escaped, the rest as it is. WellFormed: only
// ill-formed UTF-8 replaced, for writers that escape the rest themselves.
enum class Form { Report, Title, WellFormed };

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsPlainAscii(unsigned char byte)
{
	return byte >= 0x20 && byte < 0x7F && byte != '\\';
}

// The characters that never reach the text as themselves (see the header): Unicode's
// control characters (Cc), its two separators (Zl, Zp) and its Bidi_Control set. Unicode
// keeps these sets stable, so a list serves; a library for them would cost every start of
// the report tool a millisecond of loading.
bool MustEscape(int32_t c)
{
	if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
		return true;
	switch (c) {
	case 0x061C:  // arabic letter mark
	case 0x200E:  // left-to-right mark
	case 0x200F:  // right-to-left mark
	case 0x2028:  // line separator
	case 0x2029:  // paragraph separator
		return true;
	default:
		return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
	}
}

// Decodes the character at `at`: its length, with `*c` its code point, or -1 for an
// ill-formed part, whose length is then its maximal subpart (Unicode's "best practice" for
// U+FFFD: at least one byte, and never a byte that could begin the next character).
size_t DecodeUtf8(const uint8_t* bytes, size_t length, size_t at, int32_t* c)
{
	const uint8_t lead = bytes[at];
	if (lead < 0x80) {
		*c = lead;
		return 1;
	}
	int trailing = 0;
	int32_t value = 0;
	uint8_t low = 0x80;
	uint8_t high = 0xBF;
	if (lead >= 0xC2 && lead <= 0xDF) {
		trailing = 1;
		value = lead & 0x1F;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		trailing = 2;
		value = lead & 0x0F;
		low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
		high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		trailing = 3;
		value = lead & 0x07;
		low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
		high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
	} else {
		*c = -1;
		return 1;
	}
	size_t next = at + 1;
	for (int i = 0; i < trailing; ++i, ++next) {
		if (next >= length || bytes[next] < low || bytes[next] > high) {
			*c = -1;
			return next - at;
		}
		value = (value << 6) | (bytes[next] & 0x3F);
		low = 0x80;
		high = 0xBF;
	}
	*c = value;
	return next - at;
}

void AppendEscape(std::string& out, int32_t c)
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
		if (IsPlainAscii(bytes[i]) || (form == Form::WellFormed && bytes[i] < 0x80)) {
			if (out.size() + 1 > limit)
				break;
			out += text[i++];
			continue;
		}
		const size_t start = i;
		int32_t c = 0;
		i += DecodeUtf8(bytes, length, i, &c);
		const std::string_view original = text.substr(start, i - start);
		piece.clear();
		if (c < 0)
			piece = form == Form::Title ? original : kReplacement;
		else if (form == Form::WellFormed)
			piece = original;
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

// The bytes of the character that begins at `at`: an ill-formed part of UTF-8 counts as
// one, as it becomes one U+FFFD.
size_t CharacterLength(std::string_view text, size_t at)
{
	int32_t c = 0;
	return DecodeUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), at, &c);
}

// The bytes of the escape or character that begins at `at`.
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
	return CharacterLength(text, at);
}

// The longest start of `text`, at most `limit` bytes, made of whole pieces.
size_t CutBetweenPieces(std::string_view text, size_t limit,
	size_t (*pieceLength)(std::string_view, size_t))
{
	size_t kept = 0;
	while (kept < text.size()) {
		const size_t next = kept + pieceLength(text, kept);
		if (next > limit)
			break;
		kept = next;
	}
	return kept;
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

std::string WellFormedText(std::string_view text)
{
	return Escape(text, Form::WellFormed, std::numeric_limits<size_t>::max());
}

std::string WellFormedText(std::string_view text, size_t limit)
{
	return Escape(text, Form::WellFormed, limit);
}

bool EscapesCodePoint(char32_t c)
{
	return c <= 0x10FFFF && MustEscape(static_cast<int32_t>(c));
}

bool IsWellFormedUtf8(std::string_view text)
{
	const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
	for (size_t i = 0; i < text.size();) {
		int32_t c = 0;
		i += DecodeUtf8(bytes, text.size(), i, &c);
		if (c < 0)
			return false;
	}
	return true;
}

size_t PrintableCut(std::string_view text, size_t limit)
{
	return CutBetweenPieces(text, limit, PieceLength);
}

size_t Utf8Cut(std::string_view text, size_t limit)
{
	return CutBetweenPieces(text, limit, CharacterLength);
}
