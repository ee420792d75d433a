// The names the report gives to coded values: one {value, text} table per kind of value,
// looked up by one helper. Flag tables list their bits in the order they are reported.
#pragma once

#include <cstddef>

#include "media/MediaDefs.h"
#include "report/LineFormat.h"

// The text is a whole report line, checked to hold no conversion.
template <typename T>
struct NamedValue {
	// The key a coded value is compared with after a cast to T, so T must be at least as wide as
	// the type of that value.
	T value;
	LineFormat<> text;  // carries the line's newline
};

// Ends in a newline like the table texts, so a caller prints whatever NameOf returns without
// asking whether the value was found.
inline constexpr LineFormat<> kUndefinedConstant = "undefined constant\n";

// The text for `value`, or "undefined constant" for a value the table does not name.
template <typename T, std::size_t N, typename V>
constexpr LineFormat<> NameOf(const NamedValue<T> (&table)[N], V value)
{
	// Only widths are compared; signedness may differ. A wider value could be cut by the cast
	// below and match the wrong row: 0x10001 cut to 16 bits is 1.
	static_assert(sizeof(V) <= sizeof(T), "the table must hold every value of its kind");
	// The first match wins, so if two rows held the same value, the later one would never be
	// printed.
	for (const auto& entry : table) {
		if (entry.value == static_cast<T>(value))
			return entry.text;
	}
	return kUndefinedConstant;
}

// Calls `print` with the text of every named bit set in `flags`, in table order.
template <typename T, std::size_t N, typename V, typename Print>
constexpr void ForEachNamedBit(const NamedValue<T> (&table)[N], V flags, Print&& print)
{
	// A wider flag word would lose its high bits without notice: 0x10000 cut to 16 bits is 0, and
	// no line would be printed for it.
	static_assert(sizeof(V) <= sizeof(T), "the table must hold every bit of its kind");
	for (const auto& entry : table) {
		// One shared bit is enough, so a row holding several bits is reported when just one of
		// them is set, and a row holding 0 never is. Set bits without a row are passed over, where
		// NameOf would answer "undefined constant".
		if ((static_cast<T>(flags) & entry.value) != 0)
			print(entry.text);
	}
}

// A type named here may still have no record printer: B_MEDIA_MIDI gives "midi" on the type line,
// and then PrintMediaFormat falls to its default case and adds "unknown media format type".
inline constexpr NamedValue<int32> kMediaTypeNames[] = {
	{B_MEDIA_NO_TYPE, "no media type\n"},
	{B_MEDIA_UNKNOWN_TYPE, "unknown type\n"},
	{B_MEDIA_RAW_AUDIO, "raw audio\n"},
	{B_MEDIA_RAW_VIDEO, "raw video\n"},
	{B_MEDIA_VBL, "VBL\n"},
	{B_MEDIA_TIMECODE, "timecode\n"},
	{B_MEDIA_MIDI, "midi\n"},
	{B_MEDIA_TEXT, "text\n"},
	{B_MEDIA_HTML, "html\n"},
	{B_MEDIA_MULTISTREAM, "multistream\n"},
	{B_MEDIA_PARAMETERS, "parameters\n"},
	{B_MEDIA_ENCODED_AUDIO, "encoded audio\n"},
	{B_MEDIA_ENCODED_VIDEO, "encoded video\n"},
};

// Sixteen bits, the width PrintMediaFormatFlags takes. The rows are brace-initialized, so a
// constant that does not fit the key fails to compile instead of being cut.
inline constexpr NamedValue<uint16> kMediaFormatFlagNames[] = {
	{B_MEDIA_RETAINED_DATA, "retained data\n"},
	{B_MEDIA_MULTIPLE_BUFFERS, "multiple buffers\n"},
	{B_MEDIA_CONTIGUOUS_BUFFERS, "contiguous buffers\n"},
	{B_MEDIA_LINEAR_UPDATES, "linear updates\n"},
};

inline constexpr NamedValue<uint32> kSampleFormatNames[] = {
	{B_AUDIO_CHAR, "char\n"},
	{B_AUDIO_SHORT, "short\n"},
	{B_AUDIO_INT, "int\n"},
	{B_AUDIO_UCHAR, "uchar\n"},
	{B_AUDIO_FLOAT, "float\n"},
};

inline constexpr NamedValue<uint32> kByteOrderNames[] = {
	{B_MEDIA_BIG_ENDIAN, "big-endian\n"},
	{B_MEDIA_LITTLE_ENDIAN, "little-endian\n"},
};

