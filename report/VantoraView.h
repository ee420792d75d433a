// The info view: the read-only text view of a main window and the report it writes about a
// dropped file. Everything here runs on the thread of the window that holds the view.
#pragma once

#include "kit/TextView.h"
#include "media/MediaDefs.h"

class BMediaFile;
class BMediaTrack;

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

	// The line writer. `long` and `unsigned long` stand for the report's 32-bit values.
	void PrintLine(const char* format, float value);
	void PrintLine(const char* format, long long value);
	void PrintLine(const char* format, unsigned long value);
	void PrintLine(const char* format, long value);
	void PrintLine(const char* format, unsigned short value);
	void PrintLine(const char* format, short value);
	void PrintLine(const char* format, const char* value);
	void PrintLine(const char* format);

private:
	char fLineBuffer[512];
	char fPrefix[512];
};
