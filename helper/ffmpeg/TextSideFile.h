// Recognises, from a file's first bytes, the text files that stand beside media without
// being media: lists of other files (playlists, cue sheets) and lyrics or metadata side
// files. Whatever demuxer claims such a file, it is not a media file. Any thread.
#pragma once

#include <string_view>

enum class TextSideFile {
	kNone,
	kList,      // PLS, M3U, XSPF, ASX, WPL and SMIL playlists, cue sheets
	kSideText,  // LRC lyrics, FFmpeg's metadata files
};

// What the file that begins with `head` is; kNone for anything else.
TextSideFile RecognizeTextSideFile(std::string_view head);
