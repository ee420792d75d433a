// Matroska's attached files (fonts, covers, anything at all) are not tracks, and nothing in
// a report comes from them; FFmpeg's demuxer reads every one whole with the header and
// copies it once more, so that a well-formed file with a large attachment would need more
// memory than the parsing helper may have. FFmpeg is shown each attached file's data
// element as a Void element of the same size, which the demuxer passes over unread.
// Called before FFmpeg reads a byte: probing keeps what it read for the demuxer.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "kit/SupportDefs.h"

// A few bytes that FFmpeg is shown in place of those the file holds at `offset`.
struct ByteReplacement {
	int64 offset = 0;
	std::array<uint8, 10> bytes{};
	size_t size = 0;
};

// For a Matroska or WebM file `fd` of `size` bytes, the replacements that turn the data of
// its attached files into Void elements, in the order of their offsets; none for any other
// file. The attached files are found where the demuxer looks for them: among the
// segment's elements before its first cluster, and where its seek heads point.
std::vector<ByteReplacement> HideAttachedFiles(int fd, int64 size);

// The bytes that make the data element at `offset` (of a 2-byte ID, a size of
// `sizeLength` bytes and `size` bytes of data, under 512 TB) a Void element of the same
// length.
ByteReplacement VoidInPlaceOf(int64 offset, int sizeLength, int64 size);

// Shows `replacements` in `buffer`, which holds `count` bytes read from `offset` on.
void ShowReplacements(const std::vector<ByteReplacement>& replacements, int64 offset,
	uint8* buffer, size_t count);
