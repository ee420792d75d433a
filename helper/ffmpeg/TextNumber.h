// Numbers that the reader reads from text a file holds (tags, header fields): plain decimal
// digits, converted without overflow, within a range. Anything else is no number, and the
// value is then as if the file had not given it.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

// Digits only: no sign, no blank, no trailing text; at most `max`.
inline std::optional<uint64_t> DecimalFromText(std::string_view text, uint64_t max)
{
	if (text.empty() || text.front() < '0' || text.front() > '9')
		return std::nullopt;
	uint64_t value = 0;
	const char* end = text.data() + text.size();
	const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
	if (error != std::errc{} || stop != end || value > max)
		return std::nullopt;
	return value;
}
