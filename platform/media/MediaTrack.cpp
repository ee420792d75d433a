/*
 * Passes the questions about one stream on to the TrackReader it owns, which must not be null
 * because it is called unchecked. A null output pointer is answered with B_BAD_VALUE before the
 * reader sees it.
 */
#include "media/MediaTrack.h"

#include "media/MediaReader.h"
#include "media/RecordText.h"

BMediaTrack::BMediaTrack(std::unique_ptr<TrackReader> reader, FileText text)
	: fReader(std::move(reader)), fText(text)
{
}

BMediaTrack::~BMediaTrack() = default;

status_t BMediaTrack::InitCheck() const
{
	return fReader->InitCheck();
}

int64 BMediaTrack::CountFrames() const
{
	return fReader->CountFrames();
}

bigtime_t BMediaTrack::Duration() const
{
	return fReader->Duration();
}

TrackExactness BMediaTrack::ValueExactness() const
{
	return fReader->ValueExactness();
}

status_t BMediaTrack::EncodedFormat(media_format* format) const
{
	return format != nullptr ? fReader->EncodedFormat(format) : B_BAD_VALUE;
}

status_t BMediaTrack::DecodedFormat(media_format* format)
{
	return format != nullptr ? fReader->DecodedFormat(format) : B_BAD_VALUE;
}

status_t BMediaTrack::GetCodecInfo(media_codec_info* info) const
{
	if (info == nullptr)
		return B_BAD_VALUE;
	const status_t status = fReader->GetCodecInfo(info);
	// Only a successful answer has its names rewritten, in place; after a failure the record may
	// hold nothing meaningful, so it is left as the reader left it.
	if (status == B_OK && fText == FileText::Escaped) {
		MakeRecordTextPrintable(info->pretty_name);
		MakeRecordTextPrintable(info->short_name);
	} else if (status == B_OK) {
		MakeRecordTextWellFormed(info->pretty_name);
		MakeRecordTextWellFormed(info->short_name);
	}
	return status;
}
