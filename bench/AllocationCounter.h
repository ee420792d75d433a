// Counts the program's C++ heap allocations: report_bench replaces the global operator new
// (AllocationCounter.cpp) so a benchmark can tell how many allocations a piece of work made.
// FFmpeg allocates with av_malloc, which is not counted.
#pragma once

#include <cstdint>

// Allocations made so far by operator new and operator new[], on every thread.
uint64_t AllocationsSoFar();
