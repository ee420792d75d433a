#include "JsonReport.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include <nlohmann/json.hpp>

#include "VantoraVersion.h"
#include "kit/Entry.h"
#include "kit/PrintableText.h"
#include "media/MediaFile.h"
#include "media/MediaTrack.h"
#include "report/NameTable.h"

namespace {

// Keys in the order the text report prints their lines.
using Json = nlohmann::ordered_json;

constexpr int kIndent = 2;
// An entry stands inside the document's "files" array, two levels in.
constexpr const char kEntryIndent[] = "    ";

// A report name without the newline its line carries.
std::string Name(const LineFormat<>& line)
{
	// The text must hold at least its newline: with no character at all, the length less one would
	// wrap round.
	const char* text = line.Text();
	return {text, std::strlen(text) - 1};
}

// A named constant: its name, and beside it its number where it has none.
template <typename T, size_t N, typename V>
void PutName(Json& object, const std::string& key, const NamedValue<T> (&table)[N], V value)
{
	// NameOf's fallback is recognised by its text. An unknown family thus gives both "family",
	// holding the fallback name, and "family_value", holding the number.
	const LineFormat<> line = NameOf(table, value);
	object[key] = Name(line);
	if (std::strcmp(line.Text(), kUndefinedConstant.Text()) == 0)
		object[key + "_value"] = static_cast<T>(value);
}

// The names of the flags set, in the order the text lists them.
template <typename T, size_t N, typename V>
Json FlagNames(const NamedValue<T> (&table)[N], V flags)
{
	Json names = Json::array();
	ForEachNamedBit(table, flags, [&](const LineFormat<>& line) { names.push_back(Name(line)); });
	return names;
}

// A 32-bit float as the shortest decimal that reads back as it (29.97, not
// 29.969999313354492); one that is not finite, which JSON cannot hold, as null.
Json Number(float value)
{
	if (!std::isfinite(value))
		return nullptr;
	// For a float, to_chars writes "29.97"; read back as a double, that is the double nearest
	// 29.97, which the JSON writer prints in the same short form. Widening the float directly
	// would bring the long digits back. The buffer is larger than the shortest form of any float,
	// so the call's error is not looked at.
	char digits[64];
	const auto written = std::to_chars(digits, digits + sizeof(digits), value);
	double widened = 0;
	std::from_chars(digits, written.ptr, widened);
	return widened;
}

Json Error(status_t status)
{
	Json error = Json::object();
	error["error"] = std::strerror(status);
	return error;
}

Json Text(const char* field, size_t size)
{
	// A field filled to its last byte has no terminator; strnlen then stops at the size, where
	// strlen would read on past the field.
	return std::string(field, strnlen(field, size));
}

template <size_t N>
Json Text(const char (&field)[N])
{
	// N comes from the array's type, so the bound cannot differ from the field's real size.
	return Text(field, N);
}

Json RawAudio(const media_raw_audio_format& format, Exactness rate)
{
	Json json;
	json["frame_rate"] = Number(format.frame_rate);
	json["frame_rate_exactness"] = ExactnessName(rate);
	json["channel_count"] = format.channel_count;
	PutName(json, "format", kSampleFormatNames, format.format);
	PutName(json, "byte_order", kByteOrderNames, format.byte_order);
	json["buffer_size"] = format.buffer_size;
	return json;
}

Json MultiAudioInfo(const media_multi_audio_info& info)
{
	Json json;
	json["channel_mask"] = info.channel_mask;
	json["valid_bits"] = info.valid_bits;
	json["matrix_mask"] = info.matrix_mask;
	return json;
}

Json DisplayInfo(const media_video_display_info& info)
{
	Json json;
	PutName(json, "color_space", kColorSpaceNames, info.format);
	json["line_width"] = info.line_width;
	json["line_count"] = info.line_count;
	json["bytes_per_row"] = info.bytes_per_row;
	json["pixel_offset"] = info.pixel_offset;
	json["line_offset"] = info.line_offset;
	json["flags"] = FlagNames(kDisplayFlagNames, info.flags);
	return json;
}

Json RawVideo(const media_raw_video_format& format, Exactness rate)
{
	Json json;
	json["field_rate"] = Number(format.field_rate);
	json["field_rate_exactness"] = ExactnessName(rate);
	json["interlace"] = format.interlace;
	json["first_active"] = format.first_active;
	json["last_active"] = format.last_active;
	PutName(json, "orientation", kOrientationNames, format.orientation);
	json["pixel_width_aspect"] = format.pixel_width_aspect;
	json["pixel_height_aspect"] = format.pixel_height_aspect;
	json["media_video_display_info"] = DisplayInfo(format.display);
	return json;
}

Json MediaFormat(const media_format& format, Exactness rate)
{
	Json json;
	PutName(json, "type", kMediaTypeNames, format.type);
	json["require"]["media_format_flags"] = FlagNames(kMediaFormatFlagNames, format.require_flags);
	json["deny"]["media_format_flags"] = FlagNames(kMediaFormatFlagNames, format.deny_flags);
	// The type says which member of the union is filled, so each case reads only its own.
	switch (format.type) {
		case B_MEDIA_RAW_AUDIO: {
			// ordered_json keeps its members in a vector, so this reference holds only until
			// another key is added to json itself. The case adds keys to audio alone; the encoded
			// cases below rely on the same rule.
			Json& audio = json["media_multi_audio_format"];
			audio["media_raw_audio_format"] = RawAudio(format.u.raw_audio, rate);
			audio["media_multi_audio_info"] = MultiAudioInfo(format.u.raw_audio);
			break;
		}
		case B_MEDIA_RAW_VIDEO:
			json["media_raw_video_format"] = RawVideo(format.u.raw_video, rate);
			break;
		case B_MEDIA_ENCODED_AUDIO: {
			const media_encoded_audio_format& encoded = format.u.encoded_audio;
			Json& audio = json["media_encoded_audio_format"];
			audio["media_raw_audio_format"] = RawAudio(encoded.output, rate);
			audio["bit_rate"] = Number(encoded.bit_rate);
			audio["frame_size"] = encoded.frame_size;
			audio["media_multi_audio_info"] = MultiAudioInfo(encoded.multi_info);
			break;
		}
		case B_MEDIA_ENCODED_VIDEO: {
			const media_encoded_video_format& encoded = format.u.encoded_video;
			Json& video = json["media_encoded_video_format"];
			video["media_raw_video_format"] = RawVideo(encoded.output, rate);
			video["avg_bit_rate"] = Number(encoded.avg_bit_rate);
			video["max_bit_rate"] = Number(encoded.max_bit_rate);
			video["frame_size"] = encoded.frame_size;
			video["forward_history"] = encoded.forward_history;
			video["backward_history"] = encoded.backward_history;
			break;
		}
		default:
			// The text's "unknown media format type": no record of the type's own.
			break;
	}
	return json;
}

Json FileFormat(const media_file_format& format)
{
	Json json;
	json["capabilities"] = FlagNames(kCapabilityNames, format.capabilities);
	PutName(json, "family", kFamilyNames, format.family);
	json["version"] = format.version;
	json["mime_type"] = Text(format.mime_type);
	json["pretty_name"] = Text(format.pretty_name);
	json["short_name"] = Text(format.short_name);
	json["file_extension"] = Text(format.file_extension);
	return json;
}

// One track, asked what the text report asks, in its order.
Json Track(BMediaTrack& track)
{
	const TrackExactness exactness = track.ValueExactness();
	Json json;
	json["length"] = track.CountFrames();
	json["length_exactness"] = ExactnessName(exactness.length);
	json["duration"] = track.Duration();
	json["duration_exactness"] = ExactnessName(exactness.duration);

	// One record: the decoder is asked for the encoded format as its request.
	media_format format;
	if (const status_t status = track.EncodedFormat(&format); status != B_OK)
		json["encoded"] = Error(status);
	else
		json["encoded"]["media_format"] = MediaFormat(format, exactness.rate);
	if (const status_t status = track.DecodedFormat(&format); status != B_OK)
		json["decoded"] = Error(status);
	else
		json["decoded"]["media_format"] = MediaFormat(format, exactness.rate);

	media_codec_info codec{};
	if (const status_t status = track.GetCodecInfo(&codec); status != B_OK) {
		json["media_codec_info"] = Error(status);
	} else {
		Json& info = json["media_codec_info"];
		info["pretty_name"] = Text(codec.pretty_name);
		info["short_name"] = Text(codec.short_name);
	}
	return json;
}

void PutFile(Json& json, BMediaFile& file)
{
	if (const char* copyright = file.Copyright(); copyright != nullptr)
		json["copyright"] = copyright;
	else
		json["copyright"] = nullptr;
	const int32 trackCount = file.CountTracks();
	json["track_count"] = trackCount;

	media_file_format fileFormat{};
	if (const status_t status = file.GetFileFormatInfo(&fileFormat); status != B_OK)
		json["media_file_format"] = Error(status);
	else
		json["media_file_format"] = FileFormat(fileFormat);

	// The reference points into json's own storage: no key may be added to json until the loop is
	// done with it.
	Json& tracks = json["tracks"] = Json::array();
	// Every index adds exactly one element, null where there is no track object, so element i of
	// the array is always track i.
	for (int32 i = 0; i < trackCount; ++i) {
		BMediaTrack* track = file.TrackAt(i);
		if (track == nullptr)
			tracks.push_back(nullptr);
		else if (const status_t status = track->InitCheck(); status != B_OK)
			tracks.push_back(Error(status));
		else
			tracks.push_back(Track(*track));
	}
	// This has to follow the loop, since the release ends the tracks that TrackAt gave out. The
	// key appears only when the release fails.
	if (const status_t status = file.ReleaseAllTracks(); status != B_OK)
		json["release_all_tracks"] = Error(status);
}

std::string Base64(const std::string& bytes)
{
	static constexpr char kDigits[] =
		"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string out;
	// Each group of three bytes, a partial last one included, takes four characters: 4 bytes give
	// (4 + 2) / 3 * 4 = 8.
	out.reserve((bytes.size() + 2) / 3 * 4);
	for (size_t i = 0; i < bytes.size(); i += 3) {
		const size_t left = bytes.size() - i;
		// The cast to an unsigned byte keeps one of 0x80 or more from being sign-extended over the
		// rest of the group. A last group of one byte leaves the low 16 bits zero: "M" (0x4D)
		// gives the digits 19 and 16, then padding, so "TQ==".
		uint32 group = static_cast<uint8>(bytes[i]) << 16;
		if (left > 1)
			group |= static_cast<uint8>(bytes[i + 1]) << 8;
		if (left > 2)
			group |= static_cast<uint8>(bytes[i + 2]);
		out += kDigits[(group >> 18) & 63];
		out += kDigits[(group >> 12) & 63];
		out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
		out += left > 2 ? kDigits[group & 63] : '=';
	}
	return out;
}

// An indent of -1 puts everything on one line. Non-ASCII text is left as UTF-8 by the dump, so
// that EscapeInvisibles can decide for each character whether to escape it.
std::string Serialise(const Json& json, int indent)
{
	// Every text was made well-formed before; the replacement is never needed.
	return EscapeInvisibles(json.dump(indent, ' ', false, Json::error_handler_t::replace));
}

void AppendCodePointEscape(std::string& out, uint32 c)
{
	static constexpr char kHex[] = "0123456789abcdef";
	out += "\\u";
	for (int shift = 12; shift >= 0; shift -= 4)
		out += kHex[(c >> shift) & 0xF];
}

// The code point of the well-formed UTF-8 character at `at`, and its length.
size_t DecodeCharacter(const std::string& text, size_t at, uint32* c)
{
	const auto lead = static_cast<uint8>(text[at]);
	const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
	// The shift leaves just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
	// 4. For E2 80 AE the value goes from 2 to 0x80 to 0x202E. The lead must not be ASCII, which
	// would be taken for a pair.
	uint32 value = lead & (0x7F >> length);
	for (size_t i = 1; i < length && at + i < text.size(); ++i)
		value = (value << 6) | (static_cast<uint8>(text[at + i]) & 0x3F);
	*c = value;
	return length;
}

}  // namespace

