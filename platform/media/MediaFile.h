// BMediaFile: one opened media file and its tracks. Made, used and deleted on one thread
// (the window thread handling a drop). Every text it hands out, whichever reader filled
// it, is in the escape form of kit/PrintableText.h: a file's text is shown, never obeyed.
// A writer with an escape grammar of its own (the JSON output) asks for well-formed text
// instead: UTF-8 throughout, every character as it is, to be escaped by that writer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/SupportDefs.h"
#include "media/MediaDefs.h"
#include "media/MediaTrack.h"

struct entry_ref;
class MediaReader;

class BMediaFile {
public:
	explicit BMediaFile(const entry_ref* ref, FileText text = FileText::Escaped);
	virtual ~BMediaFile();

	BMediaFile(const BMediaFile&) = delete;
	BMediaFile& operator=(const BMediaFile&) = delete;

	status_t InitCheck() const;
	// Why InitCheck failed, where its status cannot say (MediaReader::FailureReason).
	std::string FailureReason() const;
	const char* Copyright() const;
	int32 CountTracks() const;
	status_t GetFileFormatInfo(media_file_format* info) const;
	// Owned by the file until ReleaseAllTracks; null when the track cannot be had.
	BMediaTrack* TrackAt(long index);
	status_t ReleaseAllTracks();

private:
	std::unique_ptr<MediaReader> fReader;
	FileText fText;
	status_t fInitStatus;
	std::optional<std::string> fCopyright;
	std::vector<std::unique_ptr<BMediaTrack>> fTracks;
};
