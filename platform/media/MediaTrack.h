// BMediaTrack: one stream of a BMediaFile, owned by that file. Its codec's names come in
// the escape form of kit/PrintableText.h, whichever reader filled them, or well-formed
// when its file was asked for that (MediaFile.h).
#pragma once

#include <memory>

#include "kit/SupportDefs.h"
#include "media/Exactness.h"
#include "media/MediaDefs.h"

class TrackReader;

// How a file's texts are handed out: in the escape form, or well-formed UTF-8 for a writer
// that escapes them itself.
enum class FileText { Escaped, WellFormed };

class BMediaTrack {
public:
	explicit BMediaTrack(std::unique_ptr<TrackReader> reader, FileText text = FileText::Escaped);
	~BMediaTrack();

	BMediaTrack(const BMediaTrack&) = delete;
	BMediaTrack& operator=(const BMediaTrack&) = delete;

	status_t InitCheck() const;
	int64 CountFrames() const;
	bigtime_t Duration() const;
	// How CountFrames, Duration and the formats' frame or field rate were obtained.
	TrackExactness ValueExactness() const;
	status_t EncodedFormat(media_format* format) const;
	status_t DecodedFormat(media_format* format);
	status_t GetCodecInfo(media_codec_info* info) const;

private:
	std::unique_ptr<TrackReader> fReader;
	FileText fText;
};
