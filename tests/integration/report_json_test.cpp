// vantora-report's JSON entry against the text report: two views of the same records. On
// every fixture, the text that the JSON entry renders to, field by field through one table
// of the report's words, is the text report byte for byte, and each key of the entry is one
// of the table's: a value added to one view and not the other fails here. Then what the JSON
// does with the file's text and names: escapes, U+FFFD and the exact bytes of a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JsonReport.h"
#include "hostile_support.h"
#include "kit/Entry.h"
#include "kit/PrintableText.h"
#include "media/IsolatedReader.h"
#include "media/MediaReader.h"
#include "media/MediaRecords.h"
#include "media/RecordText.h"
#include "report/FileReport.h"
#include "wire/Messages.h"

namespace {

using namespace hostile_test;
using Json = nlohmann::json;

// How a key's value becomes its lines.
enum class Kind {
	Float,      // "%f" of a 32-bit float
	Unsigned,   // "%lu", "%lx", "%hu", "%hx": a format of the line
	Signed,     // "%ld", "%hd"
	Text,       // "%s" of a record's char array of `size` bytes, in the escape form
	Name,       // a label and a named constant ("undefined constant" with KEY_value beside)
	Flags,      // a label, [begin], a line per flag, [end]
	Record,     // a record of its own: its key is the word its lines carry
	Exactness,  // no line: how the record's rate was obtained
};

struct Layout;

struct Field {
	const char* key;
	Kind kind;
	const char* line;  // the format, or the label that leads the value's lines
	const Layout* record = nullptr;
	size_t size = 0;
};

struct Layout {
	std::vector<Field> fields;
};

const Layout kFlagSet{{{"media_format_flags", Kind::Flags, "media_format_flags : "}}};

const Layout kRawAudio{{
	{"frame_rate", Kind::Float, "frame rate : %f\n"},
	{"frame_rate_exactness", Kind::Exactness, nullptr},
	{"channel_count", Kind::Unsigned, "channel count : %lu\n"},
	{"format", Kind::Name, "format : "},
	{"byte_order", Kind::Name, "byte_order : "},
	{"buffer_size", Kind::Unsigned, "buffer size : %lu\n"},
}};

const Layout kMultiAudioInfo{{
	{"channel_mask", Kind::Unsigned, "channel mask : %lx\n"},
	{"valid_bits", Kind::Signed, "valid bits : %hd\n"},
	{"matrix_mask", Kind::Unsigned, "matrix mask : %hx\n"},
}};

const Layout kMultiAudio{{
	{"media_raw_audio_format", Kind::Record, nullptr, &kRawAudio},
	{"media_multi_audio_info", Kind::Record, nullptr, &kMultiAudioInfo},
}};

const Layout kEncodedAudio{{
	{"media_raw_audio_format", Kind::Record, nullptr, &kRawAudio},
	{"bit_rate", Kind::Float, "bit rate : %f\n"},
	{"frame_size", Kind::Unsigned, "frame size : %lu\n"},
	{"media_multi_audio_info", Kind::Record, nullptr, &kMultiAudioInfo},
}};

const Layout kDisplayInfo{{
	{"color_space", Kind::Name, "color space : "},
	{"line_width", Kind::Unsigned, "line width : %lu\n"},
	{"line_count", Kind::Unsigned, "line count : %lu\n"},
	{"bytes_per_row", Kind::Unsigned, "bytes per row : %lu\n"},
	{"pixel_offset", Kind::Unsigned, "pixel offset : %lu\n"},
	{"line_offset", Kind::Unsigned, "line offset : %lu\n"},
	{"flags", Kind::Flags, "flags : "},
}};

const Layout kRawVideo{{
	{"field_rate", Kind::Float, "field rate : %f\n"},
	{"field_rate_exactness", Kind::Exactness, nullptr},
	{"interlace", Kind::Unsigned, "interlace : %lu\n"},
	{"first_active", Kind::Unsigned, "first active : %lu\n"},
	{"last_active", Kind::Unsigned, "last active : %lu\n"},
	{"orientation", Kind::Name, "orientation : "},
	{"pixel_width_aspect", Kind::Unsigned, "pixel width_aspect : %hu\n"},
	{"pixel_height_aspect", Kind::Unsigned, "pixel height_aspect : %hu\n"},
	{"media_video_display_info", Kind::Record, nullptr, &kDisplayInfo},
}};

const Layout kEncodedVideo{{
	{"media_raw_video_format", Kind::Record, nullptr, &kRawVideo},
	{"avg_bit_rate", Kind::Float, "avg bit rate : %f\n"},
	{"max_bit_rate", Kind::Float, "max bit rate : %f\n"},
	{"frame_size", Kind::Unsigned, "frame size : %lu\n"},
	{"forward_history", Kind::Signed, "forward history : %hd\n"},
	{"backward_history", Kind::Signed, "backward history : %hd\n"},
}};

const Layout kFileFormat{{
	{"capabilities", Kind::Flags, "capabilities : "},
	{"family", Kind::Name, "family : "},
	{"version", Kind::Signed, "version : %ld\n"},
	{"mime_type", Kind::Text, "mime type : %s\n", nullptr, 64},
	{"pretty_name", Kind::Text, "pretty name : %s\n", nullptr, 64},
	{"short_name", Kind::Text, "short name : %s\n", nullptr, 32},
	{"file_extension", Kind::Text, "file extension : %s\n", nullptr, 8},
}};

const Layout kCodec{{
	{"pretty_name", Kind::Text, "pretty name : %s\n", nullptr, 96},
	{"short_name", Kind::Text, "short name : %s\n", nullptr, 32},
}};

// The media format's own fields; its type's record follows them, or a line says there is none.
const Layout kMediaFormat{{
	{"type", Kind::Name, "type : "},
	{"require", Kind::Record, nullptr, &kFlagSet},
	{"deny", Kind::Record, nullptr, &kFlagSet},
}};

const struct {
	const char* type;
	const char* key;
	const Layout* record;
} kTypeRecords[] = {
	{"raw audio", "media_multi_audio_format", &kMultiAudio},
	{"raw video", "media_raw_video_format", &kRawVideo},
	{"encoded audio", "media_encoded_audio_format", &kEncodedAudio},
	{"encoded video", "media_encoded_video_format", &kEncodedVideo},
};

const std::set<std::string> kExactness = {"exact", "counted", "estimated", "unknown"};

// The text report that a JSON entry stands for, written as the line writer writes it.
class TextOfJson {
public:
	std::string text;
	std::vector<std::string> faults;

