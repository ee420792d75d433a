// How the reader obtained a track's length, duration or rate: the data output says it
// beside each value. Plain data: any thread.
#pragma once

#include "kit/SupportDefs.h"

enum class Exactness : uint8 {
	Unknown,    // the file does not tell: the report prints 0
	Exact,      // from a header, index or table that states it
	Counted,    // packets counted within the counting budget
	Estimated,  // from a duration, a size or a bit rate
};

// The largest value the wire accepts.
constexpr Exactness kLastExactness = Exactness::Estimated;

struct TrackExactness {
	Exactness length = Exactness::Unknown;    // CountFrames
	Exactness duration = Exactness::Unknown;  // Duration
	Exactness rate = Exactness::Unknown;      // the frame or field rate of both formats
};

// "exact", "counted", "estimated" or "unknown".
const char* ExactnessName(Exactness exactness);
