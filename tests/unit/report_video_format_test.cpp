// The video records: raw and encoded video, the display layout, color spaces, orientation
// and field flags.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "report_support.h"

namespace {

// Checks the text the view prints for video records and for the codes inside them. The tests fill
// a record or pick a code, call a Print method on an EmptyView, and compare the whole text or
// chosen lines with what they expect. A larger record prints the records inside it too, so a line
// begins with the names of the records around it. One table of color codes serves both color space
// tests: codes in the table must print their names, and other codes must print as undefined.
TEST(VideoFormatReport, WorkedExampleOfEncodedVideo)
{
	EmptyView empty("encoded media_format ");
	media_encoded_video_format format{};
	format.output.field_rate = 25;
	format.output.interlace = 1;
	format.output.first_active = 0;
	format.output.last_active = 575;
	format.output.orientation = 1;
	format.output.pixel_width_aspect = 1;
	format.output.pixel_height_aspect = 1;
	format.output.display.format = B_NO_COLOR_SPACE;
	format.output.display.line_width = 720;
	format.output.display.line_count = 576;
	format.output.display.flags = 0x1;
	format.encoding = 0xABCD;
	empty.view.PrintMediaEncodedVideoFormat(format);

	// The prefixes build on one another as the records nest: encoded video holds the raw format,
	// which holds the display info. The raw format prints before the encoded record's own bit
	// rates and histories, so the plain e prefix appears only at the end.
	const std::string e = "encoded media_format media_encoded_video_format ";
	const std::string r = e + "media_raw_video_format ";
	const std::string d = r + "media_video_display_info ";
	EXPECT_EQ(empty.Text(), Joined({
		r + "field rate : 25.000000",
		r + "interlace : 1",
		r + "first active : 0",
		r + "last active : 575",
		r + "orientation : top left-right",
		r + "pixel width_aspect : 1",
		r + "pixel height_aspect : 1",
		d + "color space : no color space",
		d + "line width : 720",
		d + "line count : 576",
		d + "bytes per row : 0",
		d + "pixel offset : 0",
		d + "line offset : 0",
		d + "flags : [begin]",
		d + "flags : field #1 dominant",
		d + "flags : [end]",
		e + "avg bit rate : 0.000000",
		e + "max bit rate : 0.000000",
		e + "frame size : 0",
		e + "forward history : 0",
		e + "backward history : 0",
	}));
}

// The values show width and sign: 0xFFFF must print as 65535 and UINT32_MAX as 4294967295, neither
// of them as -1. The float nearest to 29.97 reads 29.969999 at six decimals.
TEST(VideoFormatReport, RawVideoPrintsEveryMemberAtItsWidth)
{
	EmptyView empty;
	media_raw_video_format format{};
	format.field_rate = 29.97f;
	format.interlace = UINT32_MAX;
	format.first_active = 21;
	format.last_active = 500;
	format.orientation = 2;
	format.pixel_width_aspect = 0xFFFF;
	format.pixel_height_aspect = 11;
	format.display.format = B_YCbCr422;
	format.display.line_width = 1920;
	format.display.line_count = 1080;
	format.display.bytes_per_row = 3840;
	format.display.pixel_offset = 7;
	format.display.line_offset = 9;
	format.display.flags = 0xF;
	empty.view.PrintMediaRawVideoFormat(format);

	const std::string r = "media_raw_video_format ";
	const std::string d = r + "media_video_display_info ";
	EXPECT_EQ(empty.Text(), Joined({
		r + "field rate : 29.969999",
		r + "interlace : 4294967295",
		r + "first active : 21",
		r + "last active : 500",
		r + "orientation : bottom left-right",
		r + "pixel width_aspect : 65535",
		r + "pixel height_aspect : 11",
		d + "color space : YCbCr422",
		d + "line width : 1920",
		d + "line count : 1080",
		d + "bytes per row : 3840",
		d + "pixel offset : 7",
		d + "line offset : 9",
		d + "flags : [begin]",
		d + "flags : field #1 dominant",
		d + "flags : field #2 dominant",
		d + "flags : top scanline in field #1",
		d + "flags : top scanline in field #2",
		d + "flags : [end]",
	}));
}

TEST(VideoFormatReport, HistoriesAreSigned)
{
	EmptyView empty;
	media_encoded_video_format format{};
	// All 16 bits set is -1 in an int16; printed as unsigned it would read 65535.
	format.forward_history = static_cast<int16>(0xFFFF);
	format.backward_history = -300;
	format.max_bit_rate = 1.5e6f;
	empty.view.PrintMediaEncodedVideoFormat(format);
	const auto lines = Lines(empty.Text());
	// Seven raw lines, six display lines, the two flag brackets with nothing between them and five
	// encoded lines make 20. The indexes below rest on that layout: one display flag set above
	// would move them all down by one.
	ASSERT_EQ(lines.size(), 20u);
	EXPECT_EQ(lines[16], "media_encoded_video_format max bit rate : 1500000.000000");
	EXPECT_EQ(lines[18], "media_encoded_video_format forward history : -1");
	EXPECT_EQ(lines[19], "media_encoded_video_format backward history : -300");
}

struct ColorCase {
	uint32 code;
	const char* name;
};

// A code added here drops out of the sweep over undefined codes by itself, but the count of 45
// asserted in NamesAll45Codes must be raised with it.
constexpr ColorCase kNamedColorSpaces[] = {
	{0x0000, "no color space"}, {0x0008, "RGB32"}, {0x2008, "RGBA32"}, {0x0003, "RGB24"},
	{0x0005, "RGB16"}, {0x0010, "RGB15"}, {0x2010, "RGBA15"}, {0x0004, "CMAP8"},
	{0x0002, "GRAY8"}, {0x0001, "GRAY1"}, {0x1008, "RGB32 (big)"}, {0x3008, "RGBA32 (big)"},
	{0x1003, "RGB24 (big)"}, {0x1005, "RGB16 (big)"}, {0x1010, "RGB15 (big)"},
	{0x3010, "RGBA15 (big)"}, {0x4000, "YCbCr422"}, {0x4001, "YCbCr411"},
	{0x4003, "YCbCr444"}, {0x4004, "YCbCr420"}, {0x4020, "YUV422"}, {0x4021, "YUV411"},
	{0x4023, "YUV444"}, {0x4024, "YUV420"}, {0x402C, "YUV9"}, {0x402D, "YUV12"},
	{0x4030, "UVL24"}, {0x4031, "UVL32"}, {0x6031, "UVLA32"}, {0x4032, "LAB24"},
	{0x4033, "LAB32"}, {0x6033, "LABA32"}, {0x4040, "HSI24"}, {0x4041, "HSI32"},
	{0x6041, "HSIA32"}, {0x4042, "HSV24"}, {0x4043, "HSV32"}, {0x6043, "HSVA32"},
	{0x4044, "HLS24"}, {0x4045, "HLS32"}, {0x6045, "HLSA32"}, {0xC001, "CMY24"},
	{0xC002, "CMY32"}, {0xE002, "CMYA32"}, {0xC003, "CMYK32"},
};

// Makes a new view for each code, so the text returned is that one line, with nothing left from an
// earlier call.
std::string ColorSpaceLine(uint32 code)
{
	EmptyView empty;
	empty.view.PrintColorSpace(static_cast<color_space>(code));
	return empty.Text();
}

TEST(ColorSpaceName, NamesAll45Codes)
{
	ASSERT_EQ(std::size(kNamedColorSpaces), 45u);
	for (const auto& c : kNamedColorSpaces) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(ColorSpaceLine(c.code), std::string("color space : ") + c.name + "\n");
	}
}

