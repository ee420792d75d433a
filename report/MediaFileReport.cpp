// The file section: copyright, track count, file format, then each track's section.
#include <cstring>

#include "report/VantoraView.h"
#include "media/MediaFile.h"
#include "media/MediaTrack.h"

// Writes the report of one open file from top to bottom. A query that fails puts an error line in
// its place and the rest still runs. Tracks are borrowed from the file between TrackAt and the
// closing ReleaseAllTracks, so file must not be null and no track pointer may be kept past this
// call.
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
		// A bad track costs only its own section: the loop goes on, and later tracks keep their
		// index in the heading.
		if (const status_t status = track->InitCheck(); status != B_OK) {
			PrintLine("error initializing track : %s\n", std::strerror(status));
			continue;
		}
		PrintMediaTrack(track);
	}

	if (const status_t status = file->ReleaseAllTracks(); status != B_OK)
		PrintLine("\nerror in ReleaseAllTracks : %s\n", std::strerror(status));
}
