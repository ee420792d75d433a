// Compiled only by the layers test, which expects it not to compile: this target links
// every library but the FFmpeg reader, so the reader's header must not be found.
#include "media/ffmpeg/FFmpegReader.h"
