// A WavPack file's channels as its first audio block's metadata states them (the channel
// info sub-block: a count and a WAVE speaker mask). FFmpeg's WavPack demuxer takes the
// count from the mask alone, so four channels of which only the first is given a speaker
// are one channel to it; its decoder refuses such blocks, so no decoding tells either.
#pragma once

#include "ffmpeg/FFmpegOwners.h"

class MediaInput;

// Sets the channel layout of a WavPack file's stream from its first block where that
// states a count other than FFmpeg's: the speakers of the mask first, in the mask's
// order, the rest unassigned. Any other file is left as it is.
void TakeWavPackChannels(const MediaInput& input);
