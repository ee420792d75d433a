// Compiled only by the layers test, which expects it not to compile: this target links
// every library the programs link, none of the helper's, so the reader's header is either
// not found or refuses to be included.
#include "ffmpeg/FFmpegReader.h"
