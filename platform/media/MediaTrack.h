// BMediaTrack: one stream of a BMediaFile, owned by that file. Its codec's names come in
// the escape form of kit/PrintableText.h, whichever reader filled them.
#pragma once

#include <memory>

#include "kit/SupportDefs.h"
#include "media/MediaDefs.h"

class TrackReader;

class BMediaTrack {
public:
	explicit BMediaTrack(std::unique_ptr<TrackReader> reader);
	~BMediaTrack();

	BMediaTrack(const BMediaTrack&) = delete;
	BMediaTrack& operator=(const BMediaTrack&) = delete;

	status_t InitCheck() const;
	int64 CountFrames() const;
	bigtime_t Duration() const;
	status_t EncodedFormat(media_format* format) const;
	status_t DecodedFormat(media_format* format);
	status_t GetCodecInfo(media_codec_info* info) const;

private:
	std::unique_ptr<TrackReader> fReader;
};
