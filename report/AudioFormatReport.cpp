// The audio records: raw audio, encoded audio and the parts they share.
#include "report/NameTable.h"
#include "report/PrefixScope.h"
#include "report/VantoraView.h"

void VantoraView::PrintMediaMultiAudioFormat(const media_multi_audio_format& format)
{
	PrefixScope scope(*this, "media_multi_audio_format ");
	// The one record goes to both printers, as it converts to the raw format and to the multi
	// audio info alike.
	PrintMediaRawAudioFormat(format);
	PrintMediaMultiAudioInfo(format);
}

void VantoraView::PrintMediaEncodedAudioFormat(const media_encoded_audio_format& format)
{
	PrefixScope scope(*this, "media_encoded_audio_format ");
	PrintMediaRawAudioFormat(format.output);
	PrintLine("bit rate : %f\n", format.bit_rate);
	// The cast selects the PrintLine for unsigned long, which "%lu" requires; that overload
	// narrows to 32 bits again, so a 32-bit value prints unchanged.
	PrintLine("frame size : %lu\n", static_cast<unsigned long>(format.frame_size));
	PrintMediaMultiAudioInfo(format.multi_info);
}

void VantoraView::PrintMediaRawAudioFormat(const media_raw_audio_format& format)
{
	PrefixScope scope(*this, "media_raw_audio_format ");
	PrintLine("frame rate : %f\n", format.frame_rate);
	PrintLine("channel count : %lu\n", static_cast<unsigned long>(format.channel_count));
	PrintMediaRawAudioFormatFormat(format.format);
	PrintByteOrder(format.byte_order);
	PrintLine("buffer size : %lu\n", static_cast<unsigned long>(format.buffer_size));
}

void VantoraView::PrintMediaMultiAudioInfo(const media_multi_audio_info& info)
{
	PrefixScope scope(*this, "media_multi_audio_info ");
	// Masks print in hexadecimal without a leading 0x: 16 shows as "10".
	PrintLine("channel mask : %lx\n", static_cast<unsigned long>(info.channel_mask));
	PrintLine("valid bits : %hd\n", static_cast<short>(info.valid_bits));
	PrintLine("matrix mask : %hx\n", static_cast<unsigned short>(info.matrix_mask));
}

void VantoraView::PrintMediaRawAudioFormatFormat(uint32 format)
{
	PrefixScope scope(*this, "format : ");
	// The name is itself the format, one that takes no values, so a percent sign in the table has
	// to be doubled.
	PrintLine(NameOf(kSampleFormatNames, format));
}

void VantoraView::PrintByteOrder(uint32 byteOrder)
{
	// The name found completes the line that this prefix begins.
	PrefixScope scope(*this, "byte_order : ");
	PrintLine(NameOf(kByteOrderNames, byteOrder));
}