// PrintColorSpace matches the whole value, so each big variant needs its own row beside the plain
// one.
inline constexpr NamedValue<uint32> kColorSpaceNames[] = {
	{B_NO_COLOR_SPACE, "no color space\n"},
	{B_RGB32, "RGB32\n"},
	{B_RGBA32, "RGBA32\n"},
	{B_RGB24, "RGB24\n"},
	{B_RGB16, "RGB16\n"},
	{B_RGB15, "RGB15\n"},
	{B_RGBA15, "RGBA15\n"},
	{B_CMAP8, "CMAP8\n"},
	{B_GRAY8, "GRAY8\n"},
	{B_GRAY1, "GRAY1\n"},
	{B_RGB32_BIG, "RGB32 (big)\n"},
	{B_RGBA32_BIG, "RGBA32 (big)\n"},
	{B_RGB24_BIG, "RGB24 (big)\n"},
	{B_RGB16_BIG, "RGB16 (big)\n"},
	{B_RGB15_BIG, "RGB15 (big)\n"},
	{B_RGBA15_BIG, "RGBA15 (big)\n"},
	{B_YCbCr422, "YCbCr422\n"},
	{B_YCbCr411, "YCbCr411\n"},
	{B_YCbCr444, "YCbCr444\n"},
	{B_YCbCr420, "YCbCr420\n"},
	{B_YUV422, "YUV422\n"},
	{B_YUV411, "YUV411\n"},
	{B_YUV444, "YUV444\n"},
	{B_YUV420, "YUV420\n"},
	{B_YUV9, "YUV9\n"},
	{B_YUV12, "YUV12\n"},
	{B_UVL24, "UVL24\n"},
	{B_UVL32, "UVL32\n"},
	{B_UVLA32, "UVLA32\n"},
	{B_LAB24, "LAB24\n"},
	{B_LAB32, "LAB32\n"},
	{B_LABA32, "LABA32\n"},
	{B_HSI24, "HSI24\n"},
	{B_HSI32, "HSI32\n"},
	{B_HSIA32, "HSIA32\n"},
	{B_HSV24, "HSV24\n"},
	{B_HSV32, "HSV32\n"},
	{B_HSVA32, "HSVA32\n"},
	{B_HLS24, "HLS24\n"},
	{B_HLS32, "HLS32\n"},
	{B_HLSA32, "HLSA32\n"},
	{B_CMY24, "CMY24\n"},
	{B_CMY32, "CMY32\n"},
	{B_CMYA32, "CMYA32\n"},
	{B_CMYK32, "CMYK32\n"},
};

// Matched as a whole value, not bit by bit: a value combining both constants would not be split
// into two lines.
inline constexpr NamedValue<uint32> kOrientationNames[] = {
	{B_VIDEO_TOP_LEFT_RIGHT, "top left-right\n"},
	{B_VIDEO_BOTTOM_LEFT_RIGHT, "bottom left-right\n"},
};

// Tested bit by bit, so one value can give several lines. They come out in row order, whatever the
// numeric order of the bits, and moving a row changes the report.
inline constexpr NamedValue<uint32> kDisplayFlagNames[] = {
	{B_F1_DOMINANT, "field #1 dominant\n"},
	{B_F2_DOMINANT, "field #2 dominant\n"},
	{B_TOP_SCANLINE_F1, "top scanline in field #1\n"},
	{B_TOP_SCANLINE_F2, "top scanline in field #2\n"},
};

inline constexpr NamedValue<uint32> kCapabilityNames[] = {
	{B_READABLE, "readable\n"},
	{B_WRITABLE, "writable\n"},
	{B_PERFECTLY_SEEKABLE, "perfectly seekable\n"},
	{B_IMPERFECTLY_SEEKABLE, "imperfectly seekable\n"},
	{B_KNOWS_RAW_VIDEO, "knows raw video\n"},
	{B_KNOWS_RAW_AUDIO, "knows raw audio\n"},
	{B_KNOWS_MIDI, "knows midi\n"},
	{B_KNOWS_ENCODED_VIDEO, "knows encoded video\n"},
	{B_KNOWS_ENCODED_AUDIO, "knows encoded audio\n"},
	{B_KNOWS_OTHER, "knows other\n"},
	{B_KNOWS_ANYTHING, "knows anything\n"},
};

// When looked up with NameOf, the "any" row is a name like the others and not a wildcard: it
// matches its own value alone.
inline constexpr NamedValue<int32> kFamilyNames[] = {
	{B_ANY_FORMAT_FAMILY, "any\n"},
	{B_BEOS_FORMAT_FAMILY, "BeOS\n"},
	{B_QUICKTIME_FORMAT_FAMILY, "quicktime\n"},
	{B_AVI_FORMAT_FAMILY, "avi\n"},
	{B_ASF_FORMAT_FAMILY, "asf\n"},
	{B_MPEG_FORMAT_FAMILY, "mpeg\n"},
	{B_WAV_FORMAT_FAMILY, "wav\n"},
	{B_AIFF_FORMAT_FAMILY, "aiff\n"},
	{B_MISC_FORMAT_FAMILY, "misc\n"},
};
