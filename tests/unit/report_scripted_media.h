// A media reader that plays back recorded answers (MediaRecords, replayed as the isolated
// reader replays the helper's), for failure paths that no real file produces: a null
// track, a failing release. It logs what the report asked of it.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/Entry.h"
#include "media/MediaReader.h"
#include "media/MediaRecords.h"

// A track that is there and answers every query; its records are otherwise empty.
inline TrackRecords AnsweringTrack()
{
	TrackRecords track;
	track.present = true;
	track.init = track.encodedStatus = track.decodedStatus = track.codecStatus = B_OK;
	return track;
}

// A file that opens and answers every query, with no tracks.
inline MediaRecords AnsweringFile()
{
	MediaRecords file;
	file.init = file.fileFormatStatus = file.releaseStatus = B_OK;
	return file;
}

// Gives `file` these tracks, and as many in its count.
inline void SetTracks(MediaRecords& file, std::vector<TrackRecords> tracks)
{
	file.trackCount = static_cast<int32>(tracks.size());
	file.tracks = std::move(tracks);
}

struct ScriptLog {
	std::vector<std::string> opened;           // paths, one per BMediaFile
	std::vector<media_format> decodeRequests;  // what DecodedFormat was handed
	int releases = 0;
	int readersAlive = 0;
};

// A replayed track that logs each request for its decoded format. It keeps the replayed
// file, which holds its records, for as long as it lives.
class ScriptedTrack : public TrackReader {
public:
	ScriptedTrack(std::shared_ptr<MediaReader> file, std::unique_ptr<TrackReader> replayed,
		std::shared_ptr<ScriptLog> log)
		: fFile(std::move(file)), fReplayed(std::move(replayed)), fLog(std::move(log))
	{
	}

	// A track of its own, outside any file.
	static std::unique_ptr<TrackReader> Of(TrackRecords records, std::shared_ptr<ScriptLog> log)
	{
		records.present = true;
		MediaRecords file = AnsweringFile();
		SetTracks(file, {std::move(records)});
		std::shared_ptr<MediaReader> replayed = ReplayRecords(std::move(file));
		auto track = replayed->OpenTrack(0);
		return std::make_unique<ScriptedTrack>(std::move(replayed), std::move(track), std::move(log));
	}

	status_t InitCheck() const override { return fReplayed->InitCheck(); }
	int64 CountFrames() const override { return fReplayed->CountFrames(); }
	bigtime_t Duration() const override { return fReplayed->Duration(); }
	TrackExactness ValueExactness() const override { return fReplayed->ValueExactness(); }
	status_t EncodedFormat(media_format* format) const override
	{
		return fReplayed->EncodedFormat(format);
	}
	status_t DecodedFormat(media_format* format) override
	{
		fLog->decodeRequests.push_back(*format);
		return fReplayed->DecodedFormat(format);
	}
	status_t GetCodecInfo(media_codec_info* info) const override
	{
		return fReplayed->GetCodecInfo(info);
	}

private:
	std::shared_ptr<MediaReader> fFile;
	std::unique_ptr<TrackReader> fReplayed;
	std::shared_ptr<ScriptLog> fLog;
};

// A replayed file that logs its life and its releases.
class ScriptedFile : public MediaReader {
public:
	ScriptedFile(MediaRecords records, std::shared_ptr<ScriptLog> log)
		: fReplayed(ReplayRecords(std::move(records))), fLog(std::move(log))
	{
		++fLog->readersAlive;
	}
	~ScriptedFile() override { --fLog->readersAlive; }

	status_t InitCheck() const override { return fReplayed->InitCheck(); }
	const char* Copyright() const override { return fReplayed->Copyright(); }
	int32 CountTracks() const override { return fReplayed->CountTracks(); }
	status_t GetFileFormatInfo(media_file_format* info) const override
	{
		return fReplayed->GetFileFormatInfo(info);
	}
	std::unique_ptr<TrackReader> OpenTrack(int32 index) override
	{
		auto track = fReplayed->OpenTrack(index);
		if (!track)
			return nullptr;
		return std::make_unique<ScriptedTrack>(fReplayed, std::move(track), fLog);
	}
	status_t ReleaseAllTracks() override
	{
		++fLog->releases;
		return fReplayed->ReleaseAllTracks();
	}

private:
	std::shared_ptr<MediaReader> fReplayed;
	std::shared_ptr<ScriptLog> fLog;
};

// Installs `records` as the answers of every file opened from now on; the destructor puts
// the real reader back.
class ScriptedMedia {
public:
	explicit ScriptedMedia(MediaRecords records) : fLog(std::make_shared<ScriptLog>())
	{
		SetMediaReaderFactory([records = std::move(records), log = fLog](const entry_ref& ref) {
			log->opened.push_back(ref.path);
			return std::make_unique<ScriptedFile>(records, log);
		});
	}
	~ScriptedMedia() { SetMediaReaderFactory({}); }
	ScriptedMedia(const ScriptedMedia&) = delete;
	ScriptedMedia& operator=(const ScriptedMedia&) = delete;

	const ScriptLog& Log() const { return *fLog; }

private:
	std::shared_ptr<ScriptLog> fLog;
};
