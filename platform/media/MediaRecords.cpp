/*
 * Turns a live reader into plain records and back into a reader. CollectRecords puts its questions
 * in a fixed order and stops early when the file's own InitCheck fails; ReplayRecords wraps the
 * result in a reader that answers from it. Replayed tracks refer to the records inside their
 * reader, so they must not outlive it.
 */
#include "media/MediaRecords.h"

#include <utility>

#include "kit/PrintableText.h"
#include "media/MediaReader.h"

namespace {

TrackRecords CollectTrack(TrackReader& track)
{
	// A track that fails InitCheck is still present; its other statuses keep their initial
	// B_NO_INIT, and its frames and duration stay 0.
	TrackRecords records;
	records.present = true;
	records.init = track.InitCheck();
	if (records.init != B_OK)
		return records;
	records.frames = track.CountFrames();
	records.duration = track.Duration();
	records.exactness = track.ValueExactness();
	// One record serves both asks, as in the report: the decoded format is asked for with
	// what the encoded one left in it.
	media_format format;
	records.encodedStatus = track.EncodedFormat(&format);
	if (records.encodedStatus == B_OK)
		records.encoded = format;
	records.decodedStatus = track.DecodedFormat(&format);
	if (records.decodedStatus == B_OK)
		records.decoded = format;
	// A failed call may have filled part of the record, so it is zeroed again and nothing
	// half-written travels on with the error status.
	records.codecStatus = track.GetCodecInfo(&records.codec);
	if (records.codecStatus != B_OK)
		records.codec = media_codec_info{};
	return records;
}

class ReplayedTrack : public TrackReader {
public:
	explicit ReplayedTrack(const TrackRecords& records) : fRecords(records) {}

	status_t InitCheck() const override { return fRecords.init; }
	int64 CountFrames() const override { return fRecords.frames; }
	bigtime_t Duration() const override { return fRecords.duration; }
	TrackExactness ValueExactness() const override { return fRecords.exactness; }

	status_t EncodedFormat(media_format* format) const override
	{
		// On failure the caller's record is left untouched and only the recorded status tells.
		if (fRecords.encodedStatus == B_OK)
			*format = fRecords.encoded;
		return fRecords.encodedStatus;
	}

	// The recorded answer was given to the report's own request, which this one repeats.
	status_t DecodedFormat(media_format* format) override
	{
		if (fRecords.decodedStatus == B_OK)
			*format = fRecords.decoded;
		return fRecords.decodedStatus;
	}

	status_t GetCodecInfo(media_codec_info* info) const override
	{
		if (fRecords.codecStatus == B_OK)
			*info = fRecords.codec;
		return fRecords.codecStatus;
	}

private:
	// A reference into the vector held by ReplayedReader, which does not change it after
	// construction. BMediaFile clears its tracks before resetting the reader, which keeps this
	// valid.
	const TrackRecords& fRecords;
};

class ReplayedReader : public MediaReader {
public:
	explicit ReplayedReader(MediaRecords records) : fRecords(std::move(records)) {}

	status_t InitCheck() const override { return fRecords.init; }
	const char* Copyright() const override
	{
		return fRecords.copyright ? fRecords.copyright->c_str() : nullptr;
	}
	int32 CountTracks() const override { return fRecords.trackCount; }

	status_t GetFileFormatInfo(media_file_format* info) const override
	{
		if (fRecords.fileFormatStatus == B_OK)
			*info = fRecords.fileFormat;
		return fRecords.fileFormatStatus;
	}

	std::unique_ptr<TrackReader> OpenTrack(int32 index) override
	{
		// The bound is the number of records rather than trackCount, so a count larger than the
		// vector still yields null. A record marked not present gives null too, as the original
		// reader did.
		if (index < 0 || static_cast<size_t>(index) >= fRecords.tracks.size()
			|| !fRecords.tracks[static_cast<size_t>(index)].present)
			return nullptr;
		return std::make_unique<ReplayedTrack>(fRecords.tracks[static_cast<size_t>(index)]);
	}

	status_t ReleaseAllTracks() override { return fRecords.releaseStatus; }

private:
	MediaRecords fRecords;
};

}  // namespace

MediaRecords CollectRecords(MediaReader& reader, size_t maxCopyright)
{
	MediaRecords records;
	records.init = reader.InitCheck();
	if (records.init != B_OK)
		return records;
	if (const char* copyright = reader.Copyright(); copyright != nullptr)
		records.copyright = std::string(copyright, Utf8Cut(copyright, maxCopyright));
	records.trackCount = reader.CountTracks();
	records.fileFormatStatus = reader.GetFileFormatInfo(&records.fileFormat);
	if (records.fileFormatStatus != B_OK)
		records.fileFormat = media_file_format{};
	{
		// Tracks are released before the reader is asked to release them all.
		std::vector<std::unique_ptr<TrackReader>> opened;
		// An index without a track still gets a record, so positions match: if index 1 of 3 cannot
		// be opened, tracks[1] has present false and the third track stays at tracks[2].
		for (int32 i = 0; i < records.trackCount; ++i) {
			auto track = reader.OpenTrack(i);
			records.tracks.push_back(track ? CollectTrack(*track) : TrackRecords{});
			// Each track stays open until the loop has finished, as when a caller holds all of a
			// file's tracks at once; null entries are harmless here.
			opened.push_back(std::move(track));
		}
	}
	records.releaseStatus = reader.ReleaseAllTracks();
	return records;
}

std::unique_ptr<MediaReader> ReplayRecords(MediaRecords records)
{
	return std::make_unique<ReplayedReader>(std::move(records));
}
