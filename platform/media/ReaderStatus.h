// The statuses a reader gives for its own refusals and failures: errno values chosen for
// the text strerror() prints. Shared by the caller's side and the FFmpeg reader.
#pragma once

#include "kit/SupportDefs.h"

constexpr status_t kStatusNotRegularFile = ENOTSUP;  // "Operation not supported"
constexpr status_t kStatusEmptyFile = ENODATA;       // "No data available"
constexpr status_t kStatusNoStreams = ENODATA;
constexpr status_t kStatusUnknownFormat = EMEDIUMTYPE;  // "Wrong medium type"
constexpr status_t kStatusRefusedFormat = EPERM;        // "Operation not permitted"
constexpr status_t kStatusTimedOut = ETIME;             // "Timer expired"
constexpr status_t kStatusNoDecoder = ENOTSUP;
constexpr status_t kStatusNoCodec = ENODATA;

// The parsing helper failed: it crashed, was killed, broke its sandbox or could not start.
constexpr status_t kStatusParserFailed = EIO;
// Its answer was short or malformed.
constexpr status_t kStatusBadAnswer = EBADMSG;
// The report was cut short because its window closed or the program quit.
constexpr status_t kStatusCancelled = ECANCELED;
// The helper cannot start or does not say it is ready: the installation is broken, not the
// file ("Package not installed").
constexpr status_t kStatusNotInstalled = ENOPKG;
// No helper was started: those of earlier files are still stuck in the system, where even a
// kill cannot end them ("Device or resource busy").
constexpr status_t kStatusStuck = EBUSY;

// Failures that are none of the file's: where the reader gives its reason with one of them,
// the report shows that reason instead of "Not a valid media file". (A helper's answer may
// carry any status, never a reason.)
constexpr bool IsNotTheFilesFault(status_t status)
{
	return status == kStatusNotInstalled || status == kStatusStuck;
}
// The largest status a reader may give: every errno fits below it.
constexpr status_t kLargestStatus = 4095;
