// Copies text into the records' fixed char arrays: always NUL-terminated, the rest zeroed,
// and cut short only at a UTF-8 character boundary; and makes such text fit to show, or
// well-formed for a writer that escapes it itself.
#pragma once

#include <cstddef>

// Writes at most size - 1 bytes of `text` (null counts as empty) into `out`.
void CopyRecordText(char* out, size_t size, const char* text);

template <size_t N>
void CopyRecordText(char (&out)[N], const char* text)
{
	CopyRecordText(out, N, text);
}

// Rewrites the text in `field` (read no further than `size` bytes, terminated or not) in
// the escape form of kit/PrintableText.h, cut between escapes to fit with its terminator.
void MakeRecordTextPrintable(char* field, size_t size);

template <size_t N>
void MakeRecordTextPrintable(char (&field)[N])
{
	MakeRecordTextPrintable(field, N);
}

// Rewrites the text in `field` as WellFormedText (kit/PrintableText.h): ill-formed UTF-8 as
// U+FFFD, cut between characters to fit with its terminator.
void MakeRecordTextWellFormed(char* field, size_t size);

template <size_t N>
void MakeRecordTextWellFormed(char (&field)[N])
{
	MakeRecordTextWellFormed(field, N);
}
