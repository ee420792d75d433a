// The media format section: type, require and deny flags, then the type's own record.
#include "report/NameTable.h"
#include "report/PrefixScope.h"
#include "report/VantoraView.h"

// Turns one media_format into prefixed lines. The word added by the first scope stays in front of
// everything printed until return, while each nested printer adds its own words and takes them off
// again. The type decides which member of format.u is read.
void VantoraView::PrintMediaFormat(const media_format& format)
{
	PrefixScope scope(*this, "media_format ");
	PrintMediaFormatType(format.type);

	// Saved with "media_format " already in the prefix, so each Restore drops just the word
	// appended after it. A line of the first list reads "media_format require media_format_flags :
	// [begin]".
	PrefixScope flags(*this);
	flags.Append("require ");
	PrintMediaFormatFlags(format.require_flags);
	// Without this the second list would be headed "require deny ".
	flags.Restore();
	flags.Append("deny ");
	PrintMediaFormatFlags(format.deny_flags);
	flags.Restore();

	switch (format.type) {
		case B_MEDIA_RAW_AUDIO:
			PrintMediaMultiAudioFormat(format.u.raw_audio);
			break;
		case B_MEDIA_RAW_VIDEO:
			PrintMediaRawVideoFormat(format.u.raw_video);
			break;
		case B_MEDIA_ENCODED_AUDIO:
			PrintMediaEncodedAudioFormat(format.u.encoded_audio);
			break;
		case B_MEDIA_ENCODED_VIDEO:
			PrintMediaEncodedVideoFormat(format.u.encoded_video);
			break;
		default:
			PrintLine("unknown media format type\n");
			break;
	}
}

void VantoraView::PrintMediaFormatType(media_type type)
{
	PrefixScope scope(*this, "type : ");
	PrintLine(NameOf(kMediaTypeNames, type));
}

void VantoraView::PrintMediaFormatFlags(uint16 flags)
{
	PrefixScope scope(*this, "media_format_flags : ");
	PrintLine("[begin]\n");
	ForEachNamedBit(kMediaFormatFlagNames, flags, [this](LineFormat<> text) { PrintLine(text); });
	PrintLine("[end]\n");
}
