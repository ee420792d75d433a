// A still picture's size and pixel format, read from its header. Probing would decode the
// whole picture to learn its pixel format, and the demuxers of picture files read a
// picture into one packet before anything sees it: a large, well-formed picture (16000 x
// 16000 pixels) would cost more memory than the parsing helper may have. Here the
// picture's own decoder is handed the file's first bytes and refused the memory of the
// picture itself: it stops where it would allocate it, once the header has told it the
// size and pixel format. Made and used by one thread at a time.
#pragma once

#include "kit/SupportDefs.h"
#include "ffmpeg/FFmpegOwners.h"

// Whether `demuxer` reads files of still pictures (PNG, PGM, JPEG, ...), one after another.
bool ReadsStillPictures(const AVInputFormat& demuxer);

// Completes `codec`, a still picture's parameters (its codec known), from the header at
// the start of the file `fd` of `size` bytes; true when its size and pixel format are
// known from then on, and its scan type (progressive). The file's position is left as it is.
bool ReadPictureHeader(int fd, int64 size, AVCodecParameters* codec);
