// The file format that reads a file: capabilities, family, version and its names.
#include "report/BoundedText.h"
#include "report/NameTable.h"
#include "report/PrefixScope.h"
#include "report/VantoraView.h"

void VantoraView::PrintMediaFileFormat(const media_file_format& format)
{
	PrefixScope scope(*this, "media_file_format ");
	PrintMediaFileFormatCapabilities(format.capabilities);
	PrintMediaFormatFamily(format.family);
	// Widened to fit "%ld"; PrintLine cuts it back to 32 bits, sign included, so -1 stays -1.
	PrintLine("version : %ld\n", static_cast<long>(format.version));
	PrintLine("mime type : %s\n", BoundedText(format.mime_type).c_str());
	PrintLine("pretty name : %s\n", BoundedText(format.pretty_name).c_str());
	PrintLine("short name : %s\n", BoundedText(format.short_name).c_str());
	PrintLine("file extension : %s\n", BoundedText(format.file_extension).c_str());
}

void VantoraView::PrintMediaFileFormatCapabilities(uint32 capabilities)
{
	PrefixScope scope(*this, "capabilities : ");
	PrintLine("[begin]\n");
	// The lambda prints one line for each text it is handed; with none, "[end]" directly follows
	// "[begin]".
	ForEachNamedBit(kCapabilityNames, capabilities, [this](LineFormat<> text) { PrintLine(text); });
	PrintLine("[end]\n");
}

void VantoraView::PrintMediaFormatFamily(media_format_family family)
{
	PrefixScope scope(*this, "family : ");
	// Printed as a format without values, so the family names may hold no conversion.
	PrintLine(NameOf(kFamilyNames, family));
}
