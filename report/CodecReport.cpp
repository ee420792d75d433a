// The codec behind a track.
#include "report/BoundedText.h"
#include "report/PrefixScope.h"
#include "report/VantoraView.h"

void VantoraView::PrintMediaCodecInfo(const media_codec_info& info)
{
	PrefixScope scope(*this, "media_codec_info ");
	// The BoundedText temporary lives until the whole statement ends, so its pointer stays valid
	// while PrintLine formats the line.
	PrintLine("pretty name : %s\n", BoundedText(info.pretty_name).c_str());
	PrintLine("short name : %s\n", BoundedText(info.short_name).c_str());
}
