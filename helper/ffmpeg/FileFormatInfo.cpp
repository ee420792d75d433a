/*
 * Builds the record that describes an opened file from its demuxer, the matching container traits,
 * its streams and its metadata tags. FileFormatOf looks up the traits once and passes them to the
 * helpers, which work out seekability, version and MIME type. Streams that IsTrack rejects count
 * neither as video nor towards the kinds held. ExtensionFor needs no open file: it works on two
 * strings alone.
 */
#include "ffmpeg/FileFormatInfo.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "ffmpeg/Containers.h"
#include "ffmpeg/FormatMapping.h"
#include "media/RecordText.h"
#include "ffmpeg/MediaInput.h"
#include "ffmpeg/TextNumber.h"
#include "ffmpeg/TrackFormat.h"

namespace {

// The text belongs to the format's metadata, so it is valid only while that entry stays; null when
// the tag is absent. With flags 0 the key matches whole, without regard to case.
const char* FileTag(const AVFormatContext& format, const char* key)
{
	const AVDictionaryEntry* entry = av_dict_get(format.metadata, key, nullptr, 0);
	return entry != nullptr ? entry->value : nullptr;
}

// The first item of one of FFmpeg's comma-separated lists, or "".
std::string FirstOf(const char* list)
{
	if (list == nullptr)
		return {};
	const char* comma = std::strchr(list, ',');
	return comma != nullptr ? std::string(list, comma) : std::string(list);
}

bool HoldsVideo(const AVFormatContext& format)
{
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		const AVStream& stream = *format.streams[i];
		if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && IsTrack(stream))
			return true;
	}
	return false;
}

// One track that is not raw audio, such as video beside PCM sound, clears allPcm; then a single
// indexed track is enough for the perfect answer.
uint32 Seekability(const AVFormatContext& format, const Container& traits)
{
	bool allPcm = format.nb_streams > 0;
	bool indexed = false;
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		const AVStream& stream = *format.streams[i];
		if (!IsTrack(stream))
			continue;
		allPcm = allPcm && StoredMediaType(*stream.codecpar) == B_MEDIA_RAW_AUDIO;
		// Other demuxers add entries for what probing read; only a real index counts.
		indexed = indexed || (traits.seeksByIndex && avformat_index_get_entries_count(&stream) > 0);
	}
	return allPcm || indexed ? B_PERFECTLY_SEEKABLE : B_IMPERFECTLY_SEEKABLE;
}

uint32 KindsHeld(const AVFormatContext& format)
{
	uint32 kinds = 0;
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		if (IsTrack(*format.streams[i]))
			kinds |= KnowsBitFor(StoredMediaType(*format.streams[i]->codecpar));
	}
	return kinds;
}

// The ftyp minor version of an MP4-family file: the version of its major brand.
int32 Version(const AVFormatContext& format, const Container& traits)
{
	if (traits.family != B_QUICKTIME_FORMAT_FAMILY)
		return 0;
	const char* minor = FileTag(format, "minor_version");
	if (minor == nullptr)
		return 0;
	const auto value = DecimalFromText(minor, UINT32_MAX);
	// The limit is the full unsigned range, so a value above INT32_MAX keeps its 32 bits and reads
	// as negative: 4294967295 becomes -1.
	return value ? static_cast<int32>(static_cast<uint32>(*value)) : 0;
}

// For the QuickTime family the brand decides alone. Elsewhere the container's own type wins, and
// the demuxer's list is used only when that is empty.
std::string MimeType(const AVFormatContext& format, const Container& traits)
{
	const bool video = HoldsVideo(format);
	if (traits.family == B_QUICKTIME_FORMAT_FAMILY) {
		const MimeTypes brand = QuickTimeBrandMimeTypes(FileTag(format, "major_brand"));
		return video ? brand.mimeType : brand.audioOnlyMimeType;
	}
	const char* known = video ? traits.mimeType : traits.audioOnlyMimeType;
	if (known[0] != '\0')
		return known;
	return FirstOf(format.iformat->mime_type);
}

}  // namespace

std::string ExtensionFor(const char* extensions, std::string_view fileName)
{
	if (extensions == nullptr)
		return {};
	// Cutting the directories first keeps a dot in a folder name, as in "a.b/clip", from passing
	// for the extension.
	const size_t slash = fileName.find_last_of('/');
	const std::string_view leaf = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
	const size_t dot = leaf.find_last_of('.');
	const std::string_view own = dot == std::string_view::npos ? std::string_view{} : leaf.substr(dot + 1);
	const std::string_view list(extensions);
	// With "mov,mp4" and "clip.MP4", start 0 gives "mov", then start 4 gives "mp4", which is
	// returned. The last item has no comma, so its end is clamped to the list's size, and the next
	// start lies past it and ends the loop.
	for (size_t start = 0; start <= list.size();) {
		const size_t comma = std::min(list.find(',', start), list.size());
		const std::string_view candidate = list.substr(start, comma - start);
		if (!own.empty() && candidate.size() == own.size()
			&& std::equal(own.begin(), own.end(), candidate.begin(), [](char a, char b) {
				   // tolower is undefined for negative values, which a plain char of a non-ASCII
				   // name can hold.
				   return std::tolower(static_cast<unsigned char>(a))
					   == std::tolower(static_cast<unsigned char>(b));
			   }))
			return std::string(candidate);
		start = comma + 1;
	}
	return FirstOf(extensions);
}

media_file_format FileFormatOf(const AVFormatContext& format, std::string_view fileName)
{
	const AVInputFormat& demuxer = *format.iformat;
	const Container& traits = ContainerFor(demuxer.name);

	media_file_format info{};
	info.capabilities = B_READABLE | Seekability(format, traits) | traits.knows | KindsHeld(format);
	info.family = traits.family;
	info.version = Version(format, traits);
	CopyRecordText(info.mime_type, MimeType(format, traits).c_str());
	CopyRecordText(info.pretty_name, demuxer.long_name);
	CopyRecordText(info.short_name, demuxer.name);
	const std::string extension = ExtensionFor(demuxer.extensions, fileName);
	// Empty when the demuxer lists no extensions; the container's own then stands in.
	CopyRecordText(info.file_extension, extension.empty() ? traits.extension : extension.c_str());
	return info;
}
