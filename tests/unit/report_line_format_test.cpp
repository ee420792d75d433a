// LineFormat's check of a line's conversions against the values the line writer passes,
// on a table of formats. That a failing check stops the compilation is shown by the
// layers tests (tests/layers/line_format_mismatch.cpp).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "report/LineFormat.h"

namespace {

using line_format::Passed;

struct FormatCase {
	const char* format;
	Passed passed;
	bool fits;
};

void PrintTo(const FormatCase& c, std::ostream* out)
{
	*out << '"' << c.format << "\" for value kind " << static_cast<int>(c.passed);
}

class LineFormatCheck : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LineFormatCheck, AcceptsExactlyTheConversionsOfTheValue)
{
	EXPECT_EQ(line_format::Fits(GetParam().format, &GetParam().passed, 1), GetParam().fits);
}

INSTANTIATE_TEST_SUITE_P(Conversions, LineFormatCheck,
	::testing::Values(
		// What each value is passed as, with the flags, widths and precisions printf allows.
		FormatCase{"frame rate : %f\n", Passed::kDouble, true},
		FormatCase{"%-8.3e", Passed::kDouble, true},
		FormatCase{"%G", Passed::kDouble, true},
		FormatCase{"%a", Passed::kDouble, true},
		FormatCase{"%lf", Passed::kDouble, true},
		FormatCase{"%Ld frames\n", Passed::kLongLong, true},
		FormatCase{"%lli", Passed::kLongLong, true},
		FormatCase{"%ld track(s)\n", Passed::kLong, true},
		FormatCase{"%+05li", Passed::kLong, true},
		FormatCase{"%lu", Passed::kUnsignedLong, true},
		FormatCase{"%#010lx", Passed::kUnsignedLong, true},
		FormatCase{"%lX %% %%", Passed::kUnsignedLong, true},
		FormatCase{"%lo", Passed::kUnsignedLong, true},
		FormatCase{"%hd", Passed::kShort, true},
		FormatCase{"%d", Passed::kShort, true},  // a short is passed as an int
		FormatCase{"%hx", Passed::kUnsignedShort, true},
		FormatCase{"%u", Passed::kUnsignedShort, true},
		FormatCase{"name : %s\n", Passed::kText, true},
		FormatCase{"%.10s", Passed::kText, true},
		FormatCase{"100%% of %s", Passed::kText, true},
		// A value read at another width or signedness than it is passed at.
		FormatCase{"%lu", Passed::kLong, false},
		FormatCase{"%ld", Passed::kUnsignedLong, false},
		FormatCase{"%d", Passed::kLong, false},
		FormatCase{"%u", Passed::kUnsignedLong, false},
		FormatCase{"%ld", Passed::kLongLong, false},
		FormatCase{"%lld", Passed::kLong, false},
		FormatCase{"%Lf", Passed::kDouble, false},
		FormatCase{"%d", Passed::kDouble, false},
		FormatCase{"%f", Passed::kLong, false},
		FormatCase{"%hhd", Passed::kShort, false},
		FormatCase{"%hd", Passed::kUnsignedShort, false},
		FormatCase{"%lhd", Passed::kLong, false},
		FormatCase{"%jd", Passed::kLongLong, false},
		FormatCase{"%zu", Passed::kUnsignedLong, false},
		FormatCase{"%c", Passed::kShort, false},
		FormatCase{"%d", Passed::kText, false},
		FormatCase{"%s", Passed::kLong, false},
		FormatCase{"%p", Passed::kText, false},
		FormatCase{"%n", Passed::kLong, false},
		// Arguments the writer does not pass, or conversions that read none.
		FormatCase{"%*ld", Passed::kLong, false},
		FormatCase{"%.*s", Passed::kText, false},
		FormatCase{"%1$ld", Passed::kLong, false},
		FormatCase{"%ld and %ld", Passed::kLong, false},
		FormatCase{"no value\n", Passed::kLong, false},
		FormatCase{"%%ld", Passed::kLong, false},
		FormatCase{"cut %", Passed::kLong, false},
		FormatCase{"cut %l", Passed::kLong, false}));

TEST(LineFormatCheck, ALineOfNoValueHasNoConversion)
{
	for (const char* text : {"[begin]\n", "", "50%% done\n", "%%%%"}) {
		SCOPED_TRACE(text);
		EXPECT_TRUE(line_format::FitsValues<>(text));
	}
	for (const char* text : {"%s\n", "%ld", "cut %", "50% done"}) {
		SCOPED_TRACE(text);
		EXPECT_FALSE(line_format::FitsValues<>(text));
	}
}

TEST(LineFormatCheck, TheTypeNamesWhatTheValueIsPassedAs)
{
	EXPECT_TRUE(line_format::FitsValues<float>("%f"));
	EXPECT_TRUE(line_format::FitsValues<long long>("%Ld"));
	EXPECT_TRUE(line_format::FitsValues<unsigned long>("%lx"));
	EXPECT_TRUE(line_format::FitsValues<long>("%ld"));
	EXPECT_TRUE(line_format::FitsValues<unsigned short>("%hu"));
	EXPECT_TRUE(line_format::FitsValues<short>("%hd"));
	EXPECT_TRUE(line_format::FitsValues<const char*>("%s"));
	EXPECT_FALSE(line_format::FitsValues<long>("%lu"));
	EXPECT_FALSE(line_format::FitsValues<float>("%s"));
}

}  // namespace
