// As includes_ffmpeg_reader.cpp, by the project's root, which the program's libraries have.
#include "helper/ffmpeg/FFmpegReader.h"
