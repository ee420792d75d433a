// The file-format and codec sections: capabilities, families and the text members.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "report_support.h"

namespace {

// Prints file-format and codec records into a fresh EmptyView and checks the resulting lines. The
// tests cover a plain pair of records, an almost zeroed record, and texts that fill their arrays
// without a terminator. Two table-driven tests then walk through capability masks and family
// numbers, including values that have no name. Lines are compared by index or as a whole list, so
// their order is part of what is checked.
TEST(CodecReport, WorkedExampleOfFileFormatAndCodec)
{
	EmptyView empty;
	empty.view.PrintMediaFileFormat(WavFileFormat());
	media_codec_info codec{};
	Fill(codec.pretty_name, "PCM decoder");
	Fill(codec.short_name, "pcm");
	empty.view.PrintMediaCodecInfo(codec);

	std::vector<std::string> expected = kWavFileFormatLines;
	expected.push_back("media_codec_info pretty name : PCM decoder");
	expected.push_back("media_codec_info short name : pcm");
	EXPECT_EQ(empty.Text(), Joined(expected));
}

TEST(CodecReport, NegativeVersionAndEmptyTexts)
{
	EmptyView empty;
	media_file_format format{};
	format.version = -1;
	empty.view.PrintMediaFileFormat(format);
	const auto lines = Lines(empty.Text());
	// Stops the test before the indexing below if lines are missing. Even with no capabilities
	// set, the list still adds its [begin] and [end] lines.
	ASSERT_EQ(lines.size(), 8u);
	EXPECT_EQ(lines[3], "media_file_format version : -1");
	EXPECT_EQ(lines[4], "media_file_format mime type : ");
	EXPECT_EQ(lines[7], "media_file_format file extension : ");
}

TEST(CodecReport, UnterminatedTextsStopAtTheirArray)
{
	// Each text fills its whole array; the bytes after it hold other text that must not
	// leak into the line.
	media_file_format format{};
	// Filling sizeof bytes overwrites the zeros from the braces above, so no terminator is left
	// and only the array's size can end the text.
	std::memset(format.mime_type, 'm', sizeof(format.mime_type));
	std::memset(format.pretty_name, 'p', sizeof(format.pretty_name));
	std::memset(format.short_name, 's', sizeof(format.short_name));
	std::memset(format.file_extension, 'e', sizeof(format.file_extension));
	std::memset(format.reserved, 'r', sizeof(format.reserved));
	media_codec_info codec{};
	std::memset(codec.pretty_name, 'P', sizeof(codec.pretty_name));
	std::memset(codec.short_name, 'S', sizeof(codec.short_name));
	// Four bytes of 'A' and no zero byte, so a read that ran on into the ids would show as extra
	// letters.
	codec.id = 0x41414141;
	codec.sub_id = 0x41414141;

	EmptyView empty;
	empty.view.PrintMediaFileFormat(format);
	empty.view.PrintMediaCodecInfo(codec);
	const auto lines = Lines(empty.Text());
	// Eight lines for the file format and two for the codec; the codec's lines therefore start at
	// index 8.
	ASSERT_EQ(lines.size(), 10u);
	EXPECT_EQ(lines[4], "media_file_format mime type : " + std::string(64, 'm'));
	EXPECT_EQ(lines[5], "media_file_format pretty name : " + std::string(64, 'p'));
	EXPECT_EQ(lines[6], "media_file_format short name : " + std::string(32, 's'));
	EXPECT_EQ(lines[7], "media_file_format file extension : " + std::string(8, 'e'));
	EXPECT_EQ(lines[8], "media_codec_info pretty name : " + std::string(96, 'P'));
	EXPECT_EQ(lines[9], "media_codec_info short name : " + std::string(32, 'S'));
}

TEST(CapabilityNames, ListsTheElevenBitsInOrder)
{
	// Eleven bits have names: the low nine (0x1FF) and 0x1000000 and 0x2000000. 0xFCFFFE00 is
	// every other bit, so it must list nothing. 0x10C is 0x100 + 0x8 + 0x4, and its names come out
	// from the lowest bit up: perfectly seekable, imperfectly seekable, knows encoded audio.
	const struct {
		uint32 capabilities;
		std::vector<std::string> names;
	} cases[] = {
		{0, {}},
		{0x200, {}},
		{0xFCFFFE00, {}},
		{0x80, {"knows encoded video"}},
		{0x3000000, {"knows other", "knows anything"}},
		{0xFFFFFFFF,
			{"readable", "writable", "perfectly seekable", "imperfectly seekable",
				"knows raw video", "knows raw audio", "knows midi", "knows encoded video",
				"knows encoded audio", "knows other", "knows anything"}},
		{0x10C, {"perfectly seekable", "imperfectly seekable", "knows encoded audio"}},
		{0x52, {"writable", "knows raw video", "knows midi"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.capabilities);
		EmptyView empty("media_file_format ");
		empty.view.PrintMediaFileFormatCapabilities(c.capabilities);
		// The two marker lines are expected for every mask, so an empty list is still visible as
		// one.
		std::vector<std::string> expected{"media_file_format capabilities : [begin]"};
		for (const auto& name : c.names)
			expected.push_back("media_file_format capabilities : " + name);
		expected.push_back("media_file_format capabilities : [end]");
		EXPECT_EQ(Lines(empty.Text()), expected);
	}
}

TEST(FamilyNames, NamesEveryFamilyAndNothingElse)
{
	// The unnamed values sit next to the named ones: 8 follows the run 0 to 7, and 99998 and
	// 100000 surround 99999.
	const struct {
		int32 family;
		const char* name;
	} cases[] = {{0, "any"}, {1, "BeOS"}, {2, "quicktime"}, {3, "avi"}, {4, "asf"},
		{5, "mpeg"}, {6, "wav"}, {7, "aiff"}, {99999, "misc"}, {8, "undefined constant"},
		{-1, "undefined constant"}, {99998, "undefined constant"},
		{100000, "undefined constant"}, {INT32_MIN, "undefined constant"}};
	for (const auto& c : cases) {
		EmptyView empty;
		// The cast lets the table pass numbers that are not families, such as -1.
		empty.view.PrintMediaFormatFamily(static_cast<media_format_family>(c.family));
		EXPECT_EQ(empty.Text(), std::string("family : ") + c.name + "\n") << c.family;
	}
}

}  // namespace
