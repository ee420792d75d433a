// A text member of a record, terminated even when it fills its whole array: the line shows
// at most the array's bytes and never reads past it.
#pragma once

#include <cstddef>
#include <cstring>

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