TEST(ColorSpaceName, EveryOtherCodeUpTo0xFFFFIsUndefined)
{
	std::set<uint32> named;
	for (const auto& c : kNamedColorSpaces)
		named.insert(c.code);
	for (uint32 code = 0; code <= 0xFFFF; ++code) {
		if (named.count(code) == 0) {
			// The sweep tries 65536 - 45 = 65491 codes. An assertion ends it at the first wrong
			// one, where an expectation could report thousands.
			ASSERT_EQ(ColorSpaceLine(code), "color space : undefined constant\n") << code;
		}
	}
	// The low 16 bits of 0x10000 and 0x14000 are 0x0000 and 0x4000, both named codes, so a lookup
	// that dropped the upper bits would print a name here.
	for (uint32 code : {0x10000u, 0x14000u, UINT32_MAX})
		EXPECT_EQ(ColorSpaceLine(code), "color space : undefined constant\n") << code;
}

// The code is compared whole, not as bits: 3 is not both orientations, and 0x80000001 is not 1
// with a bit to ignore.
TEST(OrientationName, NamesOneAndTwoOnly)
{
	const struct {
		uint32 code;
		const char* name;
	} cases[] = {{1, "top left-right"}, {2, "bottom left-right"}, {0, "undefined constant"},
		{3, "undefined constant"}, {0x80000001, "undefined constant"}};
	for (const auto& c : cases) {
		EmptyView empty;
		empty.view.PrintMediaRawVideoFormatOrientation(c.code);
		EXPECT_EQ(empty.Text(), std::string("orientation : ") + c.name + "\n") << c.code;
	}
}

// Bits above the low four print nothing, so 0xFFFFFFF0 gives the same two bracket lines as 0. 0xA
// is 0x2 + 0x8 and names the two field #2 lines, lower bit first.
TEST(DisplayFlags, ListsTheFourFieldBitsInOrder)
{
	const struct {
		uint32 flags;
		std::vector<std::string> names;
	} cases[] = {
		{0x0, {}},
		{0xF,
			{"field #1 dominant", "field #2 dominant", "top scanline in field #1",
				"top scanline in field #2"}},
		{0x4, {"top scanline in field #1"}},
		{0xA, {"field #2 dominant", "top scanline in field #2"}},
		{0xFFFFFFF0, {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.flags);
		EmptyView empty;
		empty.view.PrintMediaVideoDisplayInfoFlags(c.flags);
		std::vector<std::string> expected{"flags : [begin]"};
		for (const auto& name : c.names)
			expected.push_back("flags : " + name);
		expected.push_back("flags : [end]");
		EXPECT_EQ(Lines(empty.Text()), expected);
	}
}

TEST(VideoFormatReport, DeepestPrefixIs110Characters)
{
	EmptyView empty("encoded ");
	media_format format;
	format.type = B_MEDIA_ENCODED_VIDEO;
	format.u.encoded_video.output.display.format = B_RGB32;
	empty.view.PrintMediaFormat(format);
	const std::string prefix =
		"encoded media_format media_encoded_video_format media_raw_video_format "
		"media_video_display_info color space : ";
	// The parts add up as 8 for the view's own prefix, 13, 27, 23 and 25 for the four record names
	// with their spaces, and 14 for the label: 110.
	ASSERT_EQ(prefix.size(), 110u);
	// The newline in front pins the prefix to the start of a line, so extra text before it would
	// fail the search.
	EXPECT_NE(empty.Text().find("\n" + prefix + "RGB32\n"), std::string::npos);
}

}  // namespace
