#include "ffmpeg/MediaInput.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "media/LookupTable.h"
#include "ffmpeg/ErrorMapping.h"
#include "ffmpeg/FormatMapping.h"
#include "ffmpeg/MatroskaAttachments.h"
#include "ffmpeg/PictureHeader.h"
#include "ffmpeg/TextSideFile.h"

namespace {

constexpr int kIOBufferSize = 64 * 1024;

// Demuxers that read other files or the network by design: playlists, lists, manifests,
// references, image sequences found by pattern, scripts. Nested opens are refused anyway;
// refusing these up front makes such a file plainly "not a media file".
constexpr const char* kReferencingDemuxers[] = {
	"hls", "dash", "concat", "imf", "webm_dash_manifest", "vobsub", "image2",
	"sdp", "rtp", "rtsp", "sap", "lavfi", "avisynth", "vapoursynth",
};

// Demuxers for text that is not media: FFmpeg's metadata files, LRC lyrics (which also
// claims PLS playlists), and any text shown as a "tele-typewriter" video.
constexpr const char* kTextDemuxers[] = {"ffmetadata", "lrc", "tty"};

// B_OK for a demuxer we let read the file.
status_t CheckDemuxer(const AVInputFormat& demuxer)
{
	// A demuxer that opens its own input would not read the descriptor we hand it.
	if ((demuxer.flags & AVFMT_NOFILE) || IsListed(kReferencingDemuxers, demuxer.name))
		return kStatusRefusedFormat;
	if (IsListed(kTextDemuxers, demuxer.name))
		return kStatusUnknownFormat;
	return B_OK;
}

// B_OK unless the file is a playlist, cue sheet, lyrics or metadata file (TextSideFile.h),
// whichever demuxer took it. `io` holds the bytes probing read, from the file's start.
status_t CheckNotTextSideFile(const AVIOContext& io)
{
	if (io.buffer == nullptr || io.buf_ptr != io.buffer || io.pos != io.buf_end - io.buffer)
		return B_OK;  // not at the start: nothing to look at without reading
	const std::string_view head(reinterpret_cast<const char*>(io.buffer),
		static_cast<size_t>(io.buf_end - io.buffer));
	switch (RecognizeTextSideFile(head)) {
	case TextSideFile::kList:
		return kStatusRefusedFormat;
	case TextSideFile::kSideText:
		return kStatusUnknownFormat;
	case TextSideFile::kNone:
		break;
	}
	return B_OK;
}

// FFmpeg sees only "media.<extension>": enough for extension hints while probing, and no
// path from which a demuxer could derive other files to look at.
std::string ProbeName(const std::string& path)
{
	const auto slash = path.find_last_of('/');
	const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
	const auto dot = leaf.find_last_of('.');
	if (dot == std::string::npos)
		return "media";
	const std::string extension = leaf.substr(dot + 1);
	if (extension.empty() || extension.size() > 10)
		return "media";
	for (const unsigned char c : extension) {
		if (!std::isalnum(c))
			return "media";
	}
	return "media." + extension;
}

// Cover art and attached files are not tracks and nothing reads their packets. Probing
// decodes a video stream whose picture size it does not know yet, so a cover picture
// would be decoded whole (a huge one costs gigabytes); typed as an attachment for the
// length of probing, it is left as it is stored.
void SetAsideAttachments(AVFormatContext& format)
{
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		AVStream& stream = *format.streams[i];
		const bool picture = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
		if (!picture && stream.codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT)
			continue;
		stream.discard = AVDISCARD_ALL;
		if (picture)
			stream.codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
	}
}

// FFmpeg's Ogg demuxer makes its Skeleton stream, and only that, a data stream of no codec:
// tagged for what it is, it is no track (IsBookkeepingStream), and nothing reads it.
void TagOggSkeleton(AVFormatContext& format)
{
	if (std::strcmp(format.iformat->name, "ogg") != 0)
		return;
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		AVStream& stream = *format.streams[i];
		AVCodecParameters& codec = *stream.codecpar;
		if (codec.codec_type == AVMEDIA_TYPE_DATA && codec.codec_id == AV_CODEC_ID_NONE) {
			codec.codec_tag = kOggSkeletonTag;
			stream.discard = AVDISCARD_ALL;
		}
	}
}

void RestoreAttachedPictures(AVFormatContext& format)
{
	for (unsigned i = 0; i < format.nb_streams; ++i) {
		AVStream& stream = *format.streams[i];
		if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC)
			stream.codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
	}
}

}  // namespace

