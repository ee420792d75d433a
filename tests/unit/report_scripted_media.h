// A media reader that plays back a script: what each call returns, for failure paths that
// no real file produces. It records what the report asked of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Entry.h"
#include "media/MediaReader.h"

struct TrackScript {
	bool null = false;  // OpenTrack gives no track
	status_t init = B_OK;
	int64 frames = 0;
	bigtime_t duration = 0;
	status_t encodedStatus = B_OK;
	media_format encoded;
	status_t decodedStatus = B_OK;
	media_format decoded;
	status_t codecStatus = B_OK;
	media_codec_info codec{};
};

struct FileScript {
	status_t init = B_OK;
	std::optional<std::string> copyright;
	std::optional<int32> trackCount;  // the number of tracks when not set
	status_t fileFormatStatus = B_OK;
	media_file_format fileFormat{};
	std::vector<TrackScript> tracks;
	status_t releaseStatus = B_OK;
};

struct ScriptLog {
	std::vector<std::string> opened;       // paths, one per BMediaFile
	std::vector<media_format> decodeRequests;  // what DecodedFormat was handed
	int releases = 0;
	int readersAlive = 0;
};

class ScriptedTrack : public TrackReader {
public:
	ScriptedTrack(TrackScript script, std::shared_ptr<ScriptLog> log)
		: fScript(std::move(script)), fLog(std::move(log))
	{
	}
	status_t InitCheck() const override { return fScript.init; }
	int64 CountFrames() const override { return fScript.frames; }
	bigtime_t Duration() const override { return fScript.duration; }
	status_t EncodedFormat(media_format* format) const override
	{
		if (fScript.encodedStatus == B_OK)
			*format = fScript.encoded;
		return fScript.encodedStatus;
	}
	status_t DecodedFormat(media_format* format) override
	{
		fLog->decodeRequests.push_back(*format);
		if (fScript.decodedStatus == B_OK)
			*format = fScript.decoded;
		return fScript.decodedStatus;
	}
	status_t GetCodecInfo(media_codec_info* info) const override
	{
		if (fScript.codecStatus == B_OK)
			*info = fScript.codec;
		return fScript.codecStatus;
	}

private:
	TrackScript fScript;
	std::shared_ptr<ScriptLog> fLog;
};

class ScriptedFile : public MediaReader {
public:
	ScriptedFile(FileScript script, std::shared_ptr<ScriptLog> log)
		: fScript(std::move(script)), fLog(std::move(log))
	{
		++fLog->readersAlive;
	}
	~ScriptedFile() override { --fLog->readersAlive; }

	status_t InitCheck() const override { return fScript.init; }
	const char* Copyright() const override
	{
		return fScript.copyright ? fScript.copyright->c_str() : nullptr;
	}
	int32 CountTracks() const override
	{
		return fScript.trackCount.value_or(static_cast<int32>(fScript.tracks.size()));
	}
	status_t GetFileFormatInfo(media_file_format* info) const override
	{
		if (fScript.fileFormatStatus == B_OK)
			*info = fScript.fileFormat;
		return fScript.fileFormatStatus;
	}
	std::unique_ptr<TrackReader> OpenTrack(int32 index) override
	{
		if (index < 0 || static_cast<size_t>(index) >= fScript.tracks.size()
			|| fScript.tracks[static_cast<size_t>(index)].null)
			return nullptr;
		return std::make_unique<ScriptedTrack>(fScript.tracks[static_cast<size_t>(index)], fLog);
	}
	status_t ReleaseAllTracks() override
	{
		++fLog->releases;
		return fScript.releaseStatus;
	}

private:
	FileScript fScript;
	std::shared_ptr<ScriptLog> fLog;
};

// Installs `script` as the reader of every file opened from now on; the destructor puts
// the real reader back.
class ScriptedMedia {
public:
	explicit ScriptedMedia(FileScript script) : fLog(std::make_shared<ScriptLog>())
	{
		SetMediaReaderFactory([script = std::move(script), log = fLog](const entry_ref& ref) {
			log->opened.push_back(ref.path);
			return std::make_unique<ScriptedFile>(script, log);
		});
	}
	~ScriptedMedia() { SetMediaReaderFactory({}); }
	ScriptedMedia(const ScriptedMedia&) = delete;
	ScriptedMedia& operator=(const ScriptedMedia&) = delete;

	const ScriptLog& Log() const { return *fLog; }

private:
	std::shared_ptr<ScriptLog> fLog;
};
