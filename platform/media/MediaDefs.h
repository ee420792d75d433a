// The media kit's records and constants: what a file and its tracks are, in fixed-width
// members. Plain data, safe to copy between threads; nothing here talks to FFmpeg.
#pragma once

#include <bit>
#include <cstring>

#include "kit/SupportDefs.h"

// Media types. The enumeration is 32-bit signed; records may carry any value.
enum media_type : int32 {
	B_MEDIA_NO_TYPE = -1,
	B_MEDIA_UNKNOWN_TYPE = 0,
	B_MEDIA_RAW_AUDIO = 1,
	B_MEDIA_RAW_VIDEO = 2,
	B_MEDIA_VBL = 3,
	B_MEDIA_TIMECODE = 4,
	B_MEDIA_MIDI = 5,
	B_MEDIA_TEXT = 6,
	B_MEDIA_HTML = 7,
	B_MEDIA_MULTISTREAM = 8,
	B_MEDIA_PARAMETERS = 9,
	B_MEDIA_ENCODED_AUDIO = 10,
	B_MEDIA_ENCODED_VIDEO = 11,
};

// media_format require/deny flag bits.
enum : uint16 {
	B_MEDIA_RETAINED_DATA = 0x0001,
	B_MEDIA_MULTIPLE_BUFFERS = 0x0002,
	B_MEDIA_CONTIGUOUS_BUFFERS = 0x0004,
	B_MEDIA_LINEAR_UPDATES = 0x0008,
};

// Raw audio sample formats: the low nibble is the sample's size in bytes.
enum : uint32 {
	B_AUDIO_CHAR = 0x01,   // signed 8-bit
	B_AUDIO_SHORT = 0x02,  // signed 16-bit
	B_AUDIO_INT = 0x04,    // signed 32-bit (24-bit samples travel in it, see valid bits)
	B_AUDIO_UCHAR = 0x11,  // unsigned 8-bit
	B_AUDIO_FLOAT = 0x24,  // 32-bit IEEE float
	B_AUDIO_DOUBLE = 0x28, // 64-bit IEEE float; the report has no name for it
};

enum : uint32 {
	B_MEDIA_BIG_ENDIAN = 1,
	B_MEDIA_LITTLE_ENDIAN = 2,
};

// The byte order of this machine: the order decoders deliver samples in.
constexpr uint32 B_MEDIA_HOST_ENDIAN =
	std::endian::native == std::endian::big ? B_MEDIA_BIG_ENDIAN : B_MEDIA_LITTLE_ENDIAN;

enum : uint32 {
	B_VIDEO_TOP_LEFT_RIGHT = 1,
	B_VIDEO_BOTTOM_LEFT_RIGHT = 2,
};

// media_video_display_info flag bits.
enum : uint32 {
	B_F1_DOMINANT = 0x1,
	B_F2_DOMINANT = 0x2,
	B_TOP_SCANLINE_F1 = 0x4,
	B_TOP_SCANLINE_F2 = 0x8,
};

enum color_space : uint32 {
	B_NO_COLOR_SPACE = 0x0000,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_RGB24 = 0x0003,
	B_RGB16 = 0x0005,
	B_RGB15 = 0x0010,
	B_RGBA15 = 0x2010,
	B_CMAP8 = 0x0004,
	B_GRAY8 = 0x0002,
	B_GRAY1 = 0x0001,
	B_RGB32_BIG = 0x1008,
	B_RGBA32_BIG = 0x3008,
	B_RGB24_BIG = 0x1003,
	B_RGB16_BIG = 0x1005,
	B_RGB15_BIG = 0x1010,
	B_RGBA15_BIG = 0x3010,
	B_YCbCr422 = 0x4000,
	B_YCbCr411 = 0x4001,
	B_YCbCr444 = 0x4003,
	B_YCbCr420 = 0x4004,
	B_YUV422 = 0x4020,
	B_YUV411 = 0x4021,
	B_YUV444 = 0x4023,
	B_YUV420 = 0x4024,
	B_YUV9 = 0x402C,
	B_YUV12 = 0x402D,
	B_UVL24 = 0x4030,
	B_UVL32 = 0x4031,
	B_UVLA32 = 0x6031,
	B_LAB24 = 0x4032,
	B_LAB32 = 0x4033,
	B_LABA32 = 0x6033,
	B_HSI24 = 0x4040,
	B_HSI32 = 0x4041,
	B_HSIA32 = 0x6041,
	B_HSV24 = 0x4042,
	B_HSV32 = 0x4043,
	B_HSVA32 = 0x6043,
	B_HLS24 = 0x4044,
	B_HLS32 = 0x4045,
	B_HLSA32 = 0x6045,
	B_CMY24 = 0xC001,
	B_CMY32 = 0xC002,
	B_CMYA32 = 0xE002,
	B_CMYK32 = 0xC003,
};

