// Every answer a reader gives for one file, gathered in the order a report asks for them,
// and a reader that gives those answers back. The parsing helper gathers them from the
// FFmpeg reader; the caller replays what the helper sent. Plain data: any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/SupportDefs.h"
#include "media/Exactness.h"
#include "media/MediaDefs.h"

class MediaReader;

struct TrackRecords {
	bool present = false;  // false: the reader had no track at this index ("NULL track")
	status_t init = B_NO_INIT;
	int64 frames = 0;
	bigtime_t duration = 0;
	TrackExactness exactness;
	status_t encodedStatus = B_NO_INIT;
	media_format encoded;
	status_t decodedStatus = B_NO_INIT;
	media_format decoded;
	status_t codecStatus = B_NO_INIT;
	media_codec_info codec{};
};

struct MediaRecords {
	status_t init = B_NO_INIT;
	std::optional<std::string> copyright;
	int32 trackCount = 0;
	status_t fileFormatStatus = B_NO_INIT;
	media_file_format fileFormat{};
	std::vector<TrackRecords> tracks;  // one per index below trackCount
	status_t releaseStatus = B_NO_INIT;
};

// Asks `reader` everything a report asks, in the report's order. A copyright longer than
// `maxCopyright` bytes is cut at a character boundary (a report line holds far less).
MediaRecords CollectRecords(MediaReader& reader, size_t maxCopyright);

// A reader whose every answer is the recorded one.
std::unique_ptr<MediaReader> ReplayRecords(MediaRecords records);
