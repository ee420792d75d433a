// Checks that a line of the report is printable text in the escape form of
// kit/PrintableText.h, from the form's own rules rather than from its code: well-formed
// UTF-8, no control, line or paragraph separator or bidirectional control, and every
// backslash the start of one of the form's escapes, of a character the form escapes.
#pragma once

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string>
#include <string_view>
#include <vector>

namespace printable_check {

inline bool MustBeEscaped(unsigned long c)
{
	return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x061C
		|| c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
		|| (c >= 0x2066 && c <= 0x2069);
}

inline bool LowerHex(std::string_view digits, unsigned long* value)
{
	*value = 0;
	for (const char c : digits) {
		const bool digit = c >= '0' && c <= '9', letter = c >= 'a' && c <= 'f';
		if (!digit && !letter)
			return false;
		*value = *value * 16 + static_cast<unsigned long>(digit ? c - '0' : c - 'a' + 10);
	}
	return true;
}

// Empty when `line` (without its newline) is printable text in the form; else what is not.
inline std::string WhyNotPrintable(std::string_view line)
{
	// ICU refuses ill-formed UTF-8 outright.
	UErrorCode error = U_ZERO_ERROR;
	int32_t length = 0;
	u_strFromUTF8(nullptr, 0, &length, line.data(), static_cast<int32_t>(line.size()), &error);
	if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error))
		return "not UTF-8";
	std::vector<UChar> units(static_cast<size_t>(length) + 1);
	error = U_ZERO_ERROR;
	u_strFromUTF8(units.data(), length + 1, nullptr, line.data(), static_cast<int32_t>(line.size()),
		&error);
	if (U_FAILURE(error))
		return "not UTF-8";
	for (int32_t i = 0; i < length;) {
		UChar32 c = 0;
		U16_NEXT(units.data(), i, length, c);
		if (MustBeEscaped(static_cast<unsigned long>(c)))
			return "U+" + std::to_string(c) + " (decimal) stands unescaped";
	}

	for (size_t i = 0; i < line.size(); ++i) {
		if (line[i] != '\\')
			continue;
		const std::string_view rest = line.substr(i + 1);
		unsigned long value = 0;
		if (rest.starts_with('\\') || rest.starts_with('n') || rest.starts_with('t')
			|| rest.starts_with('r')) {
			i += 1;
		} else if (rest.starts_with('x') && rest.size() >= 3 && LowerHex(rest.substr(1, 2), &value)
				   && (value < 0x20 || value == 0x7F) && value != '\n' && value != '\t'
				   && value != '\r') {
			i += 3;
		} else if (rest.starts_with('u') && rest.size() >= 5 && LowerHex(rest.substr(1, 4), &value)
				   && value >= 0x80 && MustBeEscaped(value)) {
			i += 5;
		} else {
			return "a backslash at byte " + std::to_string(i) + " begins no escape";
		}
	}
	return {};
}

// The first line of `text` that is not printable, with why; empty when every line is.
inline std::string FirstUnprintableLine(std::string_view text)
{
	while (!text.empty()) {
		const size_t end = text.find('\n');
		const std::string_view line = text.substr(0, end);
		if (const std::string why = WhyNotPrintable(line); !why.empty())
			return why + ": " + std::string(line);
		if (end == std::string_view::npos)
			break;
		text.remove_prefix(end + 1);
	}
	return {};
}

}  // namespace printable_check
