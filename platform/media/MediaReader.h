// The interface behind BMediaFile and BMediaTrack. The isolated reader is the real one: it
// hands the file to the parsing helper, which runs the FFmpeg reader under a sandbox
// (IsolatedReader.h). Tests may install a scripted one to reach failures no real file
// produces, and a slowed one to show that a long report delays only its own window.
// A reader is used by one thread at a time: the one that handles the drop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kit/SupportDefs.h"
#include "media/Exactness.h"
#include "media/MediaDefs.h"

struct entry_ref;

class TrackReader {
public:
	virtual ~TrackReader() = default;
	virtual status_t InitCheck() const = 0;
	virtual int64 CountFrames() const = 0;
	virtual bigtime_t Duration() const = 0;
	// How the length, the duration and the rate were obtained; unknown unless told.
	virtual TrackExactness ValueExactness() const { return {}; }
	virtual status_t EncodedFormat(media_format* format) const = 0;
	// `format` holds the request (the encoded format) on entry and the decoded one on success.
	virtual status_t DecodedFormat(media_format* format) = 0;
	virtual status_t GetCodecInfo(media_codec_info* info) const = 0;
};

class MediaReader {
public:
	virtual ~MediaReader() = default;
	virtual status_t InitCheck() const = 0;
	// Null when the file has no copyright. Owned by the reader.
	virtual const char* Copyright() const = 0;
	virtual int32 CountTracks() const = 0;
	virtual status_t GetFileFormatInfo(media_file_format* info) const = 0;
	// A new track reader for `index`, or null. The caller owns it.
	virtual std::unique_ptr<TrackReader> OpenTrack(int32 index) = 0;
	// Called once the caller has released every track it opened.
	virtual status_t ReleaseAllTracks() = 0;
	// When InitCheck fails for a reason its status cannot tell (the parser crashed or ran
	// out of time), that reason in a few words; empty otherwise.
	virtual std::string FailureReason() const { return {}; }
};

// Makes the reader for one file. The default one is the isolated reader.
using MediaReaderFactory = std::function<std::unique_ptr<MediaReader>(const entry_ref&)>;

// Replaces the factory used by every BMediaFile made from now on; an empty one restores
// the isolated reader. Call it before any window reports (tests and tools only).
void SetMediaReaderFactory(MediaReaderFactory factory);

// The isolated reader for `ref`, with the installed helper: what the default factory makes.
std::unique_ptr<MediaReader> OpenIsolatedReader(const entry_ref& ref);
