// Opens one file for FFmpeg so that FFmpeg reads that file and nothing else: no other
// file, no device, no network. Probing is bounded in bytes, in media time and in wall time.
// Made and used by one thread at a time.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/SupportDefs.h"
#include "media/UniqueFd.h"
#include "ffmpeg/FFmpegOwners.h"
#include "ffmpeg/MatroskaAttachments.h"

// Where the file's bytes lie: its size, the end of the header FFmpeg read, and its first
// bytes (for headers that tell more than FFmpeg keeps).
struct FileExtent {
	int64 size = 0;
	int64 headerEnd = 0;
	std::string head;

	static constexpr size_t kHeadBytes = 128;
};

// Whether a stream is one of the file's tracks: cover art, attached files (fonts) and the
// container's bookkeeping (DVD navigation packets, Ogg Skeleton) are not, and nothing of
// them is read but what probing reads.
bool IsTrack(const AVStream& stream);

class MediaInput {
public:
	// The probed file, or null with `*status` telling why not. `fd` is a regular file of
	// `size` bytes opened for reading (FileOpening.h); `name` is its leaf name, whose
	// extension hints at the format.
	static std::unique_ptr<MediaInput> Open(UniqueFd fd, int64 size, const std::string& name,
		status_t* status);

	~MediaInput();
	MediaInput(const MediaInput&) = delete;
	MediaInput& operator=(const MediaInput&) = delete;

	AVFormatContext* Format() const { return fFormat.get(); }

	// The file's size, and where its demuxer stood once it had read the header: for
	// formats of a header then data (WAV, AIFF, ...), where the data begins.
	int64 Size() const { return fSize; }
	int64 HeaderEnd() const { return fHeaderEnd; }

	// Whether a read of the file failed, or the deadline cut one short: what was read since
	// would pass for the whole file.
	bool ReadFailed() const { return fCutShort || fReadError != 0; }

	FileExtent Extent() const;

	// Whether the file's first bytes are `magic`, read from the opened file itself (FFmpeg's
	// position in it is left as it is).
	bool StartsWith(std::string_view magic) const;

	// Reads up to `size` bytes at `offset` of the opened file, leaving FFmpeg's position as
	// it is: the count read, or -1.
	ssize_t ReadAt(int64 offset, void* out, size_t size) const;

	// How long opening and probing may take before the file is given up.
	static constexpr std::chrono::seconds kProbeDeadline{5};
	static constexpr int64 kProbeSize = 5'000'000;          // bytes
	static constexpr int64 kAnalyzeDuration = 5'000'000;    // microseconds of media

private:
	MediaInput() = default;

	status_t OpenFormat(const std::string& name);
	// For a file of still pictures: whether their headers told every picture's size and
	// pixel format.
	bool ReadPictureHeaders();
	// True once the deadline has passed; from then on every read and wait is cut short.
	bool Expired();

	static int Read(void* opaque, uint8_t* buffer, int size);
	static int64_t Seek(void* opaque, int64_t offset, int whence);
	static int Interrupted(void* opaque);
	static int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

	UniqueFd fFd;
	int64 fSize = 0;
	int64 fHeaderEnd = 0;
	std::chrono::steady_clock::time_point fDeadline;
	bool fCutShort = false;  // some read or wait was given up for the deadline
	int fReadError = 0;      // errno of the first read of the file that failed
	// Bytes FFmpeg is shown in place of the file's: Matroska's attached files hidden.
	std::vector<ByteReplacement> fReplacements;
	IOContextPtr fIO;          // after fFd: released before the descriptor is closed
	FormatContextPtr fFormat;  // after fIO: closed before its I/O context is freed
};
