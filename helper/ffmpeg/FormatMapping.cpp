#include "ffmpeg/FormatMapping.h"

#include <string>

#include "media/LookupTable.h"

namespace {

// Keyed by the brand's first three characters, trailing blanks dropped ("qt  " is "qt").
constexpr MappingRow<const char*, MimeTypes> kQuickTimeBrands[] = {
	{"qt", {"video/quicktime", "video/quicktime"}},
	{"M4A", {"audio/mp4", "audio/mp4"}},
	{"M4B", {"audio/mp4", "audio/mp4"}},
	{"M4P", {"audio/mp4", "audio/mp4"}},
	{"M4V", {"video/x-m4v", "video/x-m4v"}},
	{"3gp", {"video/3gpp", "audio/3gpp"}},
	{"3g2", {"video/3gpp2", "audio/3gpp2"}},
	{"mj2", {"video/mj2", "video/mj2"}},
};

constexpr MimeTypes kMp4Brand = {"video/mp4", "audio/mp4"};  // isom, mp41, mp42, avc1, ...

// Every linear PCM codec, planar ones included (planar stores each channel's samples
// apart, as IFF 8SVX does): raw audio with its own sample format and byte order. Formats
// the kit has no code for (unsigned wider than 8 bits, 64-bit integers, 16- and 24-bit
// floats) have format 0. A-law, mu-law and the DVD and Blu-ray packings are not linear
// PCM as stored: they are encoded audio.
constexpr MappingRow<AVCodecID, RawAudioCodec> kRawAudioCodecs[] = {
	{AV_CODEC_ID_PCM_U8, {B_AUDIO_UCHAR, B_MEDIA_HOST_ENDIAN, 8, 1}},  // one byte: any order is right
	{AV_CODEC_ID_PCM_S8, {B_AUDIO_CHAR, B_MEDIA_HOST_ENDIAN, 8, 1}},
	{AV_CODEC_ID_PCM_S8_PLANAR, {B_AUDIO_CHAR, B_MEDIA_HOST_ENDIAN, 8, 1}},
	{AV_CODEC_ID_PCM_S16LE_PLANAR, {B_AUDIO_SHORT, B_MEDIA_LITTLE_ENDIAN, 16, 2}},
	{AV_CODEC_ID_PCM_S16BE_PLANAR, {B_AUDIO_SHORT, B_MEDIA_BIG_ENDIAN, 16, 2}},
	{AV_CODEC_ID_PCM_S24LE_PLANAR, {B_AUDIO_INT, B_MEDIA_LITTLE_ENDIAN, 24, 3}},
	{AV_CODEC_ID_PCM_S32LE_PLANAR, {B_AUDIO_INT, B_MEDIA_LITTLE_ENDIAN, 32, 4}},
	{AV_CODEC_ID_PCM_U16LE, {0, B_MEDIA_LITTLE_ENDIAN, 16, 2}},
	{AV_CODEC_ID_PCM_U16BE, {0, B_MEDIA_BIG_ENDIAN, 16, 2}},
	{AV_CODEC_ID_PCM_U24LE, {0, B_MEDIA_LITTLE_ENDIAN, 24, 3}},
	{AV_CODEC_ID_PCM_U24BE, {0, B_MEDIA_BIG_ENDIAN, 24, 3}},
	{AV_CODEC_ID_PCM_U32LE, {0, B_MEDIA_LITTLE_ENDIAN, 32, 4}},
	{AV_CODEC_ID_PCM_U32BE, {0, B_MEDIA_BIG_ENDIAN, 32, 4}},
	{AV_CODEC_ID_PCM_S64LE, {0, B_MEDIA_LITTLE_ENDIAN, 64, 8}},
	{AV_CODEC_ID_PCM_S64BE, {0, B_MEDIA_BIG_ENDIAN, 64, 8}},
	{AV_CODEC_ID_PCM_F16LE, {0, B_MEDIA_LITTLE_ENDIAN, 16, 2}},
	{AV_CODEC_ID_PCM_F24LE, {0, B_MEDIA_LITTLE_ENDIAN, 24, 3}},
	{AV_CODEC_ID_PCM_S16LE, {B_AUDIO_SHORT, B_MEDIA_LITTLE_ENDIAN, 16, 2}},
	{AV_CODEC_ID_PCM_S16BE, {B_AUDIO_SHORT, B_MEDIA_BIG_ENDIAN, 16, 2}},
	{AV_CODEC_ID_PCM_S24LE, {B_AUDIO_INT, B_MEDIA_LITTLE_ENDIAN, 24, 3}},
	{AV_CODEC_ID_PCM_S24BE, {B_AUDIO_INT, B_MEDIA_BIG_ENDIAN, 24, 3}},
	{AV_CODEC_ID_PCM_S32LE, {B_AUDIO_INT, B_MEDIA_LITTLE_ENDIAN, 32, 4}},
	{AV_CODEC_ID_PCM_S32BE, {B_AUDIO_INT, B_MEDIA_BIG_ENDIAN, 32, 4}},
	{AV_CODEC_ID_PCM_F32LE, {B_AUDIO_FLOAT, B_MEDIA_LITTLE_ENDIAN, 32, 4}},
	{AV_CODEC_ID_PCM_F32BE, {B_AUDIO_FLOAT, B_MEDIA_BIG_ENDIAN, 32, 4}},
	{AV_CODEC_ID_PCM_F64LE, {B_AUDIO_DOUBLE, B_MEDIA_LITTLE_ENDIAN, 64, 8}},
	{AV_CODEC_ID_PCM_F64BE, {B_AUDIO_DOUBLE, B_MEDIA_BIG_ENDIAN, 64, 8}},
};

// The big-endian codec of the same samples: what a RIFX file (a WAV file in big-endian
// order) holds where FFmpeg's WAV demuxer names the little-endian one.
constexpr MappingRow<AVCodecID, AVCodecID> kBigEndianPcm[] = {
	{AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE},
	{AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S24BE},
	{AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_S32BE},
	{AV_CODEC_ID_PCM_S64LE, AV_CODEC_ID_PCM_S64BE},
	{AV_CODEC_ID_PCM_U16LE, AV_CODEC_ID_PCM_U16BE},
	{AV_CODEC_ID_PCM_U24LE, AV_CODEC_ID_PCM_U24BE},
	{AV_CODEC_ID_PCM_U32LE, AV_CODEC_ID_PCM_U32BE},
	{AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_F32BE},
	{AV_CODEC_ID_PCM_F64LE, AV_CODEC_ID_PCM_F64BE},
};

// DSD codecs: FFmpeg's sample rate counts bytes of eight 1-bit samples.
constexpr MappingRow<AVCodecID, int> kStoredSamplesPerRateUnit[] = {
	{AV_CODEC_ID_DSD_LSBF, 8},
	{AV_CODEC_ID_DSD_MSBF, 8},
	{AV_CODEC_ID_DSD_LSBF_PLANAR, 8},
	{AV_CODEC_ID_DSD_MSBF_PLANAR, 8},
};

// Keyed by the interleaved form; 64-bit integers have no kit value.
constexpr MappingRow<AVSampleFormat, uint32> kSampleFormats[] = {
	{AV_SAMPLE_FMT_U8, B_AUDIO_UCHAR},
	{AV_SAMPLE_FMT_S16, B_AUDIO_SHORT},
	{AV_SAMPLE_FMT_S32, B_AUDIO_INT},
	{AV_SAMPLE_FMT_FLT, B_AUDIO_FLOAT},
	{AV_SAMPLE_FMT_DBL, B_AUDIO_DOUBLE},
};

// 8-bit Y'CbCr is named by its chroma sampling (planar, semi-planar and packed alike; full
// and limited range alike): FFmpeg's "yuv" formats are digital Y'CbCr, the kit's YCbCr
// codes. The kit's 32-bit RGB codes are host-endian words, so B_RGB32 is FFmpeg's bgr0 and
// the "(big)" codes are FFmpeg's byte-order-named 0rgb, rgb24, ... Formats the kit cannot
// hold (more than 8 bits, alpha planes, other orders) have no color space.
constexpr MappingRow<AVPixelFormat, color_space> kColorSpaces[] = {
	{AV_PIX_FMT_YUV420P, B_YCbCr420},
	{AV_PIX_FMT_YUVJ420P, B_YCbCr420},
	{AV_PIX_FMT_NV12, B_YCbCr420},
	{AV_PIX_FMT_NV21, B_YCbCr420},
	{AV_PIX_FMT_YUV422P, B_YCbCr422},
	{AV_PIX_FMT_YUVJ422P, B_YCbCr422},
	{AV_PIX_FMT_YUYV422, B_YCbCr422},
	{AV_PIX_FMT_UYVY422, B_YCbCr422},
	{AV_PIX_FMT_YUV411P, B_YCbCr411},
	{AV_PIX_FMT_UYYVYY411, B_YCbCr411},
	{AV_PIX_FMT_YUV444P, B_YCbCr444},
	{AV_PIX_FMT_YUVJ444P, B_YCbCr444},
	{AV_PIX_FMT_YUV410P, B_YUV9},
	{AV_PIX_FMT_GRAY8, B_GRAY8},
	{AV_PIX_FMT_MONOBLACK, B_GRAY1},
	{AV_PIX_FMT_MONOWHITE, B_GRAY1},
	{AV_PIX_FMT_PAL8, B_CMAP8},
	{AV_PIX_FMT_BGR0, B_RGB32},
	{AV_PIX_FMT_BGRA, B_RGBA32},
	{AV_PIX_FMT_0RGB, B_RGB32_BIG},
	{AV_PIX_FMT_ARGB, B_RGBA32_BIG},
	{AV_PIX_FMT_BGR24, B_RGB24},
	{AV_PIX_FMT_RGB24, B_RGB24_BIG},
	{AV_PIX_FMT_RGB565LE, B_RGB16},
	{AV_PIX_FMT_RGB565BE, B_RGB16_BIG},
	{AV_PIX_FMT_RGB555LE, B_RGB15},
	{AV_PIX_FMT_RGB555BE, B_RGB15_BIG},
};

// Field #1 is the field stored first. FFmpeg names the stored (coded) field first and the
// displayed-first field second: "tb" is top stored first, bottom shown first.
constexpr MappingRow<AVFieldOrder, FieldLayout> kFieldOrders[] = {
	{AV_FIELD_PROGRESSIVE, {1, 0}},
	{AV_FIELD_TT, {2, B_F1_DOMINANT | B_TOP_SCANLINE_F1}},
	{AV_FIELD_BB, {2, B_F1_DOMINANT | B_TOP_SCANLINE_F2}},
	{AV_FIELD_TB, {2, B_F2_DOMINANT | B_TOP_SCANLINE_F1}},
	{AV_FIELD_BT, {2, B_F2_DOMINANT | B_TOP_SCANLINE_F2}},
};

// Codecs whose pictures are square unless the container says otherwise. No pixel aspect
// in the bitstream at all: raw video, Sorenson H.263 (FLV), Microsoft's MPEG-4 variants
// and WMV 7/8, RealVideo 1 and 2, On2 VP3, VP6, VP8 and VP9 (whose display size is no
// aspect: FFmpeg reads none from it), Intel Indeo 2 to 5, and the lossless and palette
// codecs of screen and still pictures (QuickTime Animation, Graphics and Video, Cinepak,
// Microsoft Video 1 and RLE, ...). JPEG's JFIF header defaults to square (density 1:1);
// a Theora header's 0:0 means square, as Theora defines it.
// Codecs whose headers state an aspect (MPEG-1/2/4, H.263's 12:11, H.264, DV) are not
// here: where such a stream leaves it unspecified, it is unknown.
constexpr AVCodecID kSquarePixelCodecs[] = {
	AV_CODEC_ID_RAWVIDEO, AV_CODEC_ID_MJPEG, AV_CODEC_ID_FLV1, AV_CODEC_ID_MSMPEG4V1,
	AV_CODEC_ID_MSMPEG4V2, AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_WMV1, AV_CODEC_ID_WMV2,
	AV_CODEC_ID_RV10, AV_CODEC_ID_RV20, AV_CODEC_ID_VP3, AV_CODEC_ID_VP6, AV_CODEC_ID_VP6F,
	AV_CODEC_ID_VP6A, AV_CODEC_ID_VP8, AV_CODEC_ID_VP9, AV_CODEC_ID_THEORA, AV_CODEC_ID_INDEO2,
	AV_CODEC_ID_INDEO3, AV_CODEC_ID_INDEO4, AV_CODEC_ID_INDEO5, AV_CODEC_ID_PNG, AV_CODEC_ID_GIF,
	AV_CODEC_ID_BMP, AV_CODEC_ID_CINEPAK, AV_CODEC_ID_MSVIDEO1, AV_CODEC_ID_MSRLE,
	AV_CODEC_ID_QTRLE, AV_CODEC_ID_RPZA, AV_CODEC_ID_SMC, AV_CODEC_ID_HUFFYUV,
	AV_CODEC_ID_FFVHUFF, AV_CODEC_ID_UTVIDEO,
};

// Streams a container keeps for its own bookkeeping, which no player shows and which are
// no tracks: DVD navigation packets (PCI and DSI, in MPEG program streams' private stream
// 2) and Ogg Skeleton (tagged by the reader: FFmpeg names it no codec). Chapter and
// timecode tracks are not bookkeeping.
struct BookkeepingStream {
	AVCodecID codec;
	uint32 tag;  // 0: any
};
constexpr BookkeepingStream kBookkeepingStreams[] = {
	{AV_CODEC_ID_DVD_NAV, 0},
	{AV_CODEC_ID_NONE, kOggSkeletonTag},
};

// Streams that are neither audio nor video; attachments and the rest have no kit type.
constexpr MappingRow<AVMediaType, media_type> kOtherMediaTypes[] = {
	{AVMEDIA_TYPE_SUBTITLE, B_MEDIA_TEXT},
};

constexpr MappingRow<media_type, uint32> kKnowsBits[] = {
	{B_MEDIA_RAW_AUDIO, B_KNOWS_RAW_AUDIO},
	{B_MEDIA_ENCODED_AUDIO, B_KNOWS_ENCODED_AUDIO},
	{B_MEDIA_RAW_VIDEO, B_KNOWS_RAW_VIDEO},
	{B_MEDIA_ENCODED_VIDEO, B_KNOWS_ENCODED_VIDEO},
	{B_MEDIA_MIDI, B_KNOWS_MIDI},
	{B_MEDIA_TEXT, B_KNOWS_OTHER},
	{B_MEDIA_TIMECODE, B_KNOWS_OTHER},
	{B_MEDIA_UNKNOWN_TYPE, B_KNOWS_OTHER},
};

}  // namespace

