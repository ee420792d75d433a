/*
 * Turns the structs of Messages.h into framed byte strings and back. An encoder fills a Writer,
 * whose Finish sets the body length; a decoder lets BodyOf check the frame, then takes the fields
 * from a Reader in the order they were written. The result is given out only if nothing spoiled
 * the Reader and no byte is left. Optional fields follow the flag or status that governs them, so
 * both sides must branch alike.
 */
#include "wire/Messages.h"

#include <cstring>
#include <type_traits>

#include "media/ReaderStatus.h"

namespace wire {

namespace {

// Indexed by the value of Kind, so the order must follow that enum: Kind::Answer is 2 and picks
// "VANS".
constexpr uint32 kMagic[] = {
	0x59445256,  // "VRDY"
	0x51455256,  // "VREQ"
	0x534e4156,  // "VANS"
	0x4e504f56,  // "VOPN"
	0x44504f56,  // "VOPD"
	0x444c4656,  // "VFLD"
	0x544e4556,  // "VENT"
};

// These records travel as raw bytes, which is defined only for trivially copyable types; a
// std::string member would stop the build here.
static_assert(std::is_trivially_copyable_v<media_format>);
static_assert(std::is_trivially_copyable_v<media_file_format>);
static_assert(std::is_trivially_copyable_v<media_codec_info>);
// Three bytes leave no room for padding or a fourth member, which GetExactness would not check.
static_assert(std::is_trivially_copyable_v<TrackExactness> && sizeof(TrackExactness) == 3);

class Writer {
public:
	explicit Writer(Kind kind)
	{
		// Magic, version and length take 4 bytes each, the 12 of kHeaderSize, so the body starts
		// right behind them.
		Put(kMagic[static_cast<uint32>(kind)]);
		Put(kVersion);
		Put(uint32{0});  // the body length, once known
	}

	template <typename T>
	void Put(const T& value)
	{
		// The type of the argument alone sets how many bytes go out, so the decoder must Get the
		// same type.
		static_assert(std::is_trivially_copyable_v<T>);
		fOut.append(reinterpret_cast<const char*>(&value), sizeof(T));
	}

	void PutFlag(bool value) { Put(static_cast<uint8>(value ? 1 : 0)); }

	void PutText(const std::string& text)
	{
		// A length and the bytes, with no terminator: "abc" takes 4 + 3 = 7 bytes. The limit on
		// the length is applied by GetText.
		Put(static_cast<uint32>(text.size()));
		fOut.append(text);
	}

	std::string Finish()
	{
		// A request for "a.mp3" has a body of 4 + 5 + 8 = 17 bytes: 29 in the buffer less 12.
		// Offset 8 skips magic and version. The buffer is moved out, so the Writer is used up
		// afterwards.
		const auto length = static_cast<uint32>(fOut.size() - kHeaderSize);
		std::memcpy(fOut.data() + 8, &length, sizeof(length));
		return std::move(fOut);
	}

private:
	std::string fOut;
};

// Reads a body front to back; any read past its end, or any value out of range, spoils it.
class Reader {
public:
	explicit Reader(std::span<const uint8> body) : fBody(body) {}

	bool Ok() const { return fOk; }
	bool AtEnd() const { return fAt == fBody.size(); }

	template <typename T>
	T Get()
	{
		static_assert(std::is_trivially_copyable_v<T>);
		T value{};
		// fAt never passes the body's size, so the subtraction cannot wrap. Once spoiled, each
		// read gives a zero value, which lets decoders read on and ask Ok() once at the end.
		if (!fOk || fBody.size() - fAt < sizeof(T)) {
			fOk = false;
			return value;
		}
		// Copied rather than cast, as a field behind a text can lie at any alignment.
		std::memcpy(&value, fBody.data() + fAt, sizeof(T));
		fAt += sizeof(T);
		return value;
	}

	bool GetFlag()
	{
		const auto flag = Get<uint8>();
		if (flag > 1)
			fOk = false;
		return flag == 1;
	}

