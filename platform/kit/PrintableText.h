// Text from outside the program (a file's tags, a file's name) made fit to show: it can be
// read, copied and printed to a terminal, and it is never obeyed as a command. Plain
// functions of their arguments, safe on any thread.
//
// The escape form, one fixed grammar:
//   \\       a backslash
//   \n \t \r line feed, tab, carriage return
//   \xHH     any other C0 control (U+0000-U+001F) and DEL (U+007F); HH two lower-case hex digits
//   \uHHHH   a C1 control (U+0080-U+009F), the line and paragraph separators (U+2028,
//            U+2029) and the invisible bidirectional controls (U+061C, U+200E, U+200F,
//            U+202A-U+202E, U+2066-U+2069); HHHH four lower-case hex digits
// Bytes that are not UTF-8 become U+FFFD, one for each maximal ill-formed part. Every
// other character stands as it is. So a text of this form holds no line break and no
// control, cannot turn its neighbours around, and tells every original character apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// `text` in the escape form.
std::string PrintableText(std::string_view text);

// The same, cut to at most `limit` bytes between two characters or escapes.
std::string PrintableText(std::string_view text, size_t limit);

// For a window's title, which shows a name as it is: the controls, separators and
// bidirectional controls above are escaped as above; backslashes and bytes that are not
// UTF-8 stay as they are (the display shows the latter as U+FFFD).
std::string PrintableTitle(std::string_view text);

// For writers that escape text in a grammar of their own (the JSON output): bytes that are
// not UTF-8 become U+FFFD as above, every other character stands as it is, controls too.
std::string WellFormedText(std::string_view text);
// The same, cut to at most `limit` bytes between two characters.
std::string WellFormedText(std::string_view text, size_t limit);
// Whether the escape form writes code point `c` as an escape, a backslash aside: the
// controls, separators and bidirectional controls listed above.
bool EscapesCodePoint(char32_t c);
// Whether `text` is UTF-8 throughout, so that WellFormedText leaves it as it is.
bool IsWellFormedUtf8(std::string_view text);

// The length of the longest start of `text`, at most `limit` bytes, that ends between two
// whole UTF-8 characters and never inside an escape of the form above.
size_t PrintableCut(std::string_view text, size_t limit);

// For text not in that form: the length of the longest start of `text`, at most `limit`
// bytes, that ends between two whole UTF-8 characters. An ill-formed part counts as one
// character, as it becomes one U+FFFD.
size_t Utf8Cut(std::string_view text, size_t limit);