MimeTypes QuickTimeBrandMimeTypes(const char* majorBrand)
{
	if (majorBrand == nullptr)
		return {"video/quicktime", "video/quicktime"};  // old QuickTime files have no brand
	std::string key(majorBrand, strnlen(majorBrand, 3));
	while (!key.empty() && key.back() == ' ')
		key.pop_back();
	return FindMapping(kQuickTimeBrands, key.c_str()).value_or(kMp4Brand);
}

std::optional<RawAudioCodec> RawAudioCodecFor(AVCodecID codec)
{
	return FindMapping(kRawAudioCodecs, codec);
}

AVCodecID BigEndianPcmFor(AVCodecID codec)
{
	return FindMapping(kBigEndianPcm, codec).value_or(codec);
}

int StoredSamplesPerRateUnit(AVCodecID codec)
{
	return FindMapping(kStoredSamplesPerRateUnit, codec).value_or(1);
}

uint32 AudioSampleFormatFor(AVSampleFormat format)
{
	return FindMapping(kSampleFormats, av_get_packed_sample_fmt(format)).value_or(0u);
}

color_space ColorSpaceFor(AVPixelFormat format)
{
	return FindMapping(kColorSpaces, format).value_or(B_NO_COLOR_SPACE);
}

FieldLayout FieldLayoutFor(AVFieldOrder order)
{
	return FindMapping(kFieldOrders, order).value_or(FieldLayout{0, 0});
}

bool HasSquarePixelsByDefault(AVCodecID codec)
{
	return IsListed(kSquarePixelCodecs, codec);
}

bool IsBookkeepingStream(const AVCodecParameters& codec)
{
	if (codec.codec_type != AVMEDIA_TYPE_DATA)
		return false;
	for (const BookkeepingStream& row : kBookkeepingStreams) {
		if (row.codec == codec.codec_id && (row.tag == 0 || row.tag == codec.codec_tag))
			return true;
	}
	return false;
}

media_type OtherMediaTypeFor(AVMediaType type)
{
	return FindMapping(kOtherMediaTypes, type).value_or(B_MEDIA_UNKNOWN_TYPE);
}

uint32 KnowsBitFor(media_type type)
{
	return FindMapping(kKnowsBits, type).value_or(0u);
}
