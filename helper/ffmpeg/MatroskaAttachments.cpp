#include "ffmpeg/MatroskaAttachments.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string_view>

namespace {

// EBML and Matroska element IDs, with their length marks.
constexpr uint32 kEbmlHeader = 0x1A45DFA3;
constexpr uint32 kDocType = 0x4282;
constexpr uint32 kSegment = 0x18538067;
constexpr uint32 kSeekHead = 0x114D9B74;
constexpr uint32 kSeek = 0x4DBB;
constexpr uint32 kSeekId = 0x53AB;
constexpr uint32 kSeekPosition = 0x53AC;
constexpr uint32 kAttachments = 0x1941A469;
constexpr uint32 kAttachedFile = 0x61A7;
constexpr uint32 kFileData = 0x465C;
constexpr uint32 kCluster = 0x1F43B675;
constexpr uint8 kVoid = 0xEC;
// The largest data a Void in place of one with a size of 8 bytes holds (its size has 7).
constexpr int64 kLargestVoid = (int64{1} << 49) - 2;

// Bounds on the walk, far past what a real file holds: a crafted one costs no more.
constexpr int kMostElementsBeforeClusters = 4096;
constexpr int kMostSeekTargets = 256;
constexpr int kMostChildren = 65536;  // of one element
constexpr size_t kMostHidden = 4096;

struct Element {
	uint32 id = 0;
	int64 start = 0;  // where its ID begins
	int idLength = 0;
	int sizeLength = 0;
	int64 dataStart = 0;
	int64 size = -1;  // -1: unknown
	int64 End() const { return dataStart + size; }
};

// The count of leading zero bits of a variable-length number's first byte, plus one: its
// length in bytes, or 0 beyond `most`.
int LengthOf(uint8 first, int most)
{
	for (int length = 1; length <= most; ++length) {
		if (first & (0x80 >> (length - 1)))
			return length;
	}
	return 0;
}

class EbmlReader {
public:
	EbmlReader(int fd, int64 size) : fFd(fd), fSize(size) {}

	int64 Size() const { return fSize; }

	// The element at `at`, whose known size ends by `end`; none where it does not parse.
	std::optional<Element> ElementAt(int64 at, int64 end) const
	{
		uint8 head[12] = {};
		const int64 available = std::min<int64>(sizeof(head), end - at);
		if (available < 2 || !Read(at, head, static_cast<size_t>(available)))
			return std::nullopt;
		Element element;
		element.start = at;
		element.idLength = LengthOf(head[0], 4);
		if (element.idLength == 0 || element.idLength >= available)
			return std::nullopt;
		for (int i = 0; i < element.idLength; ++i)
			element.id = element.id << 8 | head[i];
		const uint8 first = head[element.idLength];
		element.sizeLength = LengthOf(first, 8);
		if (element.sizeLength == 0 || element.idLength + element.sizeLength > available)
			return std::nullopt;
		uint64 size = first & (0xFF >> element.sizeLength);
		bool allOnes = size == (0xFFu >> element.sizeLength);
		for (int i = 1; i < element.sizeLength; ++i) {
			const uint8 byte = head[element.idLength + i];
			size = size << 8 | byte;
			allOnes = allOnes && byte == 0xFF;
		}
		element.dataStart = at + element.idLength + element.sizeLength;
		if (!allOnes) {
			if (size > static_cast<uint64>(end - element.dataStart))
				return std::nullopt;
			element.size = static_cast<int64>(size);
		}
		return element;
	}

	// The elements inside `parent`, in order, each handed to `visit`, up to the first
	// that does not parse or has no known size.
	template <typename Visit>
	void ForEachChild(const Element& parent, Visit&& visit) const
	{
		int64 at = parent.dataStart;
		for (int children = 0; parent.size >= 0 && at < parent.End() && children < kMostChildren;
			 ++children) {
			const auto child = ElementAt(at, parent.End());
			if (!child || child->size < 0)
				return;
			visit(*child);
			at = child->End();
		}
	}

	// An element's bytes, up to `most` of them.
	std::string_view Bytes(const Element& element, char* out, size_t most) const
	{
		const size_t count = static_cast<size_t>(std::min<int64>(element.size, static_cast<int64>(most)));
		if (element.size < 0 || !Read(element.dataStart, out, count))
			return {};
		return std::string_view(out, count);
	}

	std::optional<uint64> Unsigned(const Element& element) const
	{
		char bytes[8];
		if (element.size < 1 || element.size > 8)
			return std::nullopt;
		const std::string_view data = Bytes(element, bytes, sizeof(bytes));
		if (data.size() != static_cast<size_t>(element.size))
			return std::nullopt;
		uint64 value = 0;
		for (const char byte : data)
			value = value << 8 | static_cast<uint8>(byte);
		return value;
	}

private:
	bool Read(int64 at, void* out, size_t count) const
	{
		size_t got = 0;
		while (got < count) {
			const ssize_t read = pread(fFd, static_cast<char*>(out) + got, count - got,
				static_cast<off_t>(at + static_cast<int64>(got)));
			if (read < 0 && errno == EINTR)
				continue;
			if (read <= 0)
				return false;
			got += static_cast<size_t>(read);
		}
		return true;
	}

	int fFd;
	int64 fSize;
};

// `value` as an EBML size of `length` bytes, its length mark included.
void PutSize(uint8* out, uint64 value, int length)
{
	for (int i = length - 1; i >= 0; --i, value >>= 8)
		out[i] = static_cast<uint8>(value & 0xFF);
	out[0] |= static_cast<uint8>(0x80 >> (length - 1));
}

class AttachmentFinder {
public:
	AttachmentFinder(const EbmlReader& file, const Element& segment) : fFile(file), fSegment(segment) {}

