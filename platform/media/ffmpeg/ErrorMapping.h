// Turns FFmpeg's error codes into the kit's statuses: errno values chosen for the text
// strerror() prints, so a failure always reads as something a user understands.
#pragma once

#include "kit/SupportDefs.h"
#include "media/ReaderStatus.h"

// The status for a negative AVERROR code; B_OK for 0 or more.
status_t StatusFromAVError(int averror);