bool IsTrack(const AVStream& stream)
{
	return !(stream.disposition & AV_DISPOSITION_ATTACHED_PIC)
		&& stream.codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT
		&& !IsBookkeepingStream(*stream.codecpar);
}

std::unique_ptr<MediaInput> MediaInput::Open(UniqueFd fd, int64 size, const std::string& name,
	status_t* status)
{
	std::unique_ptr<MediaInput> input(new MediaInput);
	input->fDeadline = std::chrono::steady_clock::now() + kProbeDeadline;
	input->fFd = std::move(fd);
	input->fSize = size;
	*status = input->fFd.IsValid() && size > 0 ? input->OpenFormat(name) : B_BAD_VALUE;
	if (*status != B_OK)
		input.reset();
	return input;
}

MediaInput::~MediaInput()
{
	fFormat.reset();
	fIO.reset();
}

status_t MediaInput::OpenFormat(const std::string& fileName)
{
	AVBufferPtr buffer(static_cast<unsigned char*>(av_malloc(kIOBufferSize)));
	if (!buffer)
		return B_NO_MEMORY;
	fIO.reset(avio_alloc_context(buffer.get(), kIOBufferSize, 0, this, &Read, nullptr, &Seek));
	if (!fIO)
		return B_NO_MEMORY;
	buffer.release();  // the I/O context owns it now

	FormatContextPtr format(avformat_alloc_context());
	if (!format)
		return B_NO_MEMORY;
	format->pb = fIO.get();
	format->flags |= AVFMT_FLAG_CUSTOM_IO;
	format->io_open = &RefuseNestedOpen;
	format->interrupt_callback = {&Interrupted, this};

	// Before FFmpeg reads a byte: probing keeps what it read for the demuxer.
	fReplacements = HideAttachedFiles(fFd.Get(), fSize);

	const std::string name = ProbeName(fileName);
	const AVInputFormat* demuxer = nullptr;
	const int score = av_probe_input_buffer2(fIO.get(), &demuxer, name.c_str(), format.get(), 0,
		static_cast<unsigned>(kProbeSize));
	// A file that could not be read is not judged by the part that could.
	if (fReadError != 0)
		return StatusFromAVError(AVERROR(fReadError));
	// Whether or not a demuxer took it. Only a probe that ended well or found no demuxer
	// leaves what it read in the I/O context.
	if (score >= 0 || score == AVERROR_INVALIDDATA) {
		if (const status_t status = CheckNotTextSideFile(*fIO); status != B_OK)
			return status;
	}
	if (score == AVERROR_INVALIDDATA || (score >= 0 && demuxer == nullptr))
		return kStatusUnknownFormat;  // no demuxer recognises it
	if (score < 0)
		return fCutShort ? kStatusTimedOut : StatusFromParseError(score);
	if (const status_t status = CheckDemuxer(*demuxer); status != B_OK)
		return status;

	OwnedDictionary options;
	// No protocol at all: a nested context that ignores io_open still cannot open a thing.
	av_dict_set(&options.dictionary, "protocol_whitelist", "", 0);
	av_dict_set(&options.dictionary, "enable_drefs", "0", 0);
	av_dict_set_int(&options.dictionary, "probesize", kProbeSize, 0);
	av_dict_set_int(&options.dictionary, "analyzeduration", kAnalyzeDuration, 0);

	// avformat_open_input frees the context itself when it fails.
	AVFormatContext* raw = format.release();
	const int opened = avformat_open_input(&raw, name.c_str(), demuxer, &options.dictionary);
	if (opened < 0) {
		if (fCutShort)
			return kStatusTimedOut;
		if (fReadError != 0)
			return StatusFromAVError(AVERROR(fReadError));
		// A demuxer chosen on a weak guess that then fails was the wrong guess: the file is
		// not one FFmpeg recognises, whatever that demuxer's own complaint was.
		return score <= AVPROBE_SCORE_RETRY ? kStatusUnknownFormat : StatusFromParseError(opened);
	}
	fFormat.reset(raw);
	fHeaderEnd = avio_tell(fIO.get());

	TagOggSkeleton(*fFormat);
	// Once their headers have told every picture's size and pixel format, probing has
	// nothing left to find in a file of still pictures, and is let read none of it: its
	// demuxer would hold a whole picture in memory, and probing would decode it
	// (PictureHeader.h). Probing that reads nothing estimates no timing either; what it
	// would find for pictures is no duration, to be worked out from a bit rate they lack.
	const bool picturesKnown = ReadsStillPictures(*demuxer) && ReadPictureHeaders();
	if (picturesKnown)
		fFormat->probesize = 0;
	// Probing that ran out of time leaves half-known streams: better no report than a wrong one.
	SetAsideAttachments(*fFormat);
	const int found = avformat_find_stream_info(fFormat.get(), nullptr);
	RestoreAttachedPictures(*fFormat);
	if (picturesKnown) {
		fFormat->probesize = kProbeSize;
		fFormat->duration_estimation_method = AVFMT_DURATION_FROM_BITRATE;
	}
	if (fCutShort || found == AVERROR_EXIT)
		return kStatusTimedOut;
	// FFmpeg takes a failed read for the end of the file: what it found up to there would
	// pass for the whole file.
	if (fReadError != 0)
		return StatusFromAVError(AVERROR(fReadError));
	bool anyTrack = false;
	for (unsigned i = 0; i < fFormat->nb_streams; ++i)
		anyTrack = anyTrack || IsTrack(*fFormat->streams[i]);
	if (found < 0 && !anyTrack)
		return StatusFromParseError(found);
	if (!anyTrack)
		return kStatusNoStreams;
	return B_OK;
}

