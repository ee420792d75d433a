// Outside text in the escape form: what is escaped and how, what stands as it is, bytes
// that are not UTF-8, cuts that never split a character or an escape, titles, and the
// well-formed text that writers of their own escapes are given.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/PrintableText.h"
#include "printable_check.h"

namespace {

using namespace std::string_literals;

const std::string kFFFD = "\xEF\xBF\xBD";

struct Case {
	std::string in;
	std::string out;
};

void PrintTo(const Case& value, std::ostream* out)
{
	*out << ::testing::PrintToString(value.in);
}

const Case kEscapes[] = {
	// Shown as they are.
	{"(C) 2024 Vantora", "(C) 2024 Vantora"},
	{"caf\u00e9 \u20ac \u4e2d \U0001F600", "caf\u00e9 \u20ac \u4e2d \U0001F600"},
	{"a\u00a0b", "a\u00a0b"},                  // no-break space: not a control
	{"x\u200dy\u202fz\u206a", "x\u200dy\u202fz\u206a"},  // joiner, narrow space, U+206A: no bidi controls
	{"", ""},
	// C0 controls and DEL.
	{"a\nb", "a\\nb"},
	{"a\tb", "a\\tb"},
	{"a\rb", "a\\rb"},
	{"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
	{"\x08\x7f\x1f\x01", "\\x08\\x7f\\x1f\\x01"},
	{"nul\0here"s, "nul\\x00here"},
	// C1 controls, as characters.
	{"\xC2\x80\xC2\x85\xC2\x9B\xC2\x9F", "\\u0080\\u0085\\u009b\\u009f"},
	// Line and paragraph separators.
	{"one\u2028two\u2029three", "one\\u2028two\\u2029three"},
	// Bidirectional controls.
	{"txt\u202e.exe", "txt\\u202e.exe"},
	{"\u202a\u202b\u202c\u202d", "\\u202a\\u202b\\u202c\\u202d"},
	{"\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
	{"\u061c\u200e\u200f", "\\u061c\\u200e\\u200f"},
	// A backslash is doubled, so that an escape can only have come from an escaped character.
	{"C:\\dir", "C:\\\\dir"},
	{"\\n", "\\\\n"},
	{"\\x1b", "\\\\x1b"},
	// Not UTF-8: one U+FFFD for each maximal ill-formed part.
	{"\xff", kFFFD},
	{"\xff\xfe\xc3(.wav", kFFFD + kFFFD + kFFFD + "(.wav"},
	{"\x9b", kFFFD},                       // a C1 code as a lone byte
	{"end\xE2\x80", "end" + kFFFD},        // a character cut short
	{"\xE2\x80x", kFFFD + "x"},
	{"\xC0\xAF", kFFFD + kFFFD},           // overlong
	{"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},  // a surrogate
	{"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},  // beyond U+10FFFF
};

class PrintableTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(PrintableTextTest, IsInTheEscapeForm)
{
	EXPECT_EQ(PrintableText(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, PrintableTextTest, ::testing::ValuesIn(kEscapes));

// Reads the escape form back; for text that was UTF-8 it gives the original.
std::string Unescaped(std::string_view text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); ++i) {
		if (text[i] != '\\') {
			out += text[i];
			continue;
		}
		const char kind = text.at(++i);
		if (kind == '\\' || kind == 'n' || kind == 't' || kind == 'r') {
			out += kind == 'n' ? '\n' : kind == 't' ? '\t' : kind == 'r' ? '\r' : '\\';
			continue;
		}
		const size_t digits = kind == 'x' ? 2 : 4;
		const unsigned long c = std::stoul(std::string(text.substr(i + 1, digits)), nullptr, 16);
		i += digits;
		if (c < 0x80) {
			out += static_cast<char>(c);
		} else if (c < 0x800) {
			out += static_cast<char>(0xC0 | (c >> 6));
			out += static_cast<char>(0x80 | (c & 0x3F));
		} else {
			out += static_cast<char>(0xE0 | (c >> 12));
			out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
			out += static_cast<char>(0x80 | (c & 0x3F));
		}
	}
	return out;
}

TEST(PrintableText, TellsEveryCharacterApart)
{
	for (const Case& c : kEscapes) {
		if (c.out.find(kFFFD) != std::string::npos && c.in.find(kFFFD) == std::string::npos)
			continue;  // not UTF-8: replaced, by design
		EXPECT_EQ(Unescaped(PrintableText(c.in)), c.in) << ::testing::PrintToString(c.in);
	}
}

TEST(PrintableText, HoldsNoControlByte)
{
	std::string every;
	for (int byte = 0; byte < 256; ++byte)
		every += static_cast<char>(byte);
	for (const std::string& text : {every, "\xC2\x9B[2J\x1b]52;c;AAAA\x07"s}) {
		for (const char c : PrintableText(text)) {
			const auto byte = static_cast<unsigned char>(c);
			EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << static_cast<int>(byte);
		}
	}
}

struct Cut {
	std::string in;
	size_t limit;
	std::string out;
};

void PrintTo(const Cut& value, std::ostream* out)
{
	*out << ::testing::PrintToString(value.in) << " in " << value.limit;
}

const Cut kCuts[] = {
	{"ab\x1b", 3, "ab"},        // "\x1b" takes four bytes
	{"ab\x1b", 6, "ab\\x1b"},
	{"ab\x1b" "cd", 5, "ab"},
	{"a\\b", 2, "a"},           // "\\" takes two
	{"a\\b", 3, "a\\\\"},
	{"\u00e9\u00e9", 3, "\u00e9"},
	{"\U0001F600", 3, ""},
	{"x\u202e", 6, "x"},        // "\u202e" takes six
	{"x\u202e", 7, "x\\u202e"},
	{"\xff" "a", 3, kFFFD},
	{"abc", 0, ""},
	{"abc", 10, "abc"},
};

class PrintableCutTest : public ::testing::TestWithParam<Cut> {};

TEST_P(PrintableCutTest, EndsBetweenCharactersAndEscapes)
{
	const Cut& cut = GetParam();
	EXPECT_EQ(PrintableText(cut.in, cut.limit), cut.out);
	// A text already in the form is cut at the same place.
	const std::string whole = PrintableText(cut.in);
	EXPECT_EQ(whole.substr(0, PrintableCut(whole, cut.limit)), cut.out);
}

INSTANTIATE_TEST_SUITE_P(Table, PrintableCutTest, ::testing::ValuesIn(kCuts));

TEST(PrintableCut, TakesTextThatIsNotInTheFormPieceByPiece)
{
	EXPECT_EQ(PrintableCut("a\\qb", 2), 2u);     // a backslash that begins no escape
	EXPECT_EQ(PrintableCut("a\\x1", 3), 3u);     // an escape with too few digits
	EXPECT_EQ(PrintableCut("a\\x1G", 4), 4u);
	EXPECT_EQ(PrintableCut("a\\u202E", 4), 4u);  // upper case is not the form
	EXPECT_EQ(PrintableCut("\xE2\x80\xAE", 2), 0u);
}

struct RawCut {
	const char* text;
	size_t limit;
	size_t kept;
};

// Raw text, not in the escape form: a backslash or a control is one byte like any other.
const RawCut kRawCuts[] = {
	{"a\\nb", 2, 2},                 // a backslash and "n" are two characters here
	{"ab\x1b", 3, 3},                // a control is one byte
	{"\xC3\xA9\xC3\xA9", 3, 2},    // the second character would straddle the cut
	{"\xE2\x82\xAC", 2, 0},
	{"\xF0\x9F\x8E\xB5" "a", 4, 4},
	{"\xE2\x82" "a", 2, 2},         // a cut-off character is one ill-formed part
	{"\xE2\x82" "a", 1, 0},         // never split
	{"\x80\x80", 1, 1},             // each stray continuation byte a part of its own
	{"abc", 0, 0},
	{"abc", 10, 3},
};

TEST(Utf8Cut, EndsBetweenWholeCharactersOfRawText)
{
	for (const RawCut& cut : kRawCuts)
		EXPECT_EQ(Utf8Cut(cut.text, cut.limit), cut.kept) << ::testing::PrintToString(cut.text)
			<< " in " << cut.limit;
}

const Case kTitles[] = {
	{"song.wav", "song.wav"},
	{"line\nbreak.wav", "line\\nbreak.wav"},
	{"\x1b]0;x\x07.wav", "\\x1b]0;x\\x07.wav"},
	{"\xC2\x9B" "2J.wav", "\\u009b2J.wav"},
	{"invoice\u202etxt.exe", "invoice\\u202etxt.exe"},
	{"back\\slash.wav", "back\\slash.wav"},                // as it is
	{"\xff\xfe\xc3(.wav", "\xff\xfe\xc3(.wav"},            // as it is: the display shows U+FFFD
	{"\xff\xE2\x80\xAE.wav", "\xff\\u202e.wav"},
};

class PrintableTitleTest : public ::testing::TestWithParam<Case> {};

TEST_P(PrintableTitleTest, EscapesOnlyWhatWouldBeObeyed)
{
	EXPECT_EQ(PrintableTitle(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Table, PrintableTitleTest, ::testing::ValuesIn(kTitles));

// For a writer that escapes text itself (the JSON output): only what is not UTF-8 changes,
// into the same U+FFFD as in the escape form; every character the form escapes is one it
// is told to.
TEST(WellFormedText, ReplacesOnlyWhatIsNotUtf8)
{
	for (const Case& c : kEscapes) {
		const std::string wellFormed = WellFormedText(c.in);
		EXPECT_TRUE(IsWellFormedUtf8(wellFormed)) << ::testing::PrintToString(c.in);
		EXPECT_EQ(PrintableText(wellFormed), c.out) << ::testing::PrintToString(c.in);
		EXPECT_EQ(IsWellFormedUtf8(c.in), wellFormed == c.in) << ::testing::PrintToString(c.in);
	}
	EXPECT_EQ(WellFormedText("a\xff\xE2\x80\xAE", 4), "a" + kFFFD);  // cut between characters
	for (const char32_t c : {0x0a, 0x1b, 0x7f, 0x9b, 0x061c, 0x200e, 0x2028, 0x202e, 0x2069})
		EXPECT_TRUE(EscapesCodePoint(c)) << static_cast<uint32_t>(c);
	for (const char32_t c : {0x61, 0x5c, 0xa0, 0x200d, 0x206a, 0x1f600, 0x110000})
		EXPECT_FALSE(EscapesCodePoint(c)) << static_cast<uint32_t>(c);
}

// The check the fuzz target and the hostile tests apply to every report line: it takes the
// form and refuses what the form never holds.
TEST(PrintableCheck, RefusesWhatTheFormNeverHolds)
{
	using printable_check::WhyNotPrintable;
	for (const std::string& line : {"copyright : (C) caf\u00e9"s, "a\\x1b]0;\\x07\\u202e\\\\ \\n\\t\\r"s,
			 "\\u009b \\u2028 \\u061c \\x00 \\x7f"s, PrintableText("\x1b\xff\n\\\u202e")})
		EXPECT_EQ(WhyNotPrintable(line), "") << line;
	for (const std::string& line : {"\x1b[2J"s, "\r"s, "\x7f"s, "\xC2\x9B"s, "\xff"s, "\xE2\x80"s,
			 "txt\u202e.exe"s, "\u2066"s, "a\u2028b"s, "\\"s, "\\q"s, "\\x41"s, "\\x0a"s, "\\x1B"s,
			 "\\u0041"s, "\\u00e9"s, "\\u202"s})
		EXPECT_NE(WhyNotPrintable(line), "") << ::testing::PrintToString(line);
}

}  // namespace
