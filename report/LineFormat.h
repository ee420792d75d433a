// A report line's printf format, checked by the compiler where the line is written: its
// conversions must read, in number and in type, exactly the values the line writer hands
// printf for it, or the call does not compile. `LineFormat<long>` is a format of one
// conversion that reads what the writer passes for a `long` ("%ld"); `LineFormat<>` one
// of none. The writer passes a report's 32-bit `long` and `unsigned long` as those types
// ("%ld", "%lu", "%lx"), shorts as ints ("%hd", "%hu", "%hx"), a float as a double.
#pragma once

#include <cstddef>

namespace line_format {

// What the writer hands printf for one value, and so what its conversion must read.
enum class Passed {
	kDouble,         // a float, as a double: %f, %e, %g, %a, their capitals, %lf, ...
	kLongLong,       // %lld, %lli, and glibc's %Ld, %Li
	kLong,           // %ld, %li
	kUnsignedLong,   // %lu, %lx, %lX, %lo
	kShort,          // as an int: %hd, %hi, %d, %i
	kUnsignedShort,  // as an unsigned int: %hu, %hx, %hX, %ho, %u, %x, %X, %o
	kText,           // %s
};

template <typename Value>
struct PassedAs;
template <>
struct PassedAs<float> {
	static constexpr Passed kPassed = Passed::kDouble;
};
template <>
struct PassedAs<long long> {
	static constexpr Passed kPassed = Passed::kLongLong;
};
template <>
struct PassedAs<long> {
	static constexpr Passed kPassed = Passed::kLong;
};
template <>
struct PassedAs<unsigned long> {
	static constexpr Passed kPassed = Passed::kUnsignedLong;
};
template <>
struct PassedAs<short> {
	static constexpr Passed kPassed = Passed::kShort;
};
template <>
struct PassedAs<unsigned short> {
	static constexpr Passed kPassed = Passed::kUnsignedShort;
};
template <>
struct PassedAs<const char*> {
	static constexpr Passed kPassed = Passed::kText;
};

constexpr bool IsOneOf(char c, const char* set)
{
	for (; *set != '\0'; ++set) {
		if (*set == c)
			return true;
	}
	return false;
}

constexpr bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

// A conversion's length modifier: none, h, l, ll, L, or one the writer never needs.
enum class Length { kNone, kH, kL, kLL, kCapitalL, kOther };

// Whether the conversion that starts at `text[at]`, just after its '%', reads `passed`;
// `at` ends past it. Flags, a width and a precision in digits read nothing of their own;
// a '*' or a '$' would read an argument the writer does not pass.
constexpr bool ReadsValue(const char* text, size_t& at, Passed passed)
{
	while (IsOneOf(text[at], "-+ #0'"))
		++at;
	while (IsDigit(text[at]))
		++at;
	if (text[at] == '.') {
		++at;
		while (IsDigit(text[at]))
			++at;
	}
	Length length = Length::kNone;
	if (text[at] == 'h' && text[at + 1] == 'h') {
		length = Length::kOther;
	} else if (text[at] == 'h') {
		length = Length::kH;
		++at;
	} else if (text[at] == 'l' && text[at + 1] == 'l') {
		length = Length::kLL;
		at += 2;
	} else if (text[at] == 'l') {
		length = Length::kL;
		++at;
	} else if (text[at] == 'L') {
		length = Length::kCapitalL;
		++at;
	} else if (IsOneOf(text[at], "jztq")) {
		length = Length::kOther;
	}
	const char conversion = text[at];
	if (conversion == '\0' || length == Length::kOther)
		return false;
	++at;
	const bool isSigned = IsOneOf(conversion, "di");
	const bool isUnsigned = IsOneOf(conversion, "uxXo");
	switch (passed) {
	case Passed::kDouble:
		return (length == Length::kNone || length == Length::kL) && IsOneOf(conversion, "fFeEgGaA");
	case Passed::kLongLong:
		return (length == Length::kLL || length == Length::kCapitalL) && isSigned;
	case Passed::kLong:
		return length == Length::kL && isSigned;
	case Passed::kUnsignedLong:
		return length == Length::kL && isUnsigned;
	case Passed::kShort:
		return (length == Length::kNone || length == Length::kH) && isSigned;
	case Passed::kUnsignedShort:
		return (length == Length::kNone || length == Length::kH) && isUnsigned;
	case Passed::kText:
		return length == Length::kNone && conversion == 's';
	}
	return false;
}

// Whether the conversions of `text` read exactly the `count` values `passed` lists.
constexpr bool Fits(const char* text, const Passed* passed, size_t count)
{
	size_t used = 0;
	for (size_t at = 0; text[at] != '\0';) {
		if (text[at++] != '%')
			continue;
		if (text[at] == '%') {
			++at;
			continue;
		}
		if (used == count || !ReadsValue(text, at, passed[used]))
			return false;
		++used;
	}
	return used == count;
}

template <typename... Values>
constexpr bool FitsValues(const char* text)
{
	if constexpr (sizeof...(Values) == 0) {
		return Fits(text, nullptr, 0);
	} else {
		constexpr Passed passed[] = {PassedAs<Values>::kPassed...};
		return Fits(text, passed, sizeof...(Values));
	}
}

// Not constexpr: reached while checking a format, it stops the compilation, naming itself.
inline void FormatDoesNotMatchItsValues() {}

}  // namespace line_format

template <typename... Values>
class LineFormat {
public:
	// From a literal (or a constant text such as a name table's). A format whose conversions
	// do not read `Values` does not compile.
	consteval LineFormat(const char* text) : fText(text)
	{
		if (!line_format::FitsValues<Values...>(text))
			line_format::FormatDoesNotMatchItsValues();
	}

	constexpr const char* Text() const { return fText; }

private:
	const char* fText;
};
