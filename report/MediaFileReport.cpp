// The drop handler and the file and track sections.
#include <cstring>
#include <memory>

#include "PrefixScope.h"
#include "VantoraView.h"
#include "kit/Entry.h"
#include "kit/PrintableText.h"
#include "kit/Message.h"
#include "kit/Window.h"
#include "media/MediaFile.h"
#include "media/MediaTrack.h"

void VantoraView::MessageReceived(BMessage* message)
{
	fPrefix[0] = '\0';
	if (message == nullptr || !message->WasDropped()) {
		BTextView::MessageReceived(message);
		return;
	}

	Delete(0, TextLength());
	fFileStatus = B_NO_INIT;
	fFileFailure.clear();
	entry_ref ref;
	if (message->FindRef("refs", &ref) != B_OK) {
		BTextView::MessageReceived(message);
		return;
	}
	Select(0, 0);
	// The name as it is, but no control or bidirectional override of it reaches the title bar.
	if (BWindow* window = Window(); window != nullptr)
		window->SetTitle(PrintableTitle(ref.name()).c_str());

	const auto file = std::make_unique<BMediaFile>(&ref);
	fFileStatus = file->InitCheck();
	if (fFileStatus != B_OK) {
		fFileFailure = file->FailureReason();
		PrintLine("Not a valid media file\n");
	} else {
		PrintMediaFile(file.get());
	}
}

void VantoraView::PrintMediaFile(BMediaFile* file)
{
	PrintLine("BMediaFile info :\n");
	if (const char* copyright = file->Copyright(); copyright != nullptr)
		PrintLine("copyright : %s\n", copyright);
	else
		PrintLine("No copyright info\n");

	const int32 trackCount = file->CountTracks();
	PrintLine("%ld track(s)\n", static_cast<long>(trackCount));

	media_file_format fileFormat{};
	if (const status_t status = file->GetFileFormatInfo(&fileFormat); status != B_OK)
		PrintLine("Error in GetFormatFileInfo : %s\n", std::strerror(status));
	else
		PrintMediaFileFormat(fileFormat);

	for (int32 i = 0; i < trackCount; ++i) {
		PrintLine("\nBMediaTrack #%ld info :\n", static_cast<long>(i));
		BMediaTrack* track = file->TrackAt(i);
		if (track == nullptr) {
			PrintLine("NULL track\n");
			continue;
		}
		if (const status_t status = track->InitCheck(); status != B_OK) {
			PrintLine("error initializing track : %s\n", std::strerror(status));
			continue;
		}
		PrintMediaTrack(track);
	}

	if (const status_t status = file->ReleaseAllTracks(); status != B_OK)
		PrintLine("\nerror in ReleaseAllTracks : %s\n", std::strerror(status));
}

void VantoraView::PrintMediaTrack(BMediaTrack* track)
{
	PrefixScope entry(*this);
	// int64 is `long` here: pick the 64-bit overload explicitly.
	PrintLine("BMediaTrack length : %Ld frames\n", static_cast<long long>(track->CountFrames()));
	PrintLine("BMediaTrack duration : %Ld microseconds\n",
		static_cast<long long>(track->Duration()));

	// One record: the decoder is asked for the encoded format as its request.
	media_format format;
	if (const status_t status = track->EncodedFormat(&format); status != B_OK) {
		PrintLine("error getting encoded media format : %s\n", std::strerror(status));
	} else {
		entry.Append("encoded ");
		PrintMediaFormat(format);
	}
	entry.Restore();

	if (const status_t status = track->DecodedFormat(&format); status != B_OK) {
		PrintLine("error getting decoded media format : %s\n", std::strerror(status));
	} else {
		entry.Append("decoded ");
		PrintMediaFormat(format);
	}
	entry.Restore();

	media_codec_info codec{};
	if (const status_t status = track->GetCodecInfo(&codec); status != B_OK)
		PrintLine("error getting media : %s\n", std::strerror(status));
	else
		PrintMediaCodecInfo(codec);
}
