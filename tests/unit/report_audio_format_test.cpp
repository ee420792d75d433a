// The audio records: raw and encoded audio, sample formats and byte orders.
#include <gtest/gtest.h>

#include <string>

#include "report_support.h"

namespace {

// Fills audio records by hand, prints each through the view and compares the text it leaves. Every
// test starts an EmptyView with a chosen prefix, calls one Print method and reads the result back
// with Text(). The expected lines show how prefixes nest: the starting prefix, then one record
// name per level, then the field's label. Two parameterized suites check the names of single
// values, and the last test enters at PrintMediaFormat, so the deepest prefix is built by the
// whole chain of calls.
constexpr const char kQ[] = "encoded media_format ";

TEST(AudioFormatReport, EncodedAudioPrintsTenLinesWithoutItsEncoding)
{
	EmptyView empty(kQ);
	media_encoded_audio_format format{};
	format.output.frame_rate = 22050.5f;
	format.output.channel_count = 6;
	format.output.format = 0x24;
	format.output.byte_order = 1;
	format.output.buffer_size = 0;
	// No expected line mentions the encoding, so the comparison of the whole text fails if this
	// value is ever printed.
	format.encoding = 0x7777;
	format.bit_rate = 128000;
	format.frame_size = 1152;
	format.multi_info.channel_mask = 0xFFFFFFFF;
	format.multi_info.valid_bits = -1;
	format.multi_info.matrix_mask = 0xFFFF;
	empty.view.PrintMediaEncodedAudioFormat(format);

	const std::string e = std::string(kQ) + "media_encoded_audio_format ";
	EXPECT_EQ(empty.Text(), Joined({
		e + "media_raw_audio_format frame rate : 22050.500000",
		e + "media_raw_audio_format channel count : 6",
		e + "media_raw_audio_format format : float",
		e + "media_raw_audio_format byte_order : big-endian",
		e + "media_raw_audio_format buffer size : 0",
		e + "bit rate : 128000.000000",
		e + "frame size : 1152",
		e + "media_multi_audio_info channel mask : ffffffff",
		e + "media_multi_audio_info valid bits : -1",
		e + "media_multi_audio_info matrix mask : ffff",
	}));
}

TEST(AudioFormatReport, RawAudioPrintsItsTwoPartsInEightLines)
{
	EmptyView empty(kQ);
	// Members not set below stay zero, which is how format and byte_order come out as "undefined
	// constant".
	media_multi_audio_format format{};
	format.frame_rate = 0;
	format.channel_count = UINT32_MAX;
	format.buffer_size = UINT32_MAX;
	format.channel_mask = 0;
	empty.view.PrintMediaMultiAudioFormat(format);
	const std::string m = std::string(kQ) + "media_multi_audio_format ";
	EXPECT_EQ(empty.Text(), Joined({
		m + "media_raw_audio_format frame rate : 0.000000",
		m + "media_raw_audio_format channel count : 4294967295",
		m + "media_raw_audio_format format : undefined constant",
		m + "media_raw_audio_format byte_order : undefined constant",
		m + "media_raw_audio_format buffer size : 4294967295",
		m + "media_multi_audio_info channel mask : 0",
		m + "media_multi_audio_info valid bits : 0",
		m + "media_multi_audio_info matrix mask : 0",
	}));
}

struct NameCase {
	uint32 value;
	const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* out)
{
	*out << "value 0x" << std::hex << c.value;
}

class SampleFormatName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SampleFormatName, NamesExactValuesOnly)
{
	EmptyView empty("p ");
	empty.view.PrintMediaRawAudioFormatFormat(GetParam().value);
	EXPECT_EQ(empty.Text(), std::string("p format : ") + GetParam().name + "\n");
}

// The gaps catch loose matching: 0x03 combines the bits of char and short, and 0x102 would become
// 0x02, "short", if cut to its low byte.
INSTANTIATE_TEST_SUITE_P(AllAndGaps, SampleFormatName,
	::testing::Values(NameCase{0x01, "char"}, NameCase{0x02, "short"}, NameCase{0x04, "int"},
		NameCase{0x11, "uchar"}, NameCase{0x24, "float"}, NameCase{0x00, "undefined constant"},
		NameCase{0x03, "undefined constant"}, NameCase{0x10, "undefined constant"},
		NameCase{0x21, "undefined constant"}, NameCase{0x102, "undefined constant"},
		NameCase{UINT32_MAX, "undefined constant"}));

class ByteOrderName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ByteOrderName, NamesBigAndLittleOnly)
{
	EmptyView empty("p ");
	empty.view.PrintByteOrder(GetParam().value);
	EXPECT_EQ(empty.Text(), std::string("p byte_order : ") + GetParam().name + "\n");
}

// 0x101 would pass for 1, "big-endian", if only its low byte were compared.
INSTANTIATE_TEST_SUITE_P(AllAndGaps, ByteOrderName,
	::testing::Values(NameCase{1, "big-endian"}, NameCase{2, "little-endian"},
		NameCase{0, "undefined constant"}, NameCase{3, "undefined constant"},
		NameCase{0x101, "undefined constant"}));

TEST(AudioFormatReport, DeepestAudioPrefixIs84Characters)
{
	EmptyView empty("encoded ");
	media_format format;
	format.type = B_MEDIA_ENCODED_AUDIO;
	format.u.encoded_audio.output.byte_order = 2;
	empty.view.PrintMediaFormat(format);
	const std::string prefix =
		"encoded media_format media_encoded_audio_format media_raw_audio_format byte_order : ";
	// The parts add up as 8 + 13 + 27 + 23 + 13 = 84, the last being "byte_order : ".
	ASSERT_EQ(prefix.size(), 84u);
	EXPECT_NE(empty.Text().find("\n" + prefix + "little-endian\n"), std::string::npos);
}

}  // namespace