bool MediaInput::ReadPictureHeaders()
{
	bool known = fFormat->nb_streams > 0;
	for (unsigned i = 0; i < fFormat->nb_streams; ++i)
		known = ReadPictureHeader(fFd.Get(), fSize, fFormat->streams[i]->codecpar) && known;
	return known;
}

FileExtent MediaInput::Extent() const
{
	FileExtent extent{fSize, fHeaderEnd, std::string(FileExtent::kHeadBytes, '\0')};
	const ssize_t count = pread(fFd.Get(), extent.head.data(), extent.head.size(), 0);
	extent.head.resize(count > 0 ? static_cast<size_t>(count) : 0);
	return extent;
}

bool MediaInput::StartsWith(std::string_view magic) const
{
	char head[16] = {};
	if (magic.size() > sizeof(head))
		return false;
	const ssize_t count = pread(fFd.Get(), head, magic.size(), 0);
	return count == static_cast<ssize_t>(magic.size()) && magic == std::string_view(head, magic.size());
}

ssize_t MediaInput::ReadAt(int64 offset, void* out, size_t size) const
{
	ssize_t count = 0;
	do {
		count = pread(fFd.Get(), out, size, static_cast<off_t>(offset));
	} while (count < 0 && errno == EINTR);
	return count;
}

bool MediaInput::Expired()
{
	if (std::chrono::steady_clock::now() > fDeadline)
		fCutShort = true;
	return fCutShort;
}

int MediaInput::Read(void* opaque, uint8_t* buffer, int size)
{
	auto* input = static_cast<MediaInput*>(opaque);
	if (input->Expired())
		return AVERROR_EXIT;
	// Where FFmpeg is shown other bytes than the file's, where this read starts.
	const off_t at = input->fReplacements.empty() ? 0 : lseek(input->fFd.Get(), 0, SEEK_CUR);
	for (;;) {
		const ssize_t count = read(input->fFd.Get(), buffer, static_cast<size_t>(size));
		if (count > 0) {
			if (at >= 0)
				ShowReplacements(input->fReplacements, at, buffer, static_cast<size_t>(count));
			return static_cast<int>(count);
		}
		if (count == 0)
			return AVERROR_EOF;
		if (errno != EINTR) {
			if (input->fReadError == 0)
				input->fReadError = errno;
			return AVERROR(errno);
		}
	}
}

int64_t MediaInput::Seek(void* opaque, int64_t offset, int whence)
{
	auto* input = static_cast<MediaInput*>(opaque);
	whence &= ~AVSEEK_FORCE;
	if (whence == AVSEEK_SIZE)
		return input->fSize;
	const off_t position = lseek(input->fFd.Get(), static_cast<off_t>(offset), whence);
	return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

int MediaInput::Interrupted(void* opaque)
{
	return static_cast<MediaInput*>(opaque)->Expired() ? 1 : 0;
}

int MediaInput::RefuseNestedOpen(AVFormatContext*, AVIOContext** io, const char*, int, AVDictionary**)
{
	*io = nullptr;
	// A code of FFmpeg's own, which no parser returns for its own reasons.
	return AVERROR_PROTOCOL_NOT_FOUND;
}
