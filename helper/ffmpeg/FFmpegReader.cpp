// The media reader over FFmpeg: one opened file (see MediaInput.h for what may be read) and
// the tracks described from what probing found and what one bounded pass over the packets
// counted (PacketScan.h: it decodes at most the first frame of a video track).
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/Entry.h"
#include "media/FileOpening.h"
#include "ffmpeg/Containers.h"
#include "ffmpeg/FFmpegOwners.h"
#include "ffmpeg/FFmpegReader.h"
#include "ffmpeg/FileFormatInfo.h"
#include "ffmpeg/FormatMapping.h"
#include "ffmpeg/PacketScan.h"
#include "media/MediaReader.h"
#include "ffmpeg/MediaInput.h"
#include "ffmpeg/TrackFormat.h"
#include "ffmpeg/StatedHeaders.h"
#include "ffmpeg/TrackLength.h"
#include "ffmpeg/WavPackChannels.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The report is the only place problems are told; FFmpeg's own log would go to a
// terminal nobody watches, or clutter the tools' output.
void SilenceFFmpegLog()
{
	static std::once_flag once;
	std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// FFmpeg's WAV demuxer reads a RIFX file's header in big-endian order but names its
// samples little-endian.
void NameRifxSamplesBigEndian(const MediaInput& input)
{
	AVFormatContext& format = *input.Format();
	if (!ContainerFor(format.iformat->name).rifxIsBigEndian || !input.StartsWith("RIFX"))
		return;
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		AVCodecParameters& codec = *format.streams[i]->codecpar;
		codec.codec_id = BigEndianPcmFor(codec.codec_id);
	}
}

std::optional<std::string> CopyrightOf(const AVFormatContext& format)
{
	if (const AVDictionaryEntry* entry = av_dict_get(format.metadata, "copyright", nullptr, 0))
		return std::string(entry->value);
	if (format.nb_streams > 0) {
		if (const AVDictionaryEntry* entry
			= av_dict_get(format.streams[0]->metadata, "copyright", nullptr, 0))
			return std::string(entry->value);
	}
	return std::nullopt;
}

class FFmpegTrack : public TrackReader {
public:
	FFmpegTrack(AVFormatContext& format, AVStream& stream, const FileExtent& extent,
		const std::optional<CountedLength>& counted, bool fieldCoded)
		: fFormat(format), fStream(stream), fLength(MeasureTrack(format, stream, extent, counted, fieldCoded))
	{
	}

	status_t InitCheck() const override { return B_OK; }
	int64 CountFrames() const override { return fLength.frames; }
	bigtime_t Duration() const override { return fLength.duration; }
	TrackExactness ValueExactness() const override { return fLength.exactness; }

	status_t EncodedFormat(media_format* format) const override
	{
		*format = EncodedFormatOf(fFormat, fStream, DecoderOutput());
		return B_OK;
	}

	// The request is not negotiated: the decoder's own output is the answer.
	status_t DecodedFormat(media_format* format) override
	{
		return DecodedFormatOf(fFormat, fStream, DecoderOutput(), format);
	}

	status_t GetCodecInfo(media_codec_info* info) const override { return CodecInfoOf(fStream, info); }

private:
	// The sample or pixel format the decoder delivers. Probing ran the decoder already and
	// usually left the answer in the stream; only where it did not is a decoder opened,
	// once per track, and asked without decoding anything.
	int DecoderOutput() const
	{
		if (!fDecoderFormat)
			fDecoderFormat = AskDecoder();
		return *fDecoderFormat;
	}

	int AskDecoder() const
	{
		const AVCodecParameters& parameters = *fStream.codecpar;
		if (parameters.format >= 0)
			return parameters.format;
		const bool audio = parameters.codec_type == AVMEDIA_TYPE_AUDIO;
		if (!audio && parameters.codec_type != AVMEDIA_TYPE_VIDEO)
			return -1;
		const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
		if (decoder == nullptr)
			return -1;
		CodecContextPtr codec(avcodec_alloc_context3(decoder));
		if (!codec || avcodec_parameters_to_context(codec.get(), &parameters) < 0)
			return -1;
		codec->thread_count = 1;
		if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
			return -1;
		return audio ? static_cast<int>(codec->sample_fmt) : static_cast<int>(codec->pix_fmt);
	}

	AVFormatContext& fFormat;
	AVStream& fStream;
	TrackLength fLength;
	mutable std::optional<int> fDecoderFormat;
};

class FFmpegReader : public MediaReader {
public:
	explicit FFmpegReader(status_t openStatus) : fStatus(openStatus) {}

	FFmpegReader(UniqueFd fd, int64 size, const std::string& name)
	{
		SilenceFFmpegLog();
		fInput = MediaInput::Open(std::move(fd), size, name, &fStatus);
		if (fStatus != B_OK)
			return;
		NameRifxSamplesBigEndian(*fInput);
		TakeWavPackChannels(*fInput);
		TakeStatedHeaders(*fInput->Format());
		AVFormatContext& format = *fInput->Format();
		for (unsigned i = 0; i < format.nb_streams; ++i) {
			if (IsTrack(*format.streams[i]))
				fTracks.push_back(format.streams[i]);
		}
		fCopyright = CopyrightOf(format);
		fFileFormat = FileFormatOf(format, name);
		fScan = ScanPackets(*fInput);
	}

	status_t InitCheck() const override { return fStatus; }

	const char* Copyright() const override { return fCopyright ? fCopyright->c_str() : nullptr; }

	int32 CountTracks() const override
	{
		return static_cast<int32>(fTracks.size());
	}

	status_t GetFileFormatInfo(media_file_format* info) const override
	{
		if (fStatus != B_OK)
			return fStatus;
		*info = fFileFormat;
		return B_OK;
	}

	std::unique_ptr<TrackReader> OpenTrack(int32 index) override
	{
		if (fStatus != B_OK || index < 0 || index >= CountTracks())
			return nullptr;
		AVStream& stream = *fTracks[static_cast<size_t>(index)];
		return std::make_unique<FFmpegTrack>(*fInput->Format(), stream,
			fInput->Extent(),
			fScan.lengths[static_cast<size_t>(stream.index)], fScan.fieldCoded[static_cast<size_t>(stream.index)]);
	}

	status_t ReleaseAllTracks() override { return B_OK; }

private:
	status_t fStatus = B_NO_INIT;
	std::unique_ptr<MediaInput> fInput;
	std::vector<AVStream*> fTracks;  // the file's streams that are tracks, in file order
	PacketScan fScan;
	std::optional<std::string> fCopyright;
	media_file_format fFileFormat{};
};

}  // namespace

std::unique_ptr<MediaReader> OpenFFmpegReader(UniqueFd fd, int64 size, const std::string& name)
{
	return std::make_unique<FFmpegReader>(std::move(fd), size, name);
}

std::unique_ptr<MediaReader> OpenFFmpegReader(const entry_ref& ref)
{
	OpenedFile file = OpenMediaFile(ref.path);
	if (file.status != B_OK)
		return std::make_unique<FFmpegReader>(file.status);
	return OpenFFmpegReader(std::move(file.fd), file.size, ref.name());
}