	void Entry(const Json& entry)
	{
		std::set<std::string> keys{"path", "media_file"};
		if (entry.contains("path_base64"))
			keys.insert("path_base64");
		if (!entry.value("media_file", false)) {
			keys.insert("reason");
			Check(entry.contains("reason") && entry["reason"].is_string(), "a file not reported has no reason");
			Line("", "Not a valid media file\n");
			Consumed(entry, keys, "the entry");
			return;
		}
		Line("", "BMediaFile info :\n");
		if (entry.at("copyright").is_null())
			Line("", "No copyright info\n");
		else
			Line("", "copyright : %s\n", PrintableText(entry["copyright"].get<std::string>()).c_str());
		const long trackCount = entry.at("track_count").get<long>();
		Line("", "%ld track(s)\n", trackCount);
		const Json& fileFormat = entry.at("media_file_format");
		if (const auto error = ErrorOf(fileFormat))
			Line("", "Error in GetFormatFileInfo : %s\n", error->c_str());
		else
			Record(fileFormat, kFileFormat, "media_file_format ");
		const Json& tracks = entry.at("tracks");
		Check(static_cast<long>(tracks.size()) == std::max(trackCount, 0L), "tracks and track_count differ");
		for (size_t i = 0; i < tracks.size(); ++i) {
			Line("", "\nBMediaTrack #%ld info :\n", static_cast<long>(i));
			if (tracks[i].is_null())
				Line("", "NULL track\n");
			else if (const auto error = ErrorOf(tracks[i]))
				Line("", "error initializing track : %s\n", error->c_str());
			else
				Track(tracks[i]);
		}
		keys.insert({"copyright", "track_count", "media_file_format", "tracks"});
		if (entry.contains("release_all_tracks")) {
			keys.insert("release_all_tracks");
			const auto error = ErrorOf(entry["release_all_tracks"]);
			Check(error.has_value(), "release_all_tracks holds no error");
			Line("", "\nerror in ReleaseAllTracks : %s\n", error.value_or("").c_str());
		}
		Consumed(entry, keys, "the entry");
	}

private:
	void Track(const Json& track)
	{
		Line("", "BMediaTrack length : %Ld frames\n", track.at("length").get<long long>());
		Line("", "BMediaTrack duration : %Ld microseconds\n", track.at("duration").get<long long>());
		for (const char* key : {"length_exactness", "duration_exactness"})
			Check(kExactness.contains(track.at(key).get<std::string>()), std::string("bad ") + key);
		for (const char* side : {"encoded", "decoded"}) {
			const Json& format = track.at(side);
			if (const auto error = ErrorOf(format)) {
				Line("", std::string("error getting ") + side + " media format : %s\n", error->c_str());
				continue;
			}
			Consumed(format, {"media_format"}, side);
			MediaFormat(format.at("media_format"), std::string(side) + " media_format ");
		}
		if (const auto error = ErrorOf(track.at("media_codec_info")))
			Line("", "error getting media : %s\n", error->c_str());
		else
			Record(track["media_codec_info"], kCodec, "media_codec_info ");
		Consumed(track, {"length", "length_exactness", "duration", "duration_exactness", "encoded", "decoded",
			"media_codec_info"}, "a track");
	}