enum media_format_family : int32 {
	B_ANY_FORMAT_FAMILY = 0,
	B_BEOS_FORMAT_FAMILY = 1,
	B_QUICKTIME_FORMAT_FAMILY = 2,
	B_AVI_FORMAT_FAMILY = 3,
	B_ASF_FORMAT_FAMILY = 4,
	B_MPEG_FORMAT_FAMILY = 5,
	B_WAV_FORMAT_FAMILY = 6,
	B_AIFF_FORMAT_FAMILY = 7,
	B_MISC_FORMAT_FAMILY = 99999,
};

// media_file_format capability bits.
enum : uint32 {
	B_READABLE = 0x1,
	B_WRITABLE = 0x2,
	B_PERFECTLY_SEEKABLE = 0x4,
	B_IMPERFECTLY_SEEKABLE = 0x8,
	B_KNOWS_RAW_VIDEO = 0x10,
	B_KNOWS_RAW_AUDIO = 0x20,
	B_KNOWS_MIDI = 0x40,
	B_KNOWS_ENCODED_VIDEO = 0x80,
	B_KNOWS_ENCODED_AUDIO = 0x100,
	B_KNOWS_OTHER = 0x1000000,
	B_KNOWS_ANYTHING = 0x2000000,
};

struct media_raw_audio_format {
	float frame_rate;
	uint32 channel_count;
	uint32 format;      // sample format, B_AUDIO_*
	uint32 byte_order;  // B_MEDIA_*_ENDIAN
	uint32 buffer_size;
};

struct media_multi_audio_info {
	uint32 channel_mask;
	int16 valid_bits;
	uint16 matrix_mask;
	uint32 _reserved_b[3];
};

struct media_multi_audio_format : media_raw_audio_format, media_multi_audio_info {};

struct media_encoded_audio_format {
	media_raw_audio_format output;
	int32 encoding;  // not reported
	float bit_rate;
	uint32 frame_size;
	media_multi_audio_info multi_info;
	uint32 _reserved_[3];
};

struct media_video_display_info {
	color_space format;
	uint32 line_width;
	uint32 line_count;
	uint32 bytes_per_row;
	uint32 pixel_offset;
	uint32 line_offset;
	uint32 flags;
	uint32 _reserved_[3];
};

struct media_raw_video_format {
	float field_rate;
	uint32 interlace;
	uint32 first_active;
	uint32 last_active;
	uint32 orientation;
	uint16 pixel_width_aspect;
	uint16 pixel_height_aspect;
	media_video_display_info display;
};

struct media_encoded_video_format {
	media_raw_video_format output;
	float avg_bit_rate;
	float max_bit_rate;
	uint32 encoding;  // not reported
	uint32 frame_size;
	int16 forward_history;
	int16 backward_history;
	uint32 _reserved_[3];
};

struct media_format {
	media_type type;
	uint16 require_flags;
	uint16 deny_flags;
	union {
		media_multi_audio_format raw_audio;
		media_raw_video_format raw_video;
		media_encoded_audio_format encoded_audio;
		media_encoded_video_format encoded_video;
		uint32 _reserved_[96];
	} u;

	media_format() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};

struct media_file_format_id {
	uint32 node;
	uint32 device;
	uint32 internal_id;
};

struct media_file_format {
	uint32 capabilities;
	media_file_format_id id;  // not reported
	media_format_family family;
	int32 version;
	uint32 _reserved_[25];
	char mime_type[64];
	char pretty_name[64];
	char short_name[32];
	char file_extension[8];
	char reserved[88];
};

struct media_codec_info {
	char pretty_name[96];
	char short_name[32];
	int32 id;
	int32 sub_id;
};
