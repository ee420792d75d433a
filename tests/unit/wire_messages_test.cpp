// The messages between the caller and the parsing helper: an answer survives the trip as
// it was, and the caller refuses every answer with anything out of bounds in it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "media/MediaRecords.h"
#include "wire/Messages.h"
#include "media/RecordText.h"

namespace {

// Checks that the wire messages come back from decoding as they were encoded, and that decoding
// refuses those that break a rule. The encoders will write bad values as given, so many tests
// simply encode a bad record and expect the decoder to return nothing. Other tests encode a good
// message and then damage its bytes at known offsets. Those offsets are worked out from the
// records in SomeRecords and the order of fields in an answer, so the three must change together.
std::span<const uint8> Bytes(const std::string& text)
{
	// The span only points into the string. A temporary passed here lives until the end of the
	// full expression, which is long enough for a decode call on the same line, but the span must
	// not be stored beyond it.
	return {reinterpret_cast<const uint8*>(text.data()), text.size()};
}

// A file with a copyright, a format, and one track of each kind the message knows: a full
// one, one whose queries failed, one that failed its InitCheck, and a null one.
MediaRecords SomeRecords()
{
	MediaRecords records;
	records.init = B_OK;
	records.copyright = "© 2024 Somebody";
	// Must agree with the number of tracks put in below; the spoiling that writes 5 here expects a
	// refusal.
	records.trackCount = 4;
	records.fileFormatStatus = B_OK;
	records.fileFormat.capabilities = 0x25;
	CopyRecordText(records.fileFormat.mime_type, "audio/x-wav");
	CopyRecordText(records.fileFormat.short_name, "wav");
	TrackRecords full;
	full.present = true;
	full.init = B_OK;
	full.frames = 44100;
	full.duration = 1000000;
	// Three different values, so that a decoder that swapped two of these fields would be noticed.
	full.exactness = {Exactness::Exact, Exactness::Counted, Exactness::Estimated};
	full.encodedStatus = B_OK;
	full.encoded.type = B_MEDIA_RAW_AUDIO;
	full.encoded.u.raw_audio.frame_rate = 44100;
	full.decodedStatus = B_OK;
	full.decoded = full.encoded;
	full.codecStatus = B_OK;
	CopyRecordText(full.codec.pretty_name, "PCM signed 16-bit little-endian");
	TrackRecords failing;
	failing.present = true;
	failing.init = B_OK;
	failing.encodedStatus = ENODATA;
	failing.decodedStatus = ENOTSUP;
	failing.codecStatus = ENODATA;
	TrackRecords uninitialised;
	uninitialised.present = true;
	// The later statuses keep their defaults, as a track that failed its own init has no queries
	// to report.
	uninitialised.init = EIO;
	records.tracks = {full, failing, uninitialised, TrackRecords{}};
	records.releaseStatus = B_OK;
	return records;
}

TEST(WireAnswer, ComesBackAsItWasSent)
{
	const std::string message = wire::EncodeAnswer(SomeRecords());
	const auto decoded = wire::DecodeAnswer(Bytes(message));
	ASSERT_TRUE(decoded.has_value());
	// Encoding is one-to-one: the same records give the same bytes.
	EXPECT_EQ(wire::EncodeAnswer(*decoded), message);
	// Equal bytes alone would not reveal a field that both the encoder and the decoder leave out,
	// so the fields are also compared with the records themselves.
	EXPECT_EQ(decoded->copyright, SomeRecords().copyright);
	ASSERT_EQ(decoded->tracks.size(), 4u);
	EXPECT_EQ(decoded->tracks[0].frames, 44100);
	EXPECT_EQ(decoded->tracks[0].exactness.length, Exactness::Exact);
	EXPECT_EQ(decoded->tracks[0].exactness.duration, Exactness::Counted);
	EXPECT_EQ(decoded->tracks[0].exactness.rate, Exactness::Estimated);
	EXPECT_STREQ(decoded->tracks[0].codec.pretty_name, "PCM signed 16-bit little-endian");
	EXPECT_EQ(decoded->tracks[1].decodedStatus, ENOTSUP);
	EXPECT_EQ(decoded->tracks[2].init, EIO);
	EXPECT_FALSE(decoded->tracks[3].present);
}

TEST(WireAnswer, OfAFileThatIsNotMediaIsItsStatusAlone)
{
	MediaRecords records;
	records.init = EMEDIUMTYPE;
	const auto decoded = wire::DecodeAnswer(Bytes(wire::EncodeAnswer(records)));
	ASSERT_TRUE(decoded.has_value());
	EXPECT_EQ(decoded->init, EMEDIUMTYPE);
	EXPECT_TRUE(decoded->tracks.empty());
}

// Where in a valid answer each field lies: header (12), status (4), copyright flag (1),
// its length (4) and text, track count (4), format status (4), the format.
constexpr size_t kStatusAt = wire::kHeaderSize;
// With a 12-byte header the status lies at 12, this flag at 16, the length at 17 and the text at
// 21.
constexpr size_t kCopyrightFlagAt = kStatusAt + 4;
constexpr size_t kCopyrightLengthAt = kCopyrightFlagAt + 1;
constexpr size_t kCopyrightAt = kCopyrightLengthAt + 4;

size_t TrackCountAt()
{
	return kCopyrightAt + SomeRecords().copyright->size();
}

size_t FileFormatAt()
{
	// Steps over the track count and the format status, 4 bytes each.
	return TrackCountAt() + 8;
}

// The first track: its flag (1), status (4), frames (8), duration (8), then the exactness
// of its length, duration and rate (1 each).
size_t FirstExactnessAt()
{
	// The format takes exactly its size in memory, so a change to that struct moves every offset
	// after it.
	return FileFormatAt() + sizeof(media_file_format) + 1 + 4 + 8 + 8;
}

template <typename T>
void Put(std::string& message, size_t at, T value)
{
	std::memcpy(message.data() + at, &value, sizeof(value));
}

// One way to damage a valid answer. The name also becomes part of the test's name, so it must stay
// unique after its punctuation is replaced.
struct Spoiling {
	const char* name;
	std::function<void(std::string&)> spoil;
};

// The test library finds this by the type's namespace and uses it to describe the parameter;
// without it a failure would show raw bytes.
void PrintTo(const Spoiling& value, std::ostream* out)
{
	*out << value.name;
}

// Each entry breaks one rule and leaves the rest of the message as it was. The length field counts
// only the body, so writing the whole message size there claims 12 bytes too many. The exactness
// entry hits the third of the three bytes, the rate. The last entry changes a byte well behind the
// end of "audio/x-wav": the text reads the same, but accepting it would let two different messages
// stand for the same records.
const Spoiling kSpoilings[] = {
	{"empty", [](std::string& m) { m.clear(); }},
	{"header only", [](std::string& m) { m.resize(wire::kHeaderSize); }},
	{"one byte short", [](std::string& m) { m.pop_back(); }},
	{"one byte trailing", [](std::string& m) { m.push_back('\0'); }},
	{"other magic", [](std::string& m) { m[0] ^= 1; }},
	{"a request's magic", [](std::string& m) { m.replace(0, 4, wire::EncodeRequest({"a.wav", 1}), 0, 4); }},
	{"other version", [](std::string& m) { Put<uint32>(m, 4, wire::kVersion + 1); }},
	{"length past the body", [](std::string& m) { Put<uint32>(m, 8, static_cast<uint32>(m.size())); }},
	{"length past any body", [](std::string& m) { Put<uint32>(m, 8, 0xFFFFFFFF); }},
	{"negative status", [](std::string& m) { Put<int32>(m, kStatusAt, -1); }},
	{"status past every errno", [](std::string& m) { Put<int32>(m, kStatusAt, 4096); }},
	{"copyright flag neither 0 nor 1", [](std::string& m) { m[kCopyrightFlagAt] = 2; }},
	{"copyright longer than the message", [](std::string& m) { Put<uint32>(m, kCopyrightLengthAt, 1 << 20); }},
	{"NUL in the copyright", [](std::string& m) { m[kCopyrightAt + 1] = '\0'; }},
	{"negative track count", [](std::string& m) { Put<int32>(m, TrackCountAt(), -1); }},
	{"track count past the tracks", [](std::string& m) { Put<int32>(m, TrackCountAt(), 5); }},
	{"track count past any file's", [](std::string& m) { Put<int32>(m, TrackCountAt(), wire::kMaxTracks + 1); }},
	{"unterminated format text",
		[](std::string& m) {
			// Fills the whole field, leaving no room for a terminating NUL, while the message
			// keeps its length so that no other check can be the cause.
			const size_t at = FileFormatAt() + offsetof(media_file_format, short_name);
			m.replace(at, sizeof(media_file_format::short_name), sizeof(media_file_format::short_name), 'x');
		}},
	{"exactness past the last kind", [](std::string& m) { m[FirstExactnessAt() + 2] = 4; }},
	{"bytes after a format text's end",
		[](std::string& m) { m[FileFormatAt() + offsetof(media_file_format, mime_type) + 40] = 'x'; }},
};

class SpoiledAnswer : public ::testing::TestWithParam<Spoiling> {};

TEST_P(SpoiledAnswer, IsRefused)
{
	std::string message = wire::EncodeAnswer(SomeRecords());
	// The untouched message must be accepted first; otherwise a refusal below would prove nothing
	// about the spoiling.
	ASSERT_TRUE(wire::DecodeAnswer(Bytes(message)).has_value());
	GetParam().spoil(message);
	EXPECT_FALSE(wire::DecodeAnswer(Bytes(message)).has_value());
}

// Test names may hold only letters, digits and underscores, so "a request's magic" becomes
// "a_request_s_magic".
std::string SpoilingName(const ::testing::TestParamInfo<Spoiling>& info)
{
	std::string name = info.param.name;
	for (char& c : name) {
		// The cast matters because isalnum is undefined for negative values, which a plain char
		// can hold.
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Fields, SpoiledAnswer, ::testing::ValuesIn(kSpoilings), SpoilingName);

struct NamedRequest {
	const char* name;
	int64 size;
	bool accepted;
};

void PrintTo(const NamedRequest& value, std::ostream* out)
{
	*out << '"' << value.name << "\" of " << value.size << " bytes";
}

class Request : public ::testing::TestWithParam<NamedRequest> {};

// The encoder takes the refused names and sizes as well; it is the decoder that turns them away.
TEST_P(Request, CarriesALeafNameAndASize)
{
	const std::string message = wire::EncodeRequest({GetParam().name, GetParam().size});
	const auto decoded = wire::DecodeRequest(Bytes(message));
	EXPECT_EQ(decoded.has_value(), GetParam().accepted);
	if (decoded) {
		EXPECT_EQ(decoded->name, GetParam().name);
		EXPECT_EQ(decoded->size, GetParam().size);
	}
}

// The size must be positive: 1 passes, 0 and -1 do not. A name needs no extension, but it may not
// be empty or contain a path.
INSTANTIATE_TEST_SUITE_P(Names, Request,
	::testing::Values(NamedRequest{"song.mp3", 4096, true}, NamedRequest{"no extension", 1, true},
		NamedRequest{"../up.wav", 4096, false}, NamedRequest{"", 4096, false},
		NamedRequest{"empty.wav", 0, false}, NamedRequest{"negative.wav", -1, false}));

// Nothing follows the last slash of "/music/", so there is no name to give. A name one character
// over the bound gives none either, rather than a shortened one.
TEST(RequestName, IsTheLeafOfThePathWithinItsBound)
{
	EXPECT_EQ(wire::RequestName("/music/a b/song.FLAC"), "song.FLAC");
	EXPECT_EQ(wire::RequestName("plain.wav"), "plain.wav");
	EXPECT_EQ(wire::RequestName("/music/"), std::nullopt);
	EXPECT_EQ(wire::RequestName("/" + std::string(wire::kMaxName + 1, 'x')), std::nullopt);
}

// --- the opener's messages ---------------------------------------------------------------

TEST(OpenMessage, CarriesAPathWithinItsBoundAndWhatToDoWithIt)
{
	const std::string path = "/music/a b/song.flac";
	for (const wire::Ask ask : {wire::Ask::Open, wire::Ask::Look, wire::Ask::ListFolder}) {
		// Each flag is set on its own at least once, so a decoder that mixed the two up would
		// fail.
		for (const auto& [throughLink, followLinks] : {std::pair{false, false}, {true, false}, {false, true}}) {
			const auto decoded = wire::DecodeOpen(Bytes(wire::EncodeOpen({path, ask, throughLink, followLinks})));
			ASSERT_TRUE(decoded.has_value());
			EXPECT_EQ(decoded->path, path);
			EXPECT_EQ(decoded->ask, ask);
			EXPECT_EQ(decoded->throughLink, throughLink);
			EXPECT_EQ(decoded->followLinks, followLinks);
		}
	}
	// The bound is inclusive: exactly kMaxPath characters pass, and one more is refused below. The
	// string with a NUL is given its length of 3, or it would end at the "a".
	EXPECT_TRUE(wire::DecodeOpen(Bytes(wire::EncodeOpen({std::string(wire::kMaxPath, 'p')}))).has_value());
	for (const std::string& refused : {std::string(), std::string(wire::kMaxPath + 1, 'p'), std::string("a\0b", 3)})
		EXPECT_FALSE(wire::DecodeOpen(Bytes(wire::EncodeOpen({refused}))).has_value()) << refused.size();
	std::string unknown = wire::EncodeOpen({path, wire::Ask::Look});
	// The message ends with the ask and the two flags, one byte each, so the ask is third from the
	// end. It gets the value just past the last known one. A field added at the end would move
	// these positions.
	unknown[unknown.size() - 3] = static_cast<char>(static_cast<int>(wire::kLastAsk) + 1);
	EXPECT_FALSE(wire::DecodeOpen(Bytes(unknown)).has_value());
	unknown = wire::EncodeOpen({path, wire::Ask::ListFolder});
	// The last byte is a flag, for which only 0 and 1 are accepted.
	unknown.back() = 2;
	EXPECT_FALSE(wire::DecodeOpen(Bytes(unknown)).has_value());
	// Not to be taken for another kind.
	EXPECT_FALSE(wire::DecodeOpen(Bytes(wire::EncodeRequest({"song.flac", 1}))).has_value());
}

TEST(FolderMessage, CarriesTheStatusAndWhichFolderItIs)
{
	// 1 << 40 does not fit in 32 bits; an inode cut to that width would come back as 0.
	const auto decoded = wire::DecodeFolderOpened(Bytes(wire::EncodeFolderOpened({B_OK, 2049, 1ull << 40})));
	ASSERT_TRUE(decoded.has_value());
	EXPECT_EQ(decoded->status, B_OK);
	EXPECT_EQ(decoded->device, 2049u);
	EXPECT_EQ(decoded->inode, 1ull << 40);
	EXPECT_EQ(wire::DecodeFolderOpened(Bytes(wire::EncodeFolderOpened({ELOOP}))).value().status, ELOOP);
	// A negative status is refused, and so, on the next line, is a message of another kind.
	EXPECT_FALSE(wire::DecodeFolderOpened(Bytes(wire::EncodeFolderOpened({-1}))).has_value());
	EXPECT_FALSE(wire::DecodeFolderOpened(Bytes(wire::EncodeOpened({ENOENT, 0}))).has_value());
}

struct EntriesCase {
	const char* name;
	wire::Entries entries;
	bool accepted;
};

void PrintTo(const EntriesCase& value, std::ostream* out)
{
	*out << value.name;
}

// Builds a part of a folder listing. Whether an entry is a folder follows from its name's length,
// so the expected flag needs no table: "a.wav" with 5 characters is not one, while a name of even
// length is.
wire::Entries Named(std::vector<std::string> names, bool last = false, status_t status = B_OK)
{
	wire::Entries entries;
	for (std::string& name : names) {
		// Read before the name is moved from, since its length cannot be relied on afterwards.
		const bool folder = name.size() % 2 == 0;
		entries.entries.push_back({std::move(name), folder});
	}
	entries.last = last;
	entries.status = status;
	return entries;
}

// A status other than B_OK is allowed only in the last part, which may also have no entries. Both
// limits are tried from each side: kMaxEntries names and a name of kMaxName characters pass, one
// more of either is refused. The names "." and ".." are refused although they contain no slash.
const EntriesCase kEntriesCases[] = {
	{"a part", Named({"a.wav", "b", std::string(wire::kMaxName, 'n')}), true},
	{"the last part, empty", Named({}, true), true},
	{"the last part, failed", Named({"a.wav"}, true, EIO), true},
	{"a failure before the last part", Named({"a.wav"}, false, EIO), false},
	{"as many as a part holds", Named(std::vector<std::string>(wire::kMaxEntries, "x")), true},
	{"more than a part holds", Named(std::vector<std::string>(wire::kMaxEntries + 1, "x")), false},
	{"an empty name", Named({"a", ""}), false},
	{"the folder itself", Named({"."}), false},
	{"its parent", Named({".."}), false},
	{"a path", Named({"../a.wav"}), false},
	{"a name past a leaf's bound", Named({std::string(wire::kMaxName + 1, 'n')}), false},
	{"a NUL in a name", Named({std::string("a\0b", 3)}), false},
};

class EntriesMessage : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(EntriesMessage, CarriesLeafNamesWithinItsBounds)
{
	const EntriesCase& sent = GetParam();
	const auto decoded = wire::DecodeEntries(Bytes(wire::EncodeEntries(sent.entries)));
	ASSERT_EQ(decoded.has_value(), sent.accepted);
	// A refused case has nothing to compare, and agreeing on the refusal was the whole test.
	if (!decoded)
		return;
	EXPECT_EQ(decoded->last, sent.entries.last);
	EXPECT_EQ(decoded->status, sent.entries.status);
	ASSERT_EQ(decoded->entries.size(), sent.entries.entries.size());
	for (size_t i = 0; i < decoded->entries.size(); ++i) {
		EXPECT_EQ(decoded->entries[i].name, sent.entries.entries[i].name);
		EXPECT_EQ(decoded->entries[i].folder, sent.entries.entries[i].folder);
	}
}

INSTANTIATE_TEST_SUITE_P(Parts, EntriesMessage, ::testing::ValuesIn(kEntriesCases));

TEST(EntriesMessage, IsRefusedCutOrTrailed)
{
	const std::string whole = wire::EncodeEntries(Named({"a.wav", "b"}, true));
	EXPECT_FALSE(wire::DecodeEntries(Bytes(whole.substr(0, whole.size() - 1))).has_value());
	// The extra byte is built with a count because the literal "\0" would convert to an empty
	// string and add nothing.
	EXPECT_FALSE(wire::DecodeEntries(Bytes(whole + std::string(1, '\0'))).has_value());
	std::string flag = whole;
	// The message ends in a flag byte, and 2 is neither of its two values.
	flag.back() = 2;
	EXPECT_FALSE(wire::DecodeEntries(Bytes(flag)).has_value());
}

struct OpenedCase {
	status_t status;
	int64 size;
	bool accepted;
};

// Success needs a positive size and failure needs a size of 0, so a success with 0 and ENOENT with
// 10 are both refused. The status must also be a possible errno: -1 and 4096 fall outside on
// either side.
TEST(OpenedMessage, HasASizeExactlyWhenItOpened)
{
	const OpenedCase cases[] = {
		{B_OK, 4096, true},
		{ENOENT, 0, true},
		{B_OK, 0, false},
		{ENOENT, 10, false},
		{-1, 0, false},
		{4096, 0, false},
	};
	for (const OpenedCase& opened : cases) {
		const auto decoded = wire::DecodeOpened(Bytes(wire::EncodeOpened({opened.status, opened.size})));
		EXPECT_EQ(decoded.has_value(), opened.accepted) << opened.status << ", " << opened.size;
		if (decoded) {
			EXPECT_EQ(decoded->status, opened.status);
			EXPECT_EQ(decoded->size, opened.size);
		}
	}
}

}  // namespace