	void MediaFormat(const Json& format, const std::string& prefix)
	{
		std::set<std::string> keys = Fields(format, kMediaFormat, prefix);
		const std::string type = format.at("type").get<std::string>();
		bool own = false;
		for (const auto& record : kTypeRecords) {
			if (format.contains(record.key)) {
				Check(type == record.type, std::string(record.key) + " in a format of type " + type);
				keys.insert(record.key);
				Record(format[record.key], *record.record, prefix + record.key + " ");
				own = true;
			}
		}
		if (!own)
			Line(prefix, "unknown media format type\n");
		Consumed(format, keys, prefix);
	}

	void Record(const Json& object, const Layout& layout, const std::string& prefix)
	{
		Consumed(object, Fields(object, layout, prefix), prefix);
	}

	// Writes the lines of `layout`'s fields; the keys they took.
	std::set<std::string> Fields(const Json& object, const Layout& layout, const std::string& prefix)
	{
		std::set<std::string> keys;
		if (!object.is_object()) {
			faults.push_back(prefix + "is not an object");
			return keys;
		}
		for (const Field& field : layout.fields) {
			keys.insert(field.key);
			if (!object.contains(field.key)) {
				faults.push_back(prefix + "has no " + field.key);
				continue;
			}
			const Json& value = object[field.key];
			switch (field.kind) {
				case Kind::Float:
					// null: a value that is not finite, as the text prints it.
					Line(prefix, field.line, value.is_null() ? NAN : value.get<double>());
					break;
				case Kind::Unsigned:
					Line(prefix, field.line, value.get<unsigned long>());
					break;
				case Kind::Signed:
					Line(prefix, field.line, value.get<long>());
					break;
				case Kind::Text: {
					// As the kit hands a record's text to the report: escaped, cut to its array.
					std::vector<char> array(field.size, '\0');
					CopyRecordText(array.data(), array.size(), value.get<std::string>().c_str());
					MakeRecordTextPrintable(array.data(), array.size());
					Line(prefix, field.line, array.data());
					break;
				}
				case Kind::Name: {
					const std::string name = value.get<std::string>();
					const std::string beside = std::string(field.key) + "_value";
					Check(object.contains(beside) == (name == "undefined constant"),
						prefix + beside + " stands beside " + name);
					if (object.contains(beside)) {
						keys.insert(beside);
						Check(object[beside].is_number_integer(), prefix + beside + " is no integer");
					}
					Line(prefix + field.line, name + "\n");
					break;
				}
				case Kind::Flags:
					Line(prefix + field.line, "[begin]\n");
					for (const auto& flag : value)
						Line(prefix + field.line, flag.get<std::string>() + "\n");
					Line(prefix + field.line, "[end]\n");
					break;
				case Kind::Record:
					Record(value, *field.record, prefix + field.key + " ");
					break;
				case Kind::Exactness:
					Check(kExactness.contains(value.get<std::string>()), prefix + field.key);
					break;
			}
		}
		return keys;
	}