JsonEntry MakeJsonEntry(const std::string& path, JsonLayout layout)
{
	Json json;
	json["path"] = WellFormedText(path);
	// A name that is not UTF-8 lost bytes to U+FFFD: the exact ones, for finding the file.
	if (!IsWellFormedUtf8(path))
		json["path_base64"] = Base64(path);

	// The ref is made from the path's own bytes, not from the well-formed copy put in the JSON,
	// which may name no file at all.
	const entry_ref ref(path);
	const auto file = std::make_unique<BMediaFile>(&ref, FileText::WellFormed);
	JsonEntry entry{{}, file->InitCheck(), file->FailureReason()};
	json["media_file"] = entry.status == B_OK;
	if (entry.status != B_OK)
		json["reason"] = entry.failure.empty() ? std::strerror(entry.status) : entry.failure;
	else
		PutFile(json, *file);

	if (layout == JsonLayout::Lines) {
		entry.text = Serialise(json, -1);
		return entry;
	}
	const std::string text = Serialise(json, kIndent);
	entry.text.reserve(text.size() + text.size() / 8);
	entry.text = kEntryIndent;
	// Any line break met here is layout, because those inside strings are already escaped; the
	// added indent therefore cannot alter a value.
	for (const char c : text) {
		entry.text += c;
		if (c == '\n')
			entry.text += kEntryIndent;
	}
	return entry;
}

