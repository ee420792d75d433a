// PrintLine: widths of the values, the prefix before each line, and the cut of an overlong
// line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "report_support.h"

namespace {

// Drives PrintLine on a fresh, empty view and compares the view's whole text with the expected
// string. Each width case holds a callable that makes one call, because the argument types differ
// from case to case. The later tests cover the prefix, the insertion point and the cut at 511
// characters, a limit the prefix does not count towards.
struct WidthCase {
	const char* name;
	std::function<void(VantoraView&)> print;
	const char* expected;
};

void PrintTo(const WidthCase& c, std::ostream* out)
{
	*out << c.name;
}

class PrintLineWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(PrintLineWidth, FormatsTheValueAtItsOwnWidth)
{
	EmptyView empty;
	GetParam().print(empty.view);
	EXPECT_EQ(empty.Text(), GetParam().expected);
}

// The %l conversions print 32 bits even where long is wider: 0x100000005 keeps its low word and
// prints 5, and 4294967295 passed as a long prints -1. %Ld carries all 64 bits, so 5000000000
// survives. The float nearest to 29.97 lies just below it, hence 29.969999.
INSTANTIATE_TEST_SUITE_P(Values, PrintLineWidth,
	::testing::Values(
		WidthCase{"Int64", [](VantoraView& v) { v.PrintLine("%Ld\n", 5000000000LL); },
			"5000000000\n"},
		WidthCase{"NegativeInt64", [](VantoraView& v) { v.PrintLine("%Ld\n", -5000000000LL); },
			"-5000000000\n"},
		WidthCase{"Uint32AllOnesDecimal",
			[](VantoraView& v) { v.PrintLine("%lu\n", static_cast<unsigned long>(UINT32_MAX)); },
			"4294967295\n"},
		WidthCase{"Uint32AllOnesHex",
			[](VantoraView& v) { v.PrintLine("%lx\n", static_cast<unsigned long>(UINT32_MAX)); },
			"ffffffff\n"},
		WidthCase{"Uint32TruncatedTo32Bits",
			[](VantoraView& v) { v.PrintLine("%lu\n", 0x100000005UL); }, "5\n"},
		WidthCase{"Int32MinusOne",
			[](VantoraView& v) { v.PrintLine("%ld\n", static_cast<long>(int32(-1))); }, "-1\n"},
		WidthCase{"Int32AllOnesIsMinusOne",
			[](VantoraView& v) { v.PrintLine("%ld\n", static_cast<long>(UINT32_MAX)); }, "-1\n"},
		WidthCase{"Int32Min",
			[](VantoraView& v) { v.PrintLine("%ld\n", static_cast<long>(INT32_MIN)); },
			"-2147483648\n"},
		WidthCase{"Uint16AllOnesDecimal",
			[](VantoraView& v) { v.PrintLine("%hu\n", static_cast<unsigned short>(0xFFFF)); },
			"65535\n"},
		WidthCase{"Uint16AllOnesHex",
			[](VantoraView& v) { v.PrintLine("%hx\n", static_cast<unsigned short>(0xFFFF)); },
			"ffff\n"},
		WidthCase{"Int16AllOnes",
			[](VantoraView& v) { v.PrintLine("%hd\n", static_cast<short>(-1)); }, "-1\n"},
		WidthCase{"Int16Min",
			[](VantoraView& v) { v.PrintLine("%hd\n", static_cast<short>(-32768)); }, "-32768\n"},
		WidthCase{"FloatWhole", [](VantoraView& v) { v.PrintLine("%f\n", 44100.0f); },
			"44100.000000\n"},
		WidthCase{"FloatNotExact", [](VantoraView& v) { v.PrintLine("%f\n", 29.97f); },
			"29.969999\n"},
		WidthCase{"FloatHalf", [](VantoraView& v) { v.PrintLine("%f\n", 22050.5f); },
			"22050.500000\n"},
		WidthCase{"FloatLowest",
			[](VantoraView& v) { v.PrintLine("%f\n", -3.40282347e38f); },
			"-340282346638528859811704183484516925440.000000\n"},
		WidthCase{"String", [](VantoraView& v) { v.PrintLine("name : %s\n", "wav"); },
			"name : wav\n"},
		WidthCase{"EmptyString", [](VantoraView& v) { v.PrintLine("name : %s\n", ""); },
			"name : \n"},
		WidthCase{"NoValue", [](VantoraView& v) { v.PrintLine("[begin]\n"); }, "[begin]\n"},
		WidthCase{"LeadingNewline",
			[](VantoraView& v) { v.PrintLine("\nBMediaTrack #%ld info :\n", 3L); },
			"\nBMediaTrack #3 info :\n"}),
	[](const auto& info) { return std::string(info.param.name); });

TEST(PrintLine, PutsThePrefixBeforeEachLineAndAppendsInOrder)
{
	EmptyView empty("encoded media_format type : ");
	empty.view.PrintLine("raw audio\n");
	VantoraViewProbe::SetPrefix(empty.view, "");
	empty.view.PrintLine("%ld track(s)\n", 2L);
	EXPECT_EQ(empty.Text(), "encoded media_format type : raw audio\n2 track(s)\n");
}

TEST(PrintLine, AddsNoLineBreakOfItsOwn)
{
	// The prefix goes in once per call, not once per line of text, so both calls put theirs on the
	// same line.
	EmptyView empty("p ");
	empty.view.PrintLine("a");
	empty.view.PrintLine("b\n");
	EXPECT_EQ(empty.Text(), "p ap b\n");
}

TEST(PrintLine, InsertsAtTheInsertionPoint)
{
	EmptyView empty;
	empty.view.SetText("tail");
	// The insertion point is moved to the start, so the new line has to land before "tail"; a
	// writer that appended at the end would fail here.
	empty.view.Select(0, 0);
	empty.view.PrintLine("head\n");
	EXPECT_EQ(empty.Text(), "head\ntail");
}

// The line buffer holds 511 characters. A line that does not fit keeps its newline, so the
// next line of the report starts on a line of its own.
TEST(PrintLineCut, LineOf511CharactersComesOutWhole)
{
	EmptyView empty;
	const std::string body(510, 'a');
	empty.view.PrintLine("%s\n", body.c_str());
	EXPECT_EQ(empty.Text(), body + "\n");
}

TEST(PrintLineCut, LongerLineKeepsItsNewline)
{
	// 511 is the first length that does not fit, since the newline makes it 512. The body then
	// gives up one byte to save the newline, leaving 510.
	for (size_t length : {511u, 512u, 600u, 5000u}) {
		SCOPED_TRACE(length);
		EmptyView empty("prefix ");
		const std::string body(length, 'b');
		empty.view.PrintLine("%s\n", body.c_str());
		empty.view.PrintLine("next\n");
		EXPECT_EQ(empty.Text(), "prefix " + std::string(510, 'b') + "\nprefix next\n");
	}
}

TEST(PrintLineCut, LineWithoutNewlineGetsNone)
{
	EmptyView empty;
	empty.view.PrintLine("%s", std::string(600, 'c').c_str());
	EXPECT_EQ(empty.Text(), std::string(511, 'c'));
}

// Steps from lead byte to lead byte and checks that each character has its full count of
// continuation bytes. Empty text passes.
bool IsWholeUtf8(const std::string& text)
{
	for (size_t i = 0; i < text.size();) {
		const auto lead = static_cast<unsigned char>(text[i]);
		const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
		if (lead >= 0x80 && lead < 0xC0)
			return false;
		// Must come before the loop below, which reads up to text[i + length - 1]. A euro sign cut
		// after two of its three bytes is caught here.
		if (i + length > text.size())
			return false;
		for (size_t k = 1; k < length; ++k) {
			if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
				return false;
		}
		i += length;
	}
	return true;
}

TEST(PrintLineCut, NeverSplitsAUtf8Character)
{
	for (const std::string character : {"\u00e9", "\u20ac", "\U0001F600"}) {
		// The lead shifts where the cut falls inside a character. With 4-byte characters and no
		// lead, 127 of them fill 508 bytes and the next would pass the 510 left beside the
		// newline.
		for (size_t lead = 0; lead < 4; ++lead) {
			SCOPED_TRACE(testing::Message() << character.size() << "-byte, lead " << lead);
			std::string body(lead, 'x');
			while (body.size() < 700)
				body += character;
			EmptyView empty;
			empty.view.PrintLine("%s\n", body.c_str());
			const std::string text = empty.Text();
			ASSERT_FALSE(text.empty());
			EXPECT_EQ(text.back(), '\n');
			EXPECT_LE(text.size(), 511u);
			// Rounding down to a whole character may cost at most its size less one byte: for
			// 3-byte characters the text must still have 509 bytes.
			EXPECT_GT(text.size(), 511u - character.size());
			const std::string kept = text.substr(0, text.size() - 1);
			EXPECT_TRUE(IsWholeUtf8(kept));
			EXPECT_EQ(body.compare(0, kept.size(), kept), 0);
		}
	}
}

}  // namespace
