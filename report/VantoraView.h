// The info view: the read-only text view of a main window and the report it writes about a
// dropped file. Everything here runs on the thread of the window that holds the view.
#pragma once

#include <string>

#include "kit/TextView.h"
#include "media/MediaDefs.h"
#include "report/LineFormat.h"

class BMediaFile;
class BMediaTrack;
struct FileReport;

class VantoraView : public BTextView {
public:
	explicit VantoraView(BRect frame);

	void MessageReceived(BMessage* message) override;
	void AttachedToWindow() override;
	void FrameResized(float width, float height) override;

	void PrintMediaFile(BMediaFile* file);
	void PrintMediaTrack(BMediaTrack* track);

	void PrintMediaFormat(const media_format& format);
	void PrintMediaFormatType(media_type type);
	void PrintMediaFormatFlags(uint16 flags);

	void PrintMediaMultiAudioFormat(const media_multi_audio_format& format);
	void PrintMediaEncodedAudioFormat(const media_encoded_audio_format& format);
	void PrintMediaRawAudioFormat(const media_raw_audio_format& format);
	void PrintMediaMultiAudioInfo(const media_multi_audio_info& info);
	void PrintMediaRawAudioFormatFormat(uint32 format);
	void PrintByteOrder(uint32 byteOrder);

	void PrintMediaRawVideoFormat(const media_raw_video_format& format);
	void PrintMediaEncodedVideoFormat(const media_encoded_video_format& format);
	void PrintMediaVideoDisplayInfo(const media_video_display_info& info);
	void PrintColorSpace(color_space space);
	void PrintMediaRawVideoFormatOrientation(uint32 orientation);
	void PrintMediaVideoDisplayInfoFlags(uint32 flags);

	void PrintMediaFileFormat(const media_file_format& format);
	void PrintMediaCodecInfo(const media_codec_info& info);
	void PrintMediaFileFormatCapabilities(uint32 capabilities);
	void PrintMediaFormatFamily(media_format_family family);

	// The line writer. `long` and `unsigned long` stand for the report's 32-bit values. Each
	// format is checked against its value where the line is written (LineFormat.h).
	void PrintLine(LineFormat<float> format, float value);
	void PrintLine(LineFormat<long long> format, long long value);
	void PrintLine(LineFormat<unsigned long> format, unsigned long value);
	void PrintLine(LineFormat<long> format, long value);
	void PrintLine(LineFormat<unsigned short> format, unsigned short value);
	void PrintLine(LineFormat<short> format, short value);
	void PrintLine(LineFormat<const char*> format, const char* value);
	void PrintLine(LineFormat<> format);

private:
	// Saves the whole prefix, may append words, and puts it back when it goes out of scope.
	class PrefixScope;
	// Unit tests read and set the prefix through this.
	friend class VantoraViewProbe;
	// The command-line reporter needs to know whether the drop found a media file.
	friend FileReport MakeFileReport(const std::string& path);

	// A report line without its prefix, after formatting and fitting into fLineBuffer.
	void WriteFormatted(const char* format, ...);

	// Zeroed so that a view used before any message (tests, benchmarks) starts clean.
	char fLineBuffer[512] = {};
	char fPrefix[512] = {};
	// InitCheck of the file of the last drop; B_NO_INIT when that drop carried no file.
	status_t fFileStatus = B_NO_INIT;
	// Why that file was not reported, where its status cannot say (the parser crashed...).
	std::string fFileFailure;
};
