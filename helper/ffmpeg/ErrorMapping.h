// Turns FFmpeg's error codes into the kit's statuses: errno values chosen for the text
// strerror() prints, so a failure always reads as something a user understands.
#pragma once

#include "kit/SupportDefs.h"
#include "media/ReaderStatus.h"

// The status for a negative AVERROR code; B_OK for 0 or more.
status_t StatusFromAVError(int averror);

// The status for a negative code that FFmpeg gave while it probed or parsed the file's
// bytes, once a failed read of the file (told by its own errno) is ruled out. Only some
// errno codes then mean what they say: an allocation refused, a feature FFmpeg lacks. Any
// other one can only come from values in the file that the parser refused: its parsers
// return EINVAL, a bare -1 (EPERM) or codes that arithmetic has mangled (a Y4M header of
// 65535x65535 gives EINVAL + 6, which reads "Device or resource busy"), so they read as
// "Bad message". FFmpeg's own codes mean what StatusFromAVError says.
status_t StatusFromParseError(int averror);
