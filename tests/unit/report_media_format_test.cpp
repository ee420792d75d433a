// The media format section: type names, flag blocks and the choice of the type's printer.
#include <gtest/gtest.h>

#include <string>

#include "report_support.h"

namespace {

// Feeds media_format values to the view's printers and compares the lines they add.
// PrintMediaFormat writes the type line, a require block and a deny block of flags, then the
// record that the type selects, or a single line for a type with no printer. With no flags set,
// five lines come before the record, which is why some tests look at lines[5]. The tests cover a
// whole worked report, the type names, the choice of record, the flag names and two reports in one
// view.
TEST(MediaFormatReport, WorkedExampleOfDecodedRawAudio)
{
	EmptyView empty("decoded ");
	media_format format;
	format.type = B_MEDIA_RAW_AUDIO;
	format.require_flags = 0;
	// 0x0005 is 0x0001 and 0x0004, so the deny block names retained data and contiguous buffers
	// and passes over multiple buffers, 0x0002.
	format.deny_flags = 0x0005;
	auto& audio = format.u.raw_audio;
	audio.frame_rate = 44100;
	audio.channel_count = 2;
	audio.format = 0x02;
	audio.byte_order = 2;
	audio.buffer_size = 4096;
	audio.channel_mask = 0x3;
	audio.valid_bits = 16;
	audio.matrix_mask = 0;
	empty.view.PrintMediaFormat(format);

	// Each nested record adds its own name to the prefix. The info lines follow
	// media_multi_audio_format directly, so the raw audio name must be gone again by then.
	EXPECT_EQ(empty.Text(), Joined({
		"decoded media_format type : raw audio",
		"decoded media_format require media_format_flags : [begin]",
		"decoded media_format require media_format_flags : [end]",
		"decoded media_format deny media_format_flags : [begin]",
		"decoded media_format deny media_format_flags : retained data",
		"decoded media_format deny media_format_flags : contiguous buffers",
		"decoded media_format deny media_format_flags : [end]",
		"decoded media_format media_multi_audio_format media_raw_audio_format frame rate : 44100.000000",
		"decoded media_format media_multi_audio_format media_raw_audio_format channel count : 2",
		"decoded media_format media_multi_audio_format media_raw_audio_format format : short",
		"decoded media_format media_multi_audio_format media_raw_audio_format byte_order : little-endian",
		"decoded media_format media_multi_audio_format media_raw_audio_format buffer size : 4096",
		"decoded media_format media_multi_audio_format media_multi_audio_info channel mask : 3",
		"decoded media_format media_multi_audio_format media_multi_audio_info valid bits : 16",
		"decoded media_format media_multi_audio_format media_multi_audio_info matrix mask : 0",
	}));
}

// The type is an int32 rather than a media_type so that values outside the enumeration can be
// listed; the test casts them.
struct TypeCase {
	int32 type;
	const char* name;
	bool hasPrinter;
};

void PrintTo(const TypeCase& c, std::ostream* out)
{
	*out << "type " << c.type;
}

class MediaTypeName : public ::testing::TestWithParam<TypeCase> {};

TEST_P(MediaTypeName, NamesTheTypeAndPicksItsPrinter)
{
	EmptyView empty;
	media_format format;
	format.type = static_cast<media_type>(GetParam().type);
	empty.view.PrintMediaFormat(format);
	const auto lines = Lines(empty.Text());
	// One type line, two empty flag blocks of two lines each and at least one line after them make
	// six. ASSERT ends the test on fewer, because lines[5] is read below.
	ASSERT_GE(lines.size(), 6u);
	EXPECT_EQ(lines[0], std::string("media_format type : ") + GetParam().name);
	if (GetParam().hasPrinter) {
		EXPECT_GT(lines.size(), 7u);
		EXPECT_NE(lines[5], "media_format unknown media format type");
	} else {
		EXPECT_EQ(lines.size(), 6u);
		EXPECT_EQ(lines[5], "media_format unknown media format type");
	}
}

// -1 and 0 have names of their own, while -2 and 12, just outside the run, are undefined constants
// like the extremes. A name does not imply a printer: of the types listed, only 1, 2, 10 and 11
// have one.
INSTANTIATE_TEST_SUITE_P(AllTypesAndGaps, MediaTypeName,
	::testing::Values(TypeCase{-1, "no media type", false}, TypeCase{0, "unknown type", false},
		TypeCase{1, "raw audio", true}, TypeCase{2, "raw video", true},
		TypeCase{3, "VBL", false}, TypeCase{4, "timecode", false}, TypeCase{5, "midi", false},
		TypeCase{6, "text", false}, TypeCase{7, "html", false},
		TypeCase{8, "multistream", false}, TypeCase{9, "parameters", false},
		TypeCase{10, "encoded audio", true}, TypeCase{11, "encoded video", true},
		TypeCase{12, "undefined constant", false}, TypeCase{255, "undefined constant", false},
		TypeCase{-2, "undefined constant", false},
		TypeCase{INT32_MIN, "undefined constant", false},
		TypeCase{INT32_MAX, "undefined constant", false}));

TEST(MediaTypeName, TypeSelectsTheRecordOfItsOwnKind)
{
	// A printer chosen for the wrong type would still write plausible lines, so the record names
	// in the first line and the line count tell the four apart. The 8 for raw audio are five raw
	// format lines and three info lines.
	const struct {
		media_type type;
		const char* firstRecordLine;
		size_t lines;
	} cases[] = {
		{B_MEDIA_RAW_AUDIO,
			"media_format media_multi_audio_format media_raw_audio_format frame rate : 0.000000", 8},
		{B_MEDIA_ENCODED_AUDIO,
			"media_format media_encoded_audio_format media_raw_audio_format frame rate : 0.000000",
			10},
		{B_MEDIA_RAW_VIDEO, "media_format media_raw_video_format field rate : 0.000000", 15},
		{B_MEDIA_ENCODED_VIDEO,
			"media_format media_encoded_video_format media_raw_video_format field rate : 0.000000",
			20},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.type);
		EmptyView empty;
		media_format format;
		format.type = c.type;
		empty.view.PrintMediaFormat(format);
		const auto lines = Lines(empty.Text());
		ASSERT_EQ(lines.size(), 5 + c.lines);
		EXPECT_EQ(lines[5], c.firstRecordLine);
	}
}

