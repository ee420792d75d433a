// Placeholder until the FFmpeg reader lands: every file is refused.
#include "media/MediaReader.h"

std::unique_ptr<MediaReader> OpenFFmpegReader(const entry_ref&)
{
	return nullptr;
}
