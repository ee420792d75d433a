#include "ffmpeg/ErrorMapping.h"

#include <cstring>
#include <optional>

extern "C" {
#include <libavutil/error.h>
}

#include "media/LookupTable.h"

namespace {

// FFmpeg's own codes (FFERRTAG values) and what they mean for someone opening a file.
constexpr MappingRow<int, status_t> kFFmpegErrors[] = {
	{AVERROR_EOF, ENODATA},                 // the file ends before its header does
	{AVERROR_INVALIDDATA, EBADMSG},         // "Bad message": damaged or inconsistent data
	{AVERROR_EXIT, kStatusTimedOut},        // only our deadline interrupts a read
	{AVERROR_DEMUXER_NOT_FOUND, kStatusUnknownFormat},
	{AVERROR_DECODER_NOT_FOUND, kStatusNoDecoder},
	{AVERROR_STREAM_NOT_FOUND, ENODATA},
	{AVERROR_PROTOCOL_NOT_FOUND, kStatusRefusedFormat},  // a nested open was attempted
	{AVERROR_PATCHWELCOME, ENOTSUP},
	{AVERROR_EXPERIMENTAL, ENOTSUP},
	{AVERROR_OPTION_NOT_FOUND, EINVAL},
	{AVERROR_BUFFER_TOO_SMALL, ENOBUFS},
	{AVERROR_BUG, EIO},
	{AVERROR_BUG2, EIO},
	{AVERROR_EXTERNAL, EIO},
	{AVERROR_UNKNOWN, EIO},
	{AVERROR_INPUT_CHANGED, EIO},
	{AVERROR_OUTPUT_CHANGED, EIO},
};

constexpr int kLargestErrno = 4095;

// The errno codes of a parse that keep their meaning; every other one is "Bad message".
constexpr MappingRow<int, status_t> kParseErrnos[] = {
	{ENOMEM, ENOMEM},  // "Cannot allocate memory": an allocation was refused
	{ENOSYS, ENOTSUP},  // a part of the format FFmpeg does not implement
	{ENOTSUP, ENOTSUP},
};

// Everything else negative is AVERROR(errno); errno values without a text of their own
// would print "Unknown error", so they fall back to a generic one.
status_t StatusFromErrno(int error)
{
	if (error > 0 && strerrordesc_np(error) != nullptr)
		return error;
	return EIO;
}

// The status of FFmpeg's own codes and of codes nobody defined; nothing for an errno code.
std::optional<status_t> StatusFromFFmpegCode(int averror)
{
	if (averror >= 0)
		return B_OK;
	if (const auto status = FindMapping(kFFmpegErrors, averror))
		return *status;
	// errno values are small; anything further out is a code nobody defined.
	if (averror < -kLargestErrno)
		return EIO;
	return std::nullopt;
}

}  // namespace

status_t StatusFromAVError(int averror)
{
	if (const auto status = StatusFromFFmpegCode(averror))
		return *status;
	return StatusFromErrno(AVUNERROR(averror));
}

status_t StatusFromParseError(int averror)
{
	if (const auto status = StatusFromFFmpegCode(averror))
		return *status;
	if (const auto status = FindMapping(kParseErrnos, AVUNERROR(averror)))
		return *status;
	return EBADMSG;
}
