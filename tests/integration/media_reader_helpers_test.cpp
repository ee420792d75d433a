// The reader's small helpers that every record and every failure pass through: text
// copied into fixed arrays, FFmpeg's error codes turned into statuses, and the file
// extension told by the file's name.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "ffmpeg/ErrorMapping.h"
#include "ffmpeg/FileFormatInfo.h"
#include "ffmpeg/TextNumber.h"
#include "ffmpeg/TextSideFile.h"
#include "media/RecordText.h"

namespace {

using namespace std::string_literals;

struct TextCase {
	const char* text;
	const char* kept;
};

// Arrays of 8 bytes hold 7 bytes of text. "é" is 2 bytes, "€" 3, "🎵" 4.
const TextCase kTextCases[] = {
	{"wav", "wav"},
	{"1234567", "1234567"},
	{"12345678", "1234567"},
	{"123456\xC3\xA9", "123456"},          // é would straddle the end
	{"12345\xC3\xA9", "12345\xC3\xA9"},    // é just fits
	{"1234\xE2\x82\xAC" "9", "1234\xE2\x82\xAC"},
	{"12345\xE2\x82\xAC", "12345"},
	{"123\xF0\x9F\x8E\xB5" "9", "123\xF0\x9F\x8E\xB5"},
	{"1234\xF0\x9F\x8E\xB5", "1234"},
	{"", ""},
};

TEST(RecordTextTest, KeepsWhatFitsAndNeverSplitsACharacter)
{
	for (const TextCase& c : kTextCases) {
		char out[8];
		std::memset(out, 'x', sizeof(out));
		CopyRecordText(out, c.text);
		EXPECT_STREQ(out, c.kept) << c.text;
		for (size_t i = std::strlen(out); i < sizeof(out); ++i)
			EXPECT_EQ(out[i], '\0') << c.text << " byte " << i;
	}
}

TEST(RecordTextTest, NullIsEmpty)
{
	char out[4] = {'a', 'b', 'c', 'd'};
	CopyRecordText(out, nullptr);
	EXPECT_EQ(std::string(out, sizeof(out)), std::string(4, '\0'));
}

struct ExtensionCase {
	const char* extensions;  // as a demuxer lists them
	const char* fileName;
	const char* reported;
};

const ExtensionCase kExtensionCases[] = {
	{"mp2,mp3,m2a,mpa", "/music/song.mp3", "mp3"},
	{"mp2,mp3,m2a,mpa", "SONG.MP3", "mp3"},          // in the list's spelling
	{"mp2,mp3,m2a,mpa", "song.wav", "mp2"},          // not listed: the first
	{"mp2,mp3,m2a,mpa", "song", "mp2"},              // no extension
	{"mp2,mp3,m2a,mpa", "/dir.mp3/song", "mp2"},     // a dot in a folder is no extension
	{"mp2,mp3,m2a,mpa", "song.", "mp2"},
	{"mp2,mp3,m2a,mpa", "song.mpa", "mpa"},          // the last of the list
	{"mp2,mp3,m2a,mpa", "song.mp", "mp2"},           // a prefix of one is not it
	{"mov,mp4,m4a,3gp,3g2,mj2", "clip.mp4", "mp4"},
	{"mov,mp4,m4a,3gp,3g2,mj2", "old.movie.mov", "mov"},
	{"wav", "x.wav", "wav"},
	{"", "x.wav", ""},
	{nullptr, "x.wav", ""},
};

TEST(FileExtensionTest, TheFilesOwnWhenTheDemuxerListsItElseTheFirst)
{
	for (const ExtensionCase& c : kExtensionCases) {
		EXPECT_EQ(ExtensionFor(c.extensions, c.fileName), c.reported)
			<< (c.extensions ? c.extensions : "(none)") << " / " << c.fileName;
	}
}

struct NumberCase {
	const char* text;
	uint64_t max;
	std::optional<uint64_t> value;
};

const NumberCase kNumberCases[] = {
	{"0", 10, 0},
	{"25", 100, 25},
	{"0025", 100, 25},
	{"100", 99, std::nullopt},  // out of range
	{"9223372036854775807", INT64_MAX, INT64_MAX},
	{"9223372036854775808", INT64_MAX, std::nullopt},
	{"18446744073709551615", UINT64_MAX, UINT64_MAX},
	{"18446744073709551616", UINT64_MAX, std::nullopt},  // overflows the conversion
	{"99999999999999999999", UINT64_MAX, std::nullopt},
	{"", 10, std::nullopt},
	{"-1", UINT64_MAX, std::nullopt},
	{"+1", 10, std::nullopt},
	{" 1", 10, std::nullopt},
	{"1 ", 10, std::nullopt},
	{"1.5", 10, std::nullopt},
	{"0x10", 100, std::nullopt},
	{"12abc", 100, std::nullopt},
};

TEST(TextNumberTest, OnlyPlainDigitsInRangeAreNumbers)
{
	for (const NumberCase& c : kNumberCases)
		EXPECT_EQ(DecimalFromText(c.text, c.max), c.value) << '"' << c.text << '"';
}

std::vector<int> EveryAVErrorWorthTrying()
{
	std::vector<int> codes = {AVERROR_BSF_NOT_FOUND, AVERROR_BUG, AVERROR_BUFFER_TOO_SMALL,
		AVERROR_DECODER_NOT_FOUND, AVERROR_DEMUXER_NOT_FOUND, AVERROR_ENCODER_NOT_FOUND,
		AVERROR_EOF, AVERROR_EXIT, AVERROR_EXTERNAL, AVERROR_FILTER_NOT_FOUND,
		AVERROR_INVALIDDATA, AVERROR_MUXER_NOT_FOUND, AVERROR_OPTION_NOT_FOUND,
		AVERROR_PATCHWELCOME, AVERROR_PROTOCOL_NOT_FOUND, AVERROR_STREAM_NOT_FOUND, AVERROR_BUG2,
		AVERROR_UNKNOWN, AVERROR_EXPERIMENTAL, AVERROR_INPUT_CHANGED, AVERROR_OUTPUT_CHANGED,
		AVERROR_HTTP_BAD_REQUEST, AVERROR_HTTP_UNAUTHORIZED, AVERROR_HTTP_FORBIDDEN,
		AVERROR_HTTP_NOT_FOUND, AVERROR_HTTP_OTHER_4XX, AVERROR_HTTP_SERVER_ERROR, -1000000,
		INT_MIN};
	for (int e = 1; e < 300; ++e)
		codes.push_back(AVERROR(e));
	return codes;
}

TEST(ErrorMappingTest, EveryFailureReadsAsSomethingKnown)
{
	for (const auto mapping : {&StatusFromAVError, &StatusFromParseError}) {
		for (const int code : EveryAVErrorWorthTrying()) {
			const status_t status = mapping(code);
			EXPECT_NE(status, B_OK) << code;
			EXPECT_EQ(std::string(std::strerror(status)).rfind("Unknown error", 0), std::string::npos)
				<< code << " gives " << std::strerror(status);
		}
	}
}

// What a parser's code means once the file read well: a refused allocation and a missing
// feature say so; the errno codes that parsers return for values they refuse, and FFmpeg's
// own "invalid data", are "Bad message".
TEST(ErrorMappingTest, ParseFailuresReadAsWhatHappened)
{
	const std::pair<int, status_t> cases[] = {
		{AVERROR(ENOMEM), ENOMEM},
		{AVERROR(ENOSYS), ENOTSUP},
		{AVERROR(EINVAL), EBADMSG},
		{-1, EBADMSG},               // a bare -1
		{AVERROR(EINVAL) + 6, EBADMSG},  // "Device or resource busy" by arithmetic
		{AVERROR(ERANGE), EBADMSG},
		{AVERROR(EIO), EBADMSG},
		{AVERROR_INVALIDDATA, EBADMSG},
		{AVERROR_EOF, ENODATA},
		{AVERROR_PROTOCOL_NOT_FOUND, EPERM},  // the reader refused a nested open
		{AVERROR_EXIT, ETIME},
		{0, B_OK},
	};
	for (const auto& [code, status] : cases)
		EXPECT_EQ(StatusFromParseError(code), status) << code << ": " << std::strerror(StatusFromParseError(code));
}

TEST(ErrorMappingTest, SystemErrorsKeepTheirMeaning)
{
	EXPECT_EQ(StatusFromAVError(AVERROR(ENOENT)), ENOENT);
	EXPECT_EQ(StatusFromAVError(AVERROR(EACCES)), EACCES);
	EXPECT_EQ(StatusFromAVError(AVERROR(ENOMEM)), ENOMEM);
	EXPECT_EQ(StatusFromAVError(AVERROR_EOF), ENODATA);
	EXPECT_EQ(StatusFromAVError(AVERROR_EXIT), ETIME);
	EXPECT_EQ(StatusFromAVError(0), B_OK);
	EXPECT_EQ(StatusFromAVError(5), B_OK);
}

struct HeadCase {
	std::string head;
	TextSideFile kind;
};

// Lists and side files by their first bytes; media and subtitles, some of them text, and a
// FLAC file that carries a cue sheet in a tag, are none of them.
const HeadCase kHeads[] = {
	{"[playlist]\nFile1=a.mp3\n", TextSideFile::kList},
	{"\xEF\xBB\xBF\r\n[Playlist]\r\nFile1=a.mp3\r\n", TextSideFile::kList},
	{"#EXTM3U\n#EXTINF:1,a\na.mp3\n", TextSideFile::kList},
	{"#EXTM3U\n#EXT-X-TARGETDURATION:1\nsegment0.ts\n", TextSideFile::kList},
	{"<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<playlist version=\"1\">", TextSideFile::kList},
	{"<ASX version=\"3.0\"><entry>", TextSideFile::kList},
	{"<?wpl version=\"1.0\"?>\n<smil>", TextSideFile::kList},
	{"<smil xmlns=\"http://www.w3.org/ns/SMIL\">", TextSideFile::kList},
	{"REM GENRE Rock\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n", TextSideFile::kList},
	{"[ar:Someone]\n[00:01.00]Hello\n", TextSideFile::kSideText},
	{"[00:01.00]Hello\n", TextSideFile::kSideText},
	{";FFMETADATA1\ntitle=x\n", TextSideFile::kSideText},
	{"", TextSideFile::kNone},
	{"#EXTINF without a header\na.mp3\n", TextSideFile::kNone},
	{"<?xml version=\"1.0\"?>\n<tt xmlns=\"http://www.w3.org/ns/ttml\">", TextSideFile::kNone},
	{"<playlists>", TextSideFile::kNone},
	{"[Script Info]\nScriptType: v4.00+\n", TextSideFile::kNone},
	{"[:x]", TextSideFile::kNone},
	{"WEBVTT\n\n00:00.000 --> 00:01.000\nHello\n", TextSideFile::kNone},
	{"1\n00:00:00,000 --> 00:00:00,500\nHello\n", TextSideFile::kNone},
	{"fLaC\0\0\0\x22 CUESHEET=REM x\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n"s, TextSideFile::kNone},
	{"RIFF\x24\0\0\0WAVEfmt "s, TextSideFile::kNone},
	{"FILE \"a.wav\" WAVE\n", TextSideFile::kNone},  // no track: not a cue sheet
};

TEST(TextSideFileTest, IsKnownByItsFirstBytes)
{
	for (const HeadCase& c : kHeads)
		EXPECT_EQ(RecognizeTextSideFile(c.head), c.kind) << ::testing::PrintToString(c.head);
}

}  // namespace