	status_t GetStatus()
	{
		// A status out of range is still returned; only Ok() tells that it must not be used.
		const auto status = Get<int32>();
		if (status < 0 || status > kLargestStatus)
			fOk = false;
		return status;
	}

	TrackExactness GetExactness()
	{
		const auto exactness = Get<TrackExactness>();
		for (const Exactness value : {exactness.length, exactness.duration, exactness.rate}) {
			if (value > kLastExactness)
				fOk = false;
		}
		return exactness;
	}

	// Text of at most `maxBytes` with no NUL in it.
	std::string GetText(size_t maxBytes)
	{
		const auto length = Get<uint32>();
		// Checked before the string is built, so an announced length cannot make it allocate more
		// than `maxBytes` or read past the body.
		if (!fOk || length > maxBytes || fBody.size() - fAt < length) {
			fOk = false;
			return {};
		}
		std::string text(reinterpret_cast<const char*>(fBody.data() + fAt), length);
		fAt += length;
		if (text.find('\0') != std::string::npos)
			fOk = false;
		return text;
	}

	void Fail() { fOk = false; }

private:
	std::span<const uint8> fBody;
	size_t fAt = 0;
	bool fOk = true;
};

// A record's char array as CopyRecordText leaves it: terminated, zeros after the text.
template <size_t N>
bool IsRecordText(const char (&text)[N])
{
	// In an array of 8, "mp3" and five zeros pass; eight letters without a zero fail, and so does
	// a letter behind the first zero.
	const void* end = std::memchr(text, '\0', N);
	if (end == nullptr)
		return false;
	for (size_t i = static_cast<size_t>(static_cast<const char*>(end) - text); i < N; ++i) {
		if (text[i] != '\0')
			return false;
	}
	return true;
}

bool IsValid(const media_file_format& format)
{
	return IsRecordText(format.mime_type) && IsRecordText(format.pretty_name)
		&& IsRecordText(format.short_name) && IsRecordText(format.file_extension);
}

bool IsValid(const media_codec_info& info)
{
	return IsRecordText(info.pretty_name) && IsRecordText(info.short_name);
}

std::optional<std::span<const uint8>> BodyOf(std::span<const uint8> message, Kind kind)
{
	// Must come first: taking the first 12 bytes of a shorter span is undefined.
	if (message.size() < kHeaderSize)
		return std::nullopt;
	const auto length = BodyLength(message.first(kHeaderSize), kind);
	// The announced length must match exactly: 29 bytes must announce 17, neither more nor less.
	// The span returned points into `message` and is valid only as long as that is.
	if (!length || *length != message.size() - kHeaderSize)
		return std::nullopt;
	return message.subspan(kHeaderSize);
}

// GetTrack mirrors this order and these early returns; change both together. An absent track is a
// single byte, the flag.
void PutTrack(Writer& out, const TrackRecords& track)
{
	out.PutFlag(track.present);
	if (!track.present)
		return;
	out.Put(track.init);
	if (track.init != B_OK)
		return;
	out.Put(track.frames);
	out.Put(track.duration);
	out.Put(track.exactness);
	// Each status goes ahead of its record, so that the reader knows whether the record follows.
	out.Put(track.encodedStatus);
	if (track.encodedStatus == B_OK)
		out.Put(track.encoded);
	out.Put(track.decodedStatus);
	if (track.decodedStatus == B_OK)
		out.Put(track.decoded);
	out.Put(track.codecStatus);
	if (track.codecStatus == B_OK)
		out.Put(track.codec);
}

// On a spoiled reader the flag reads as false and this returns early; the result counts only while
// `in` is Ok().
TrackRecords GetTrack(Reader& in)
{
	TrackRecords track;
	track.present = in.GetFlag();
	if (!track.present)
		return track;
	track.init = in.GetStatus();
	if (track.init != B_OK)
		return track;
	track.frames = in.Get<int64>();
	track.duration = in.Get<bigtime_t>();
	track.exactness = in.GetExactness();
	track.encodedStatus = in.GetStatus();
	if (track.encodedStatus == B_OK)
		track.encoded = in.Get<media_format>();
	track.decodedStatus = in.GetStatus();
	if (track.decodedStatus == B_OK)
		track.decoded = in.Get<media_format>();
	track.codecStatus = in.GetStatus();
	if (track.codecStatus == B_OK) {
		track.codec = in.Get<media_codec_info>();
		if (!IsValid(track.codec))
			in.Fail();
	}
	return track;
}

}  // namespace

// Needs the header alone, so the length can be known before the body is there. A body of exactly
// kMaxBody still passes.
std::optional<size_t> BodyLength(std::span<const uint8> header, Kind kind)
{
	if (header.size() != kHeaderSize)
		return std::nullopt;
	uint32 fields[3];
	std::memcpy(fields, header.data(), sizeof(fields));
	if (fields[0] != kMagic[static_cast<uint32>(kind)] || fields[1] != kVersion
		|| fields[2] > kMaxBody)
		return std::nullopt;
	return fields[2];
}

std::string EncodeReady()
{
	return Writer(Kind::Ready).Finish();
}

std::string EncodeRequest(const Request& request)
{
	Writer out(Kind::Request);
	out.PutText(request.name);
	out.Put(request.size);
	return out.Finish();
}

std::string EncodeAnswer(const MediaRecords& records)
{
	Writer out(Kind::Answer);
	out.Put(records.init);
	// After a failed init the status is the whole body, and DecodeAnswer expects nothing behind
	// it.
	if (records.init != B_OK)
		return out.Finish();
	out.PutFlag(records.copyright.has_value());
	if (records.copyright)
		out.PutText(*records.copyright);
	out.Put(records.trackCount);
	out.Put(records.fileFormatStatus);
	if (records.fileFormatStatus == B_OK)
		out.Put(records.fileFormat);
	// The number of tracks written is not stored: DecodeAnswer reads trackCount of them, so
	// `tracks` must hold exactly that many.
	for (const TrackRecords& track : records.tracks)
		PutTrack(out, track);
	out.Put(records.releaseStatus);
	return out.Finish();
}

std::optional<Request> DecodeRequest(std::span<const uint8> message)
{
	const auto body = BodyOf(message, Kind::Request);
	if (!body)
		return std::nullopt;
	Reader in(*body);
	Request request;
	request.name = in.GetText(kMaxName);
	request.size = in.Get<int64>();
	// A request for an empty file or with a path instead of a leaf name is refused as a whole.
	if (!in.Ok() || !in.AtEnd() || request.size <= 0 || request.name.empty()
		|| request.name.find('/') != std::string::npos)
		return std::nullopt;
	return request;
}

std::optional<MediaRecords> DecodeAnswer(std::span<const uint8> message)
{
	const auto body = BodyOf(message, Kind::Answer);
	if (!body)
		return std::nullopt;
	Reader in(*body);
	MediaRecords records;
	records.init = in.GetStatus();
	if (in.Ok() && records.init == B_OK) {
		if (in.GetFlag())
			records.copyright = in.GetText(kMaxCopyright);
		records.trackCount = in.Get<int32>();
		if (records.trackCount < 0 || records.trackCount > kMaxTracks)
			in.Fail();
		records.fileFormatStatus = in.GetStatus();
		if (records.fileFormatStatus == B_OK) {
			records.fileFormat = in.Get<media_file_format>();
			if (!IsValid(records.fileFormat))
				in.Fail();
		}
		// Asking Ok() each time ends the loop at the first spoiled track, so a count of 4096 with
		// no bytes behind it does not build 4096 records.
		for (int32 i = 0; in.Ok() && i < records.trackCount; ++i)
			records.tracks.push_back(GetTrack(in));
		records.releaseStatus = in.GetStatus();
	}
	if (!in.Ok() || !in.AtEnd())
		return std::nullopt;
	return records;
}

std::string EncodeOpen(const Open& open)
{
	Writer out(Kind::Open);
	out.PutText(open.path);
	out.Put(open.ask);
	out.PutFlag(open.throughLink);
	out.PutFlag(open.followLinks);
	return out.Finish();
}

std::string EncodeOpened(const Opened& opened)
{
	Writer out(Kind::Opened);
	out.Put(opened.status);
	out.Put(opened.size);
	return out.Finish();
}

std::optional<Open> DecodeOpen(std::span<const uint8> message)
{
	const auto body = BodyOf(message, Kind::Open);
	if (!body)
		return std::nullopt;
	Reader in(*body);
	Open open;
	open.path = in.GetText(kMaxPath);
	// Any byte value can arrive here; the comparison with kLastAsk below must pass before `ask` is
	// used.
	open.ask = in.Get<Ask>();
	open.throughLink = in.GetFlag();
	open.followLinks = in.GetFlag();
	if (!in.Ok() || !in.AtEnd() || open.ask > kLastAsk || open.path.empty())
		return std::nullopt;
	return open;
}

std::string EncodeFolderOpened(const FolderOpened& folder)
{
	Writer out(Kind::Folder);
	out.Put(folder.status);
	out.Put(folder.device);
	out.Put(folder.inode);
	return out.Finish();
}

std::optional<FolderOpened> DecodeFolderOpened(std::span<const uint8> message)
{
	const auto body = BodyOf(message, Kind::Folder);
	if (!body)
		return std::nullopt;
	Reader in(*body);
	FolderOpened folder;
	folder.status = in.GetStatus();
	folder.device = in.Get<uint64>();
	folder.inode = in.Get<uint64>();
	if (!in.Ok() || !in.AtEnd())
		return std::nullopt;
	return folder;
}

std::string EncodeEntries(const Entries& entries)
{
	Writer out(Kind::Entries);
	out.PutFlag(entries.last);
	out.Put(entries.status);
	// The decoder refuses more than kMaxEntries, so a longer listing has to be split over several
	// messages.
	out.Put(static_cast<uint32>(entries.entries.size()));
	for (const FolderEntry& entry : entries.entries) {
		out.PutText(entry.name);
		out.PutFlag(entry.folder);
	}
	return out.Finish();
}

std::optional<Entries> DecodeEntries(std::span<const uint8> message)
{
	const auto body = BodyOf(message, Kind::Entries);
	if (!body)
		return std::nullopt;
	Reader in(*body);
	Entries entries;
	entries.last = in.GetFlag();
	entries.status = in.GetStatus();
	const auto count = in.Get<uint32>();
	// The count is bounded before reserve allocates for it: 1024 passes, 1025 does not. A failed
	// status is accepted only in the last part.
	if (!in.Ok() || count > kMaxEntries || (entries.status != B_OK && !entries.last))
		return std::nullopt;
	entries.entries.reserve(count);
	for (uint32 i = 0; in.Ok() && i < count; ++i) {
		FolderEntry entry;
		entry.name = in.GetText(kMaxName);
		entry.folder = in.GetFlag();
		// "." and ".." would lead a walk back into the same folder or up out of it.
		if (entry.name.empty() || entry.name == "." || entry.name == ".." || entry.name.find('/') != std::string::npos)
			in.Fail();
		entries.entries.push_back(std::move(entry));
	}
	if (!in.Ok() || !in.AtEnd())
		return std::nullopt;
	return entries;
}

std::optional<Opened> DecodeOpened(std::span<const uint8> message)
{
	const auto body = BodyOf(message, Kind::Opened);
	if (!body)
		return std::nullopt;
	Reader in(*body);
	Opened opened;
	opened.status = in.GetStatus();
	opened.size = in.Get<int64>();
	// Both sides must agree: B_OK with size 0 is refused, and so is an error with size 10.
	if (!in.Ok() || !in.AtEnd() || (opened.status == B_OK) != (opened.size > 0))
		return std::nullopt;
	return opened;
}

std::optional<std::string> RequestName(const std::string& path)
{
	// "/music/a.mp3" gives "a.mp3" and a path without a slash is its own leaf; "/music/" leaves an
	// empty one, so nothing. The bounds are those DecodeRequest puts on the name.
	const auto slash = path.find_last_of('/');
	std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
	if (leaf.empty() || leaf.size() > kMaxName || leaf.find('\0') != std::string::npos)
		return std::nullopt;
	return leaf;
}

}  // namespace wire
