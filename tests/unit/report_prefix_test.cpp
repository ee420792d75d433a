// Every report function hands the prefix back byte for byte, bytes after its end included.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "media/MediaTrack.h"
#include "report_scripted_media.h"
#include "report_support.h"

namespace {

// Runs report functions on a view whose whole prefix array holds a known pattern and compares the
// array before and after. FormatOf, TrackOf and PrintTrack build the inputs, using scripted tracks
// so that both the answering and the failing paths of a track report are taken. The last test
// counts a track report's lines by prefix, to show that the words of one section do not leak into
// the next.
struct FunctionCase {
	const char* name;
	std::function<void(VantoraView&)> call;
};

// 0xF sets the four named flags, so each flag block has six lines. The record bytes are all ones
// whichever record the type selects, which also turns on the four display flags of a video record.
media_format FormatOf(media_type type)
{
	media_format format;
	format.type = type;
	format.require_flags = 0xF;
	format.deny_flags = 0xF;
	std::memset(&format.u, 0xFF, sizeof(format.u));
	return format;
}

// The log is made here and dropped, since these tests look at the text alone. The track lives
// until the print has returned.
void PrintTrack(VantoraView& view, TrackRecords records)
{
	BMediaTrack track(ScriptedTrack::Of(std::move(records), std::make_shared<ScriptLog>()));
	view.PrintMediaTrack(&track);
}

// The given status goes to the encoded, decoded and codec queries; init keeps the B_OK from
// AnsweringTrack, so the track itself still counts as good.
TrackRecords TrackOf(media_type encoded, media_type decoded, status_t failure)
{
	TrackRecords records = AnsweringTrack();
	records.encoded = FormatOf(encoded);
	records.decoded = FormatOf(decoded);
	records.encodedStatus = records.decodedStatus = records.codecStatus = failure;
	return records;
}

void PrintTo(const FunctionCase& c, std::ostream* out)
{
	*out << c.name;
}

class PrefixRule : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(PrefixRule, PrefixIsBackByteForByte)
{
	EmptyView empty;
	char* prefix = VantoraViewProbe::Prefix(empty.view);
	// A prefix in use, and garbage after its terminator that must survive too.
	for (size_t i = 0; i < VantoraViewProbe::kPrefixSize; ++i)
		prefix[i] = static_cast<char>('A' + i % 26);
	// This overwrites indexes 0 to 12, the terminator being the last; from index 13, an 'N', the
	// letters stay. A function that appends "media_format " in place writes indexes 12 to 25, so
	// putting back the terminator alone would not be enough.
	std::strcpy(prefix, "outer words ");
	char before[VantoraViewProbe::kPrefixSize];
	std::memcpy(before, prefix, sizeof(before));

	GetParam().call(empty.view);

