#include "media/RecordText.h"

#include <cstring>

void CopyRecordText(char* out, size_t size, const char* text)
{
	if (size == 0)
		return;
	std::memset(out, 0, size);
	if (text == nullptr)
		return;

	size_t length = std::strlen(text);
	if (length >= size) {
		// Cut at the start of the character that does not fit, never inside one.
		const auto* bytes = reinterpret_cast<const unsigned char*>(text);
		length = size - 1;
		while (length > 0 && (bytes[length] & 0xC0) == 0x80)
			--length;
	}
	std::memcpy(out, text, length);
}
