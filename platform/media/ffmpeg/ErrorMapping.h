// Turns FFmpeg's error codes into the kit's statuses: errno values chosen for the text
// strerror() prints, so a failure always reads as something a user understands.
#pragma once

#include "kit/SupportDefs.h"

// The status for a negative AVERROR code; B_OK for 0 or more.
status_t StatusFromAVError(int averror);

// Statuses the reader gives for its own refusals.
constexpr status_t kStatusNotRegularFile = ENOTSUP;  // "Operation not supported"
constexpr status_t kStatusEmptyFile = ENODATA;       // "No data available"
constexpr status_t kStatusNoStreams = ENODATA;
constexpr status_t kStatusUnknownFormat = EMEDIUMTYPE;  // "Wrong medium type"
constexpr status_t kStatusRefusedFormat = EPERM;        // "Operation not permitted"
constexpr status_t kStatusTimedOut = ETIME;             // "Timer expired"
constexpr status_t kStatusNoDecoder = ENOTSUP;
constexpr status_t kStatusNoCodec = ENODATA;
