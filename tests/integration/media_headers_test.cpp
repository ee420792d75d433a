// What the reader takes from headers alone, leaving what they point to unread: a picture's
// size and pixel format from its header, not from decoding it; Matroska's attached files
// shown to FFmpeg as Void elements of the same size, which it passes over. (The large
// files of the hostile set show what both save: hostile_bounds_test.cpp.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "ffmpeg/MatroskaAttachments.h"
#include "ffmpeg/MediaInput.h"
#include "media/FileOpening.h"
#include "media_support.h"

namespace {

using namespace media_test;

// --- what FFmpeg is shown ---------------------------------------------------------------

ByteReplacement Replacement(int64 offset, const std::string& bytes)
{
	ByteReplacement replacement;
	replacement.offset = offset;
	replacement.size = bytes.size();
	std::memcpy(replacement.bytes.data(), bytes.data(), bytes.size());
	return replacement;
}

struct ReadCase {
	int64 offset;
	size_t count;
	const char* shown;
};

void PrintTo(const ReadCase& value, std::ostream* out)
{
	*out << value.count << " bytes from " << value.offset;
}

class ShownBytes : public ::testing::TestWithParam<ReadCase> {};

// The file's bytes are the alphabet; "XYZ" stands at 3 and "12345" at 10.
TEST_P(ShownBytes, EachReadShowsThePartsOfTheReplacementsItCovers)
{
	const std::string file = "abcdefghijklmnopqrstuvwxyz";
	const std::vector<ByteReplacement> replacements = {Replacement(3, "XYZ"), Replacement(10, "12345")};
	std::string buffer = file.substr(static_cast<size_t>(GetParam().offset), GetParam().count);
	ShowReplacements(replacements, GetParam().offset, reinterpret_cast<uint8*>(buffer.data()),
		buffer.size());
	EXPECT_EQ(buffer, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Reads, ShownBytes,
	::testing::Values(ReadCase{0, 26, "abcXYZghij12345pqrstuvwxyz"}, ReadCase{0, 3, "abc"},
		ReadCase{2, 3, "cXY"}, ReadCase{5, 1, "Z"}, ReadCase{4, 8, "YZghij12"},
		ReadCase{12, 8, "345pqrst"}, ReadCase{15, 5, "pqrst"}, ReadCase{6, 4, "ghij"}));

// An EBML size at `bytes`: its value, and its length in `*length`.
uint64 SizeAt(const uint8* bytes, int* length)
{
	*length = 1;
	while (*length <= 8 && !(bytes[0] & (0x80 >> (*length - 1))))
		++*length;
	uint64 value = bytes[0] & (0xFF >> *length);
	for (int i = 1; i < *length; ++i)
		value = value << 8 | bytes[i];
	return value;
}

// For each length of the data's size: Void elements that end exactly where the data did.
TEST(VoidInPlace, SpansTheWholeDataElementForEverySizeLength)
{
	for (int sizeLength = 1; sizeLength <= 8; ++sizeLength) {
		SCOPED_TRACE(sizeLength);
		// A size that needs all its bytes; one of 8 bytes holds any size a file can have.
		const int64 size = sizeLength == 1 ? 100
			: (int64{1} << (7 * std::min(sizeLength - 1, 6))) + 5;
		const ByteReplacement shown = VoidInPlaceOf(1000, sizeLength, size);
		ASSERT_EQ(shown.offset, 1000);
		ASSERT_EQ(shown.size, static_cast<size_t>(2 + sizeLength));  // the data's ID and size
		// Walk the Voids as a demuxer would: each an ID, a size, and that many bytes.
		int64 at = 0;
		int voids = 0;
		while (at < static_cast<int64>(shown.size)) {
			ASSERT_EQ(shown.bytes[static_cast<size_t>(at)], 0xEC) << "no Void at " << at;
			int length = 0;
			const uint64 voidSize = SizeAt(&shown.bytes[static_cast<size_t>(at) + 1], &length);
			at += 1 + length + static_cast<int64>(voidSize);
			++voids;
		}
		EXPECT_EQ(at, static_cast<int64>(shown.size) + size);
		EXPECT_EQ(voids, sizeLength < 8 ? 1 : 2);
	}
}

// --- attached files ---------------------------------------------------------------------

struct AttachmentCase {
	const char* file;
	size_t attached;  // attached files whose data is hidden
};

void PrintTo(const AttachmentCase& value, std::ostream* out)
{
	*out << value.file;
}

class AttachedFiles : public ::testing::TestWithParam<AttachmentCase> {};

TEST_P(AttachedFiles, EachAttachedFilesDataIsShownAsAVoid)
{
	OpenedFile file = OpenMediaFile(Fixture(GetParam().file));
	ASSERT_EQ(file.status, B_OK);
	const auto hidden = HideAttachedFiles(file.fd.Get(), file.size);
	ASSERT_EQ(hidden.size(), GetParam().attached);
	for (const ByteReplacement& replacement : hidden) {
		uint8 stored[10] = {};
		ASSERT_EQ(pread(file.fd.Get(), stored, replacement.size, replacement.offset),
			static_cast<ssize_t>(replacement.size));
		EXPECT_EQ(stored[0], 0x46);  // FileData, 0x465C
		EXPECT_EQ(stored[1], 0x5C);
		int length = 0;
		const uint64 size = SizeAt(stored + 2, &length);
		ASSERT_EQ(replacement.size, static_cast<size_t>(2 + length));
		EXPECT_EQ(std::memcmp(replacement.bytes.data(),
					  VoidInPlaceOf(replacement.offset, length, static_cast<int64>(size)).bytes.data(),
					  replacement.size),
			0);
	}

	// FFmpeg finds no attached file, having read none.
	status_t status = B_ERROR;
	const auto input = MediaInput::Open(std::move(file.fd), file.size, GetParam().file, &status);
	ASSERT_EQ(status, B_OK);
	for (unsigned i = 0; i < input->Format()->nb_streams; ++i)
		EXPECT_NE(input->Format()->streams[i]->codecpar->codec_type, AVMEDIA_TYPE_ATTACHMENT);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AttachedFiles,
	::testing::Values(
		// Among the header's elements, as ffmpeg writes it.
		AttachmentCase{"mka-flac-font-attachment.mka", 1},
		// After the clusters, found through the seek head.
		AttachmentCase{"mka-flac-8000-appended-attachment.mka", 1},
		AttachmentCase{"mka-flac-8000.mka", 0},
		AttachmentCase{"mkv-h264-flac-48000-vorbis-44100-srt.mkv", 0},
		// Not Matroska: nothing is shown otherwise.
		AttachmentCase{"wav-s16-stereo-44100.wav", 0},
		AttachmentCase{"mp4-h264-320x240-25-aac-44100.mp4", 0}));

TEST(AttachedFiles, ChangeNothingInTheReport)
{
	const std::string plain = ReportFile(Fixture("mka-flac-8000.mka"));
	ASSERT_NE(plain.find("\n1 track(s)\n"), std::string::npos) << plain;
	EXPECT_EQ(ReportFile(Fixture("mka-flac-8000-appended-attachment.mka")), plain);
}

// --- pictures ---------------------------------------------------------------------------

struct PictureCase {
	const char* file;
	AVPixelFormat pixels;
};

void PrintTo(const PictureCase& value, std::ostream* out)
{
	*out << value.file;
}

class PictureHeaders : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureHeaders, TellTheSizeAndPixelFormat)
{
	OpenedFile file = OpenMediaFile(Fixture(GetParam().file));
	ASSERT_EQ(file.status, B_OK);
	status_t status = B_ERROR;
	const auto input = MediaInput::Open(std::move(file.fd), file.size, GetParam().file, &status);
	ASSERT_EQ(status, B_OK);
	ASSERT_EQ(input->Format()->nb_streams, 1u);
	const AVCodecParameters& codec = *input->Format()->streams[0]->codecpar;
	EXPECT_EQ(codec.width, 64);
	EXPECT_EQ(codec.height, 48);
	EXPECT_EQ(codec.format, GetParam().pixels)
		<< av_get_pix_fmt_name(static_cast<AVPixelFormat>(codec.format));
	EXPECT_EQ(codec.field_order, AV_FIELD_PROGRESSIVE);
}

const PictureCase kPictures[] = {
	{"picture-rgb48be-64x48.png", AV_PIX_FMT_RGB48BE},
	// Its decoder puts out 16-bit samples in the machine's byte order.
	{"picture-gray16be-64x48.pgm", AV_PIX_FMT_GRAY16},
#ifdef VANTORA_FFMPEG_BUNDLED
	// The system's FFmpeg takes a JPEG file for the first of a sequence of pictures (its
	// demuxer image2), which is refused.
	{"picture-yuvj422p-64x48.jpg", AV_PIX_FMT_YUVJ422P},
#endif
	{"picture-bgr24-64x48.bmp", AV_PIX_FMT_BGR24},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, PictureHeaders, ::testing::ValuesIn(kPictures));

// The report of a picture is what it was when probing decoded it: one frame, counted.
TEST(PictureHeaders, ThePictureIsCountedAsOneFrame)
{
	const std::string track = TrackSection(ReportFile(Fixture("picture-rgb48be-64x48.png")), 0);
	EXPECT_EQ(ValueOf(track, "BMediaTrack length"), "1 frames");
	EXPECT_EQ(ValueOf(track, "BMediaTrack duration"), "40000 microseconds");
	EXPECT_EQ(ValueOf(track, "decoded media_format media_raw_video_format interlace"), "1");
}

}  // namespace
