#include "media/RecordText.h"

#include <cstring>
#include <string>
#include <string_view>

#include "kit/PrintableText.h"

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

void MakeRecordTextPrintable(char* field, size_t size)
{
	if (size == 0)
		return;
	const std::string text = PrintableText(std::string_view(field, strnlen(field, size)), size - 1);
	std::memset(field, 0, size);
	std::memcpy(field, text.data(), text.size());
}