std::string JsonDocumentStart()
{
	Json head;
	head["program"] = "vantora-report";
	head["version"] = VANTORA_VERSION;
	// The dump ends in a line break and a closing brace. Cutting those two characters leaves the
	// object open, so that "files" can follow "version" after a comma.
	std::string text = head.dump(kIndent);
	// Open the object's last member, the array of entries.
	text.resize(text.size() - 2);
	return text + ",\n" + std::string(kIndent, ' ') + "\"files\": [";
}

std::string JsonDocumentEnd(bool empty)
{
	// `empty` must say whether any entry was written. Without one, the bracket closes right behind
	// the opening one, as "files": []; otherwise it needs a line break first, as an entry ends
	// without one.
	return empty ? "]\n}\n" : "\n" + std::string(kIndent, ' ') + "]\n}\n";
}

std::string EscapeInvisibles(const std::string& json)
{
	std::string out;
	out.reserve(json.size());
	for (size_t i = 0; i < json.size();) {
		const auto byte = static_cast<uint8>(json[i]);
		if (byte == '\\' && i + 1 < json.size()) {
			// The writer's short escapes of controls, in the one form of all the others.
			static constexpr struct {
				char letter;
				uint32 code;
			} kShort[] = {{'b', 0x08}, {'t', 0x09}, {'n', 0x0A}, {'f', 0x0C}, {'r', 0x0D}};
			const char letter = json[i + 1];
			const auto found = std::find_if(std::begin(kShort), std::end(kShort),
				[&](const auto& entry) { return entry.letter == letter; });
			if (found != std::end(kShort))
				AppendCodePointEscape(out, found->code);
			else
				out.append(json, i, 2);
			i += 2;
			continue;
		}
		// Line breaks of the layout pass through here unchanged, while controls below 0x20 inside
		// strings arrive as escapes and are handled above. DEL is the one ASCII control the writer
		// leaves raw.
		if (byte < 0x80) {
			if (byte == 0x7F)
				AppendCodePointEscape(out, byte);
			else
				out += json[i];
			++i;
			continue;
		}
		uint32 c = 0;
		const size_t length = DecodeCharacter(json, i, &c);
		if (EscapesCodePoint(c))
			AppendCodePointEscape(out, c);
		else
			out.append(json, i, length);
		// Steps over the whole character, so that a continuation byte is not taken for a lead.
		i += length;
	}
	return out;
}