	static std::optional<std::string> ErrorOf(const Json& value)
	{
		if (value.is_object() && value.size() == 1 && value.contains("error"))
			return value["error"].get<std::string>();
		return std::nullopt;
	}

	// Every key of `object` was rendered: none is in one view only.
	void Consumed(const Json& object, const std::set<std::string>& keys, const std::string& where)
	{
		for (const auto& [key, value] : object.items()) {
			if (!keys.contains(key))
				faults.push_back(where + ": \"" + key + "\" has no line in the text report");
		}
	}

	void Check(bool ok, const std::string& fault)
	{
		if (!ok)
			faults.push_back(fault);
	}

	// As the line writer: the prefix, then the line formatted into 512 bytes.
	template <typename... Value>
	void Line(const std::string& prefix, const std::string& format, Value... value)
	{
		char line[512];
		if constexpr (sizeof...(Value) == 0)
			std::snprintf(line, sizeof(line), "%s", format.c_str());
		else
			std::snprintf(line, sizeof(line), format.c_str(), value...);
		text += prefix;
		text += line;
	}
};

std::vector<std::string> Split(const std::string& lines)
{
	std::vector<std::string> split;
	for (size_t at = 0; at < lines.size();) {
		const size_t end = std::min(lines.find('\n', at), lines.size());
		split.push_back(lines.substr(at, end - at));
		at = end + 1;
	}
	return split;
}

std::vector<fs::path> AllFixtures()
{
	HostileDir();
	std::vector<fs::path> files;
	for (const auto& entry : fs::recursive_directory_iterator(VANTORA_FIXTURE_DIR)) {
		if (entry.is_regular_file() && !entry.path().filename().string().starts_with("hostile."))
			files.push_back(entry.path());
	}
	std::sort(files.begin(), files.end());
	return files;
}

class ReportJson : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/vantora-json-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
	}
	void TearDown() override { fs::remove_all(fDir); }

	fs::path fDir;
};

// Each fixture is read once, by the isolated reader and its helper; both views are then
// made from those very records (a report's counting has a wall-clock budget, so that two
// readings of one file may differ on a loaded machine): the text as the info view shows it,
// the JSON entry as vantora-report writes it.
TEST_F(ReportJson, EveryValueOfEveryFixtureIsTheTextReports)
{
	const std::vector<fs::path> files = AllFixtures();
	ASSERT_GT(files.size(), 60u);
	std::map<std::string, MediaRecords> read;
	SetMediaReaderFactory([&read](const entry_ref& ref) -> std::unique_ptr<MediaReader> {
		auto found = read.find(ref.path);
		if (found == read.end()) {
			const auto reader = OpenIsolatedReader(ref);
			found = read.emplace(ref.path, CollectRecords(*reader, wire::kMaxCopyright)).first;
		}
		return ReplayRecords(found->second);
	});
	for (const auto& file : files) {
		const FileReport text = MakeFileReport(file.string());
		const JsonEntry json = MakeJsonEntry(file.string(), JsonLayout::Lines);
		EXPECT_EQ(json.status, text.status) << file;
		const Json entry = Json::parse(json.text);
		EXPECT_EQ(entry.at("path"), file.string());
		TextOfJson rendered;
		rendered.Entry(entry);
		EXPECT_TRUE(rendered.faults.empty()) << file << ": " << rendered.faults.front();
		EXPECT_EQ(rendered.text, text.text) << file;
	}
	SetMediaReaderFactory({});
	EXPECT_EQ(read.size(), files.size()) << "a file was read twice";
}