struct FlagCase {
	uint16 flags;
	std::vector<std::string> names;
};

void PrintTo(const FlagCase& c, std::ostream* out)
{
	*out << "flags 0x" << std::hex << c.flags;
}

class MediaFormatFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(MediaFormatFlags, ListsTheNamedBitsInOrderBetweenFrames)
{
	EmptyView empty("x ");
	empty.view.PrintMediaFormatFlags(GetParam().flags);
	std::vector<std::string> expected{"x media_format_flags : [begin]"};
	for (const auto& name : GetParam().names)
		expected.push_back("x media_format_flags : " + name);
	expected.push_back("x media_format_flags : [end]");
	EXPECT_EQ(Lines(empty.Text()), expected);
}

// 0xFFFF gives just four names and 0xFFF0 an empty block, since the upper twelve bits print
// nothing. 0x000A is 0x0002 and 0x0008, listed from the low bit up.
INSTANTIATE_TEST_SUITE_P(Sets, MediaFormatFlags,
	::testing::Values(FlagCase{0x0000, {}},
		FlagCase{0xFFFF,
			{"retained data", "multiple buffers", "contiguous buffers", "linear updates"}},
		FlagCase{0x0001, {"retained data"}}, FlagCase{0x0002, {"multiple buffers"}},
		FlagCase{0x0004, {"contiguous buffers"}}, FlagCase{0x0008, {"linear updates"}},
		FlagCase{0x000A, {"multiple buffers", "linear updates"}}, FlagCase{0xFFF0, {}}));

TEST(MediaFormatReport, RequireAndDenyBlocksCarryTheirOwnWord)
{
	EmptyView empty;
	media_format format;
	format.type = B_MEDIA_MULTISTREAM;
	// The two masks differ, so swapped blocks would show. Multistream has no printer, which keeps
	// the report down to eight lines.
	format.require_flags = 0x0008;
	format.deny_flags = 0x0002;
	empty.view.PrintMediaFormat(format);
	EXPECT_EQ(empty.Text(), Joined({
		"media_format type : multistream",
		"media_format require media_format_flags : [begin]",
		"media_format require media_format_flags : linear updates",
		"media_format require media_format_flags : [end]",
		"media_format deny media_format_flags : [begin]",
		"media_format deny media_format_flags : multiple buffers",
		"media_format deny media_format_flags : [end]",
		"media_format unknown media format type",
	}));
}

TEST(MediaFormatReport, EncodedThenDecodedGiveTwoIndependentGroups)
{
	EmptyView empty;
	media_format format;
	format.type = B_MEDIA_RAW_VIDEO;
	VantoraViewProbe::SetPrefix(empty.view, "encoded ");
	empty.view.PrintMediaFormat(format);
	const size_t firstGroup = Lines(empty.Text()).size();
	VantoraViewProbe::SetPrefix(empty.view, "decoded ");
	empty.view.PrintMediaFormat(format);
	const auto lines = Lines(empty.Text());
	ASSERT_EQ(lines.size(), 2 * firstGroup);
	for (size_t i = 0; i < firstGroup; ++i) {
		EXPECT_EQ(lines[i].rfind("encoded media_format ", 0), 0u) << lines[i];
		// "encoded" and "decoded" both have seven letters, so substr(7) leaves the line from the
		// space onwards, and that part must be the same in both groups.
		EXPECT_EQ(lines[firstGroup + i], "decoded" + lines[i].substr(7));
	}
}

}  // namespace
