// The video records: raw video, encoded video and the display layout.
#include "report/NameTable.h"
#include "report/PrefixScope.h"
#include "report/VantoraView.h"

// Writes the video part of a format as nested sections, each adding its words to the prefix and
// dropping them on return. Encoded video hands its output record to the raw video printer, which
// in turn calls the display printer, so the prefix of a line spells the path to its field. Numbers
// are cast to the type their conversion names, because PrintLine picks its overload by argument
// type; coded values go through the name tables.
void VantoraView::PrintMediaRawVideoFormat(const media_raw_video_format& format)
{
	PrefixScope scope(*this, "media_raw_video_format ");
	PrintLine("field rate : %f\n", format.field_rate);
	PrintLine("interlace : %lu\n", static_cast<unsigned long>(format.interlace));
	PrintLine("first active : %lu\n", static_cast<unsigned long>(format.first_active));
	PrintLine("last active : %lu\n", static_cast<unsigned long>(format.last_active));
	PrintMediaRawVideoFormatOrientation(format.orientation);
	PrintLine("pixel width_aspect : %hu\n", static_cast<unsigned short>(format.pixel_width_aspect));
	PrintLine("pixel height_aspect : %hu\n",
		static_cast<unsigned short>(format.pixel_height_aspect));
	PrintMediaVideoDisplayInfo(format.display);
}

void VantoraView::PrintMediaEncodedVideoFormat(const media_encoded_video_format& format)
{
	PrefixScope scope(*this, "media_encoded_video_format ");
	// Runs inside this scope, so the output's line width is headed "media_encoded_video_format
	// media_raw_video_format media_video_display_info ", after any words the caller had added.
	PrintMediaRawVideoFormat(format.output);
	PrintLine("avg bit rate : %f\n", format.avg_bit_rate);
	PrintLine("max bit rate : %f\n", format.max_bit_rate);
	PrintLine("frame size : %lu\n", static_cast<unsigned long>(format.frame_size));
	// Signed, unlike the aspect values above, so a negative history is printed with its sign.
	PrintLine("forward history : %hd\n", static_cast<short>(format.forward_history));
	PrintLine("backward history : %hd\n", static_cast<short>(format.backward_history));
}

void VantoraView::PrintMediaVideoDisplayInfo(const media_video_display_info& info)
{
	PrefixScope scope(*this, "media_video_display_info ");
	PrintColorSpace(info.format);
	PrintLine("line width : %lu\n", static_cast<unsigned long>(info.line_width));
	PrintLine("line count : %lu\n", static_cast<unsigned long>(info.line_count));
	PrintLine("bytes per row : %lu\n", static_cast<unsigned long>(info.bytes_per_row));
	PrintLine("pixel offset : %lu\n", static_cast<unsigned long>(info.pixel_offset));
	PrintLine("line offset : %lu\n", static_cast<unsigned long>(info.line_offset));
	PrintMediaVideoDisplayInfoFlags(info.flags);
}

void VantoraView::PrintColorSpace(color_space space)
{
	PrefixScope scope(*this, "color space : ");
	PrintLine(NameOf(kColorSpaceNames, space));
}

void VantoraView::PrintMediaRawVideoFormatOrientation(uint32 orientation)
{
	PrefixScope scope(*this, "orientation : ");
	// A value without a row still gives a full line, "orientation : undefined constant".
	PrintLine(NameOf(kOrientationNames, orientation));
}

void VantoraView::PrintMediaVideoDisplayInfoFlags(uint32 flags)
{
	PrefixScope scope(*this, "flags : ");
	PrintLine("[begin]\n");
	// With no named bit set, the [begin] and [end] lines stand next to each other.
	ForEachNamedBit(kDisplayFlagNames, flags, [this](LineFormat<> text) { PrintLine(text); });
	PrintLine("[end]\n");
}