// Control characters, separators and bidirectional controls never stand in the output as
// themselves: the hostile tags (an ANSI sequence, a right-to-left override, ...) come out as
// \uXXXX, and read back as the characters the file holds.
TEST_F(ReportJson, TextFromTheFileIsEscapedAndReadsBack)
{
	const fs::path tags = Hostile("tags");
	const ToolRun run = RunReportTool({"--json-lines", tags.string()});
	ASSERT_FALSE(run.out.empty());
	for (const char c : run.out) {
		const auto byte = static_cast<unsigned char>(c);
		EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || c == '\n') << "a raw control 0x" << std::hex << int(byte);
	}
	// Every character that the text report escapes, decoded: none may stand in the output raw.
	const std::string decoded = [&] {
		std::string all;
		for (const auto& line : Split(run.out)) {
			const Json entry = Json::parse(line);
			if (entry.value("media_file", false) && entry["copyright"].is_string())
				all += entry["copyright"].get<std::string>();
		}
		return all;
	}();
	EXPECT_FALSE(decoded.empty()) << "no hostile tag came through";
	size_t escaped = 0;
	for (size_t i = 0; i < decoded.size(); ++i) {
		const auto byte = static_cast<unsigned char>(decoded[i]);
		if (byte < 0x20 || byte == 0x7F)
			++escaped;
	}
	EXPECT_GT(escaped, 0u) << "the tags' controls did not read back";
	for (const char* invisible : {"\u202e", "\u2066", "\u2028", "\u200f", "\xc2\x9b"})
		EXPECT_EQ(run.out.find(invisible), std::string::npos) << "raw U+" << invisible;
}

// A name that is not UTF-8 is shown with U+FFFD and carried as its exact bytes; a name with
// a line break in it is escaped and needs no such help.
TEST_F(ReportJson, NamesThatAreNotTextKeepTheirBytes)
{
	const struct {
		std::string name;
		std::string shown;
		const char* bytes;  // base64, or null for none
	} kNames[] = {
		{"caf\xe9.wav", "caf\xef\xbf\xbd.wav", "Y2Fm6S53YXY="},
		{"two\nlines.wav", "two\nlines.wav", nullptr},
		{"plain.wav", "plain.wav", nullptr},
	};
	for (const auto& name : kNames) {
		std::ofstream(fDir / name.name) << "not media";
		ToolOptions options;
		options.directory = fDir;
		const ToolRun run = RunReportTool({"--json-lines", name.name}, options);
		EXPECT_EQ(run.exitCode, 1);
		const Json entry = Json::parse(run.out);
		EXPECT_EQ(entry.at("path"), name.shown);
		EXPECT_EQ(entry.contains("path_base64"), name.bytes != nullptr) << name.shown;
		if (name.bytes != nullptr) {
			EXPECT_EQ(entry.value("path_base64", ""), name.bytes);
		}
		EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line per entry";
	}
}

// Numbers as numbers: integers stay integers, 32-bit rates read as their shortest decimal,
// named constants as names.
TEST_F(ReportJson, NumbersAreNumbers)
{
	const fs::path mpeg2 = fs::path(VANTORA_FIXTURE_DIR) / "mpeg2-352x288-25-tff.mpg";
	const ToolRun run = RunReportTool({"--json-lines", mpeg2.string()});
	ASSERT_EQ(run.exitCode, 0) << run.err;
	const Json entry = Json::parse(run.out);
	const Json& video = entry.at("tracks").at(0).at("encoded").at("media_format");
	EXPECT_EQ(video.at("type"), "encoded video");
	const Json& raw = video.at("media_encoded_video_format").at("media_raw_video_format");
	EXPECT_TRUE(raw.at("field_rate").is_number_float());
	EXPECT_EQ(raw.at("field_rate").get<double>(), 50.0);
	EXPECT_TRUE(raw.at("interlace").is_number_unsigned());
	EXPECT_EQ(raw.at("media_video_display_info").at("line_width"), 352);
	EXPECT_TRUE(entry.at("tracks").at(0).at("length").is_number_integer());
	EXPECT_NE(run.out.find("\"field_rate\":50.0"), std::string::npos) << run.out;
}

}  // namespace
