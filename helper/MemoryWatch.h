// Whether the parsing helper was refused memory while it parsed a file. FFmpeg's demuxers
// sometimes take a failed allocation for a part of the file that is not there and go on,
// and what they report then is wrong: a parse that was refused any memory gives no report.
// The helper's own executable stands in front of the C library's allocator, which every
// call to it in the process reaches first, FFmpeg's (static or shared) and the C library's
// own alike. Once a parse was refused memory, reads fail with ENOMEM until it ends, so
// that FFmpeg gives up at once rather than scanning on past what it could not hold.
// Sanitizer builds leave the allocator to the sanitizer's runtime: nothing is noted there.
#pragma once

namespace memory_watch {

// From now on a refused allocation is noted, and ends the file's reads.
void BeginParse();

// Whether any allocation was refused since BeginParse(). Reads work again from now on.
bool EndParse();

}  // namespace memory_watch
