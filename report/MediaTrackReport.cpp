// The track section: length, duration, the encoded and decoded formats, and the codec.
#include <cstring>

#include "report/PrefixScope.h"
#include "report/VantoraView.h"
#include "media/MediaTrack.h"

void VantoraView::PrintMediaTrack(BMediaTrack* track)
{
	PrefixScope entry(*this);
	// int64 is `long` here: pick the 64-bit overload explicitly.
	PrintLine("BMediaTrack length : %Ld frames\n", static_cast<long long>(track->CountFrames()));
	PrintLine("BMediaTrack duration : %Ld microseconds\n",
		static_cast<long long>(track->Duration()));

	// One record: the decoder is asked for the encoded format as its request.
	media_format format;
	if (const status_t status = track->EncodedFormat(&format); status != B_OK) {
		PrintLine("error getting encoded media format : %s\n", std::strerror(status));
	} else {
		entry.Append("encoded ");
		PrintMediaFormat(format);
	}
	entry.Restore();

	if (const status_t status = track->DecodedFormat(&format); status != B_OK) {
		PrintLine("error getting decoded media format : %s\n", std::strerror(status));
	} else {
		entry.Append("decoded ");
		PrintMediaFormat(format);
	}
	entry.Restore();

	media_codec_info codec{};
	if (const status_t status = track->GetCodecInfo(&codec); status != B_OK)
		PrintLine("error getting media : %s\n", std::strerror(status));
	else
		PrintMediaCodecInfo(codec);
}