	// memcmp takes in the bytes past the terminator, where strcmp would stop.
	EXPECT_EQ(std::memcmp(before, prefix, sizeof(before)), 0);
	// Every line was written under the caller's prefix.
	for (const auto& line : Lines(empty.Text())) {
		if (!line.empty()) {
			EXPECT_EQ(line.rfind("outer words ", 0), 0u) << line;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(EveryFunction, PrefixRule,
	::testing::Values(
		FunctionCase{"MediaFormatRawAudio",
			[](VantoraView& v) { v.PrintMediaFormat(FormatOf(B_MEDIA_RAW_AUDIO)); }},
		FunctionCase{"MediaFormatRawVideo",
			[](VantoraView& v) { v.PrintMediaFormat(FormatOf(B_MEDIA_RAW_VIDEO)); }},
		FunctionCase{"MediaFormatEncodedAudio",
			[](VantoraView& v) { v.PrintMediaFormat(FormatOf(B_MEDIA_ENCODED_AUDIO)); }},
		FunctionCase{"MediaFormatEncodedVideo",
			[](VantoraView& v) { v.PrintMediaFormat(FormatOf(B_MEDIA_ENCODED_VIDEO)); }},
		FunctionCase{"MediaFormatUnknown",
			[](VantoraView& v) { v.PrintMediaFormat(FormatOf(static_cast<media_type>(12))); }},
		FunctionCase{"MediaFormatType",
			[](VantoraView& v) { v.PrintMediaFormatType(B_MEDIA_TEXT); }},
		FunctionCase{"MediaFormatFlags", [](VantoraView& v) { v.PrintMediaFormatFlags(0xFFFF); }},
		FunctionCase{"MultiAudioFormat",
			[](VantoraView& v) { v.PrintMediaMultiAudioFormat(media_multi_audio_format{}); }},
		FunctionCase{"EncodedAudioFormat",
			[](VantoraView& v) { v.PrintMediaEncodedAudioFormat(media_encoded_audio_format{}); }},
		FunctionCase{"RawAudioFormat",
			[](VantoraView& v) { v.PrintMediaRawAudioFormat(media_raw_audio_format{}); }},
		FunctionCase{"MultiAudioInfo",
			[](VantoraView& v) { v.PrintMediaMultiAudioInfo(media_multi_audio_info{}); }},
		FunctionCase{"SampleFormat", [](VantoraView& v) { v.PrintMediaRawAudioFormatFormat(2); }},
		FunctionCase{"ByteOrder", [](VantoraView& v) { v.PrintByteOrder(7); }},
		FunctionCase{"RawVideoFormat",
			[](VantoraView& v) { v.PrintMediaRawVideoFormat(media_raw_video_format{}); }},
		FunctionCase{"EncodedVideoFormat",
			[](VantoraView& v) { v.PrintMediaEncodedVideoFormat(media_encoded_video_format{}); }},
		FunctionCase{"VideoDisplayInfo",
			[](VantoraView& v) { v.PrintMediaVideoDisplayInfo(media_video_display_info{}); }},
		FunctionCase{"ColorSpace", [](VantoraView& v) { v.PrintColorSpace(B_CMYK32); }},
		FunctionCase{"Orientation",
			[](VantoraView& v) { v.PrintMediaRawVideoFormatOrientation(1); }},
		FunctionCase{"DisplayFlags",
			[](VantoraView& v) { v.PrintMediaVideoDisplayInfoFlags(0xF); }},
		FunctionCase{"FileFormat",
			[](VantoraView& v) { v.PrintMediaFileFormat(media_file_format{}); }},
		FunctionCase{"CodecInfo", [](VantoraView& v) { v.PrintMediaCodecInfo(media_codec_info{}); }},
		FunctionCase{"Capabilities",
			[](VantoraView& v) { v.PrintMediaFileFormatCapabilities(0xFFFFFFFF); }},
		FunctionCase{"Family",
			[](VantoraView& v) { v.PrintMediaFormatFamily(B_MISC_FORMAT_FAMILY); }},
		FunctionCase{"TrackAllSections",
			[](VantoraView& v) {
				PrintTrack(v, TrackOf(B_MEDIA_ENCODED_VIDEO, B_MEDIA_RAW_VIDEO, B_OK));
			}},
		FunctionCase{"TrackAllFailing",
			[](VantoraView& v) {
				// EIO from the three queries sends the sections down their failure paths, which
				// must hand the prefix back as well.
				PrintTrack(v, TrackOf(B_MEDIA_RAW_AUDIO, B_MEDIA_RAW_AUDIO, EIO));
			}},
		FunctionCase{"LineWriter", [](VantoraView& v) { v.PrintLine("%s\n", "text"); }}),
	[](const auto& info) { return std::string(info.param.name); });

TEST(PrefixRule, TrackSectionsEachStartFromTheTrackPrefix)
{
	EmptyView empty("t ");
	PrintTrack(empty.view, TrackOf(B_MEDIA_RAW_VIDEO, B_MEDIA_ENCODED_AUDIO, B_OK));
	const auto lines = Lines(empty.Text());
	size_t encoded = 0, decoded = 0, codec = 0;
	for (const auto& line : lines) {
		// rfind with position 0 matches at the start of the line only. Had "encoded " stayed in
		// the prefix, a decoded line would begin "t encoded decoded" and go uncounted.
		encoded += line.rfind("t encoded media_format ", 0) == 0;
		decoded += line.rfind("t decoded media_format ", 0) == 0;
		codec += line.rfind("t media_codec_info ", 0) == 0;
	}
	// The type line and two full flag blocks, then the record's own lines.
	EXPECT_EQ(encoded, 13u + 15u + 4u);  // raw video with all four display flags
	// 13 is 1 + 2 * (4 + 2): the type line, then four names and two frame lines in each flag
	// block.
	EXPECT_EQ(decoded, 13u + 10u);       // encoded audio
	EXPECT_EQ(codec, 2u);
	// Two lines lie outside the three sections. A further line under some other prefix would push
	// the total above this sum.
	EXPECT_EQ(lines.size(), 2u + encoded + decoded + codec);
}

}  // namespace