	void Visit(const Element& element)
	{
		if (!fVisited.insert(element.start).second)
			return;
		if (element.id == kAttachments)
			HideFilesOf(element);
		else if (element.id == kSeekHead)
			QueueSeekTargets(element);
	}

	// The attachments and further seek heads the seek heads point to, as the demuxer
	// follows them once it has reached the first cluster.
	void FollowSeekHeads()
	{
		for (int followed = 0; !fTargets.empty() && followed < kMostSeekTargets; ++followed) {
			const int64 at = fTargets.front();
			fTargets.pop_front();
			if (const auto element = fFile.ElementAt(at, fSegment.End()); element && element->size >= 0)
				Visit(*element);
		}
	}

	std::vector<ByteReplacement> Hidden()
	{
		std::sort(fHidden.begin(), fHidden.end(),
			[](const ByteReplacement& a, const ByteReplacement& b) { return a.offset < b.offset; });
		return std::move(fHidden);
	}

private:
	void HideFilesOf(const Element& attachments)
	{
		fFile.ForEachChild(attachments, [&](const Element& file) {
			if (file.id != kAttachedFile)
				return;
			fFile.ForEachChild(file, [&](const Element& data) {
				if (data.id == kFileData && data.size < kLargestVoid && fHidden.size() < kMostHidden)
					fHidden.push_back(VoidInPlaceOf(data.start, data.sizeLength, data.size));
			});
		});
	}

	void QueueSeekTargets(const Element& seekHead)
	{
		fFile.ForEachChild(seekHead, [&](const Element& seek) {
			if (seek.id != kSeek)
				return;
			uint32 id = 0;
			std::optional<uint64> position;
			fFile.ForEachChild(seek, [&](const Element& field) {
				char bytes[4];
				if (field.id == kSeekId) {
					id = 0;
					for (const char byte : fFile.Bytes(field, bytes, sizeof(bytes)))
						id = id << 8 | static_cast<uint8>(byte);
				} else if (field.id == kSeekPosition) {
					position = fFile.Unsigned(field);
				}
			});
			if ((id == kAttachments || id == kSeekHead) && position
				&& *position < static_cast<uint64>(fSegment.End() - fSegment.dataStart))
				fTargets.push_back(fSegment.dataStart + static_cast<int64>(*position));
		});
	}

	const EbmlReader& fFile;
	const Element fSegment;
	std::set<int64> fVisited;
	std::deque<int64> fTargets;
	std::vector<ByteReplacement> fHidden;
};

bool IsMatroska(const EbmlReader& file, const Element& header)
{
	bool matroska = false;
	file.ForEachChild(header, [&](const Element& field) {
		char bytes[16];
		const std::string_view type = field.id == kDocType ? file.Bytes(field, bytes, sizeof(bytes))
			: std::string_view();
		matroska = matroska || type == "matroska" || type == "webm";
	});
	return matroska;
}

}  // namespace

std::vector<ByteReplacement> HideAttachedFiles(int fd, int64 size)
{
	const EbmlReader file(fd, size);
	const auto header = file.ElementAt(0, size);
	if (!header || header->id != kEbmlHeader || header->size < 0 || !IsMatroska(file, *header))
		return {};
	// A segment of unknown size runs to the end of the file, and so does one cut short.
	auto segment = file.ElementAt(header->End(), INT64_MAX);
	if (!segment || segment->id != kSegment || segment->dataStart >= size)
		return {};
	if (segment->size < 0 || segment->size > size - segment->dataStart)
		segment->size = size - segment->dataStart;

	AttachmentFinder finder(file, *segment);
	int64 at = segment->dataStart;
	for (int walked = 0; walked < kMostElementsBeforeClusters && at < segment->End(); ++walked) {
		const auto element = file.ElementAt(at, segment->End());
		if (!element || element->size < 0 || element->id == kCluster)
			break;
		finder.Visit(*element);
		at = element->End();
	}
	finder.FollowSeekHeads();
	return finder.Hidden();
}

// The Void's own size takes one byte more than the data's did, its ID one less. A size of
// 8 bytes, which cannot grow, becomes an empty Void and a Void of 7.
ByteReplacement VoidInPlaceOf(int64 offset, int sizeLength, int64 size)
{
	ByteReplacement replacement;
	replacement.offset = offset;
	replacement.size = static_cast<size_t>(2 + sizeLength);
	uint8* out = replacement.bytes.data();
	out[0] = kVoid;
	if (sizeLength < 8) {
		PutSize(out + 1, static_cast<uint64>(size), sizeLength + 1);
	} else {
		out[1] = 0x80;  // size 0
		out[2] = kVoid;
		PutSize(out + 3, static_cast<uint64>(size), 7);
	}
	return replacement;
}

void ShowReplacements(const std::vector<ByteReplacement>& replacements, int64 offset,
	uint8* buffer, size_t count)
{
	const int64 end = offset + static_cast<int64>(count);
	for (const ByteReplacement& replacement : replacements) {
		const int64 replacementEnd = replacement.offset + static_cast<int64>(replacement.size);
		if (replacement.offset >= end)
			break;
		if (replacementEnd <= offset)
			continue;
		const int64 from = std::max(offset, replacement.offset);
		const int64 to = std::min(end, replacementEnd);
		std::memcpy(buffer + (from - offset), replacement.bytes.data() + (from - replacement.offset),
			static_cast<size_t>(to - from));
	}
}
