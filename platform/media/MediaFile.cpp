/*
 * Opens one file through a MediaReader and keeps the status of that opening, which decides whether
 * later calls reach the reader at all. Texts are rewritten on their way out, in the form chosen at
 * construction. Tracks are opened on request and owned here, and they must be destroyed before the
 * reader that made them.
 */
#include "media/MediaFile.h"

#include <mutex>
#include <utility>

#include "kit/Entry.h"
#include "kit/PrintableText.h"
#include "media/MediaReader.h"
#include "media/RecordText.h"

namespace {

std::mutex gFactoryMutex;
MediaReaderFactory gFactory;

std::unique_ptr<MediaReader> MakeReader(const entry_ref& ref)
{
	// The copy is taken under the lock but called after it is released, so a slow opening does not
	// hold up other threads, and replacing the factory meanwhile cannot destroy the one in use.
	MediaReaderFactory factory;
	{
		std::lock_guard guard(gFactoryMutex);
		factory = gFactory;
	}
	return factory ? factory(ref) : OpenIsolatedReader(ref);
}

}  // namespace

void SetMediaReaderFactory(MediaReaderFactory factory)
{
	std::lock_guard guard(gFactoryMutex);
	gFactory = std::move(factory);
}

BMediaFile::BMediaFile(const entry_ref* ref, FileText text) : fText(text), fInitStatus(B_BAD_VALUE)
{
	if (ref == nullptr)
		return;
	fReader = MakeReader(*ref);
	// A missing reader becomes B_NO_MEMORY, so B_OK implies a non-null fReader; the methods below
	// rely on that.
	fInitStatus = fReader ? fReader->InitCheck() : B_NO_MEMORY;
	if (fInitStatus != B_OK)
		return;
	if (const char* copyright = fReader->Copyright(); copyright != nullptr)
		fCopyright = fText == FileText::Escaped ? PrintableText(copyright) : WellFormedText(copyright);
}

BMediaFile::~BMediaFile()
{
	// Tracks go before the reader they came from.
	fTracks.clear();
	fReader.reset();
}

status_t BMediaFile::InitCheck() const
{
	return fInitStatus;
}

std::string BMediaFile::FailureReason() const
{
	return fInitStatus != B_OK && fReader ? fReader->FailureReason() : std::string();
}

const char* BMediaFile::Copyright() const
{
	return fCopyright ? fCopyright->c_str() : nullptr;
}

int32 BMediaFile::CountTracks() const
{
	return fInitStatus == B_OK ? fReader->CountTracks() : 0;
}

status_t BMediaFile::GetFileFormatInfo(media_file_format* info) const
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	if (info == nullptr)
		return B_BAD_VALUE;
	const status_t status = fReader->GetFileFormatInfo(info);
	if (status == B_OK && fText == FileText::Escaped) {
		MakeRecordTextPrintable(info->mime_type);
		MakeRecordTextPrintable(info->pretty_name);
		MakeRecordTextPrintable(info->short_name);
		MakeRecordTextPrintable(info->file_extension);
	} else if (status == B_OK) {
		MakeRecordTextWellFormed(info->mime_type);
		MakeRecordTextWellFormed(info->pretty_name);
		MakeRecordTextWellFormed(info->short_name);
		MakeRecordTextWellFormed(info->file_extension);
	}
	return status;
}

BMediaTrack* BMediaFile::TrackAt(long index)
{
	// The range is checked as a long, before the cast to int32 could wrap a large index into a
	// valid one.
	if (fInitStatus != B_OK || index < 0 || index >= CountTracks())
		return nullptr;
	auto reader = fReader->OpenTrack(static_cast<int32>(index));
	if (!reader)
		return nullptr;
	// Asking twice for one index opens two tracks. Growing the vector moves only the owning
	// pointers, so tracks handed out earlier stay valid.
	fTracks.push_back(std::make_unique<BMediaTrack>(std::move(reader), fText));
	return fTracks.back().get();
}

status_t BMediaFile::ReleaseAllTracks()
{
	if (fInitStatus != B_OK)
		return fInitStatus;
	// Every pointer TrackAt has returned dangles from here on.
	fTracks.clear();
	return fReader->ReleaseAllTracks();
}
