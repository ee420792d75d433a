// The file format that reads a file, and the codec behind a track.
#include <cstring>

#include "NameTable.h"
#include "PrefixScope.h"
#include "VantoraView.h"

namespace {

// A text member of a record, terminated even when it fills its whole array: the line shows
// at most the array's bytes and never reads past it.
template <std::size_t N>
class BoundedText {
public:
	explicit BoundedText(const char (&text)[N])
	{
		std::memcpy(fText, text, N);
		fText[N] = '\0';
	}
	const char* c_str() const { return fText; }

private:
	char fText[N + 1];
};

}  // namespace

void VantoraView::PrintMediaFileFormat(const media_file_format& format)
{
	PrefixScope scope(*this, "media_file_format ");
	PrintMediaFileFormatCapabilities(format.capabilities);
	PrintMediaFormatFamily(format.family);
	PrintLine("version : %ld\n", static_cast<long>(format.version));
	PrintLine("mime type : %s\n", BoundedText(format.mime_type).c_str());
	PrintLine("pretty name : %s\n", BoundedText(format.pretty_name).c_str());
	PrintLine("short name : %s\n", BoundedText(format.short_name).c_str());
	PrintLine("file extension : %s\n", BoundedText(format.file_extension).c_str());
}

void VantoraView::PrintMediaCodecInfo(const media_codec_info& info)
{
	PrefixScope scope(*this, "media_codec_info ");
	PrintLine("pretty name : %s\n", BoundedText(info.pretty_name).c_str());
	PrintLine("short name : %s\n", BoundedText(info.short_name).c_str());
}

void VantoraView::PrintMediaFileFormatCapabilities(uint32 capabilities)
{
	PrefixScope scope(*this, "capabilities : ");
	PrintLine("[begin]\n");
	ForEachNamedBit(kCapabilityNames, capabilities, [this](const char* text) { PrintLine(text); });
	PrintLine("[end]\n");
}

void VantoraView::PrintMediaFormatFamily(media_format_family family)
{
	PrefixScope scope(*this, "family : ");
	PrintLine(NameOf(kFamilyNames, family));
}
