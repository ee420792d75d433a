/*
 * Each function clears the whole field before writing, so no old bytes stay behind the new text,
 * and reserves the last byte for the terminator.
 */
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

	std::memcpy(out, text, Utf8Cut(text, size - 1));
}

void MakeRecordTextPrintable(char* field, size_t size)
{
	if (size == 0)
		return;
	// Built as a separate string because the field it reads from is cleared next.
	const std::string text = PrintableText(std::string_view(field, strnlen(field, size)), size - 1);
	std::memset(field, 0, size);
	std::memcpy(field, text.data(), text.size());
}

void MakeRecordTextWellFormed(char* field, size_t size)
{
	if (size == 0)
		return;
	const std::string text = WellFormedText(std::string_view(field, strnlen(field, size)), size - 1);
	std::memset(field, 0, size);
	std::memcpy(field, text.data(), text.size());
}
