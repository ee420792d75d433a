// The caller's check of the parsing helper's answer, on any bytes a subverted helper could
// send. An answer that passes must be exactly what encoding its records gives back (nothing
// ignored, nothing trailing), and a report made from it must be one a user can see.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "report/FileReport.h"
#include "kit/Entry.h"
#include "media/MediaReader.h"
#include "media/MediaRecords.h"
#include "wire/Messages.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
	std::fprintf(stderr, "fuzz_wire_answer: %s\n", what);
	std::abort();
}

MediaRecords gRecords;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	SetMediaReaderFactory([](const entry_ref&) { return ReplayRecords(gRecords); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	const std::span<const uint8> message(bytes, size);
	auto records = wire::DecodeAnswer(message);
	if (!records)
		return 0;
	const std::string again = wire::EncodeAnswer(*records);
	if (again.size() != size || again.compare(0, size, reinterpret_cast<const char*>(bytes), size) != 0)
		Fail("an accepted answer is not what its records encode to");
	if (records->init != B_OK && (records->copyright || !records->tracks.empty()))
		Fail("a failed file carries records");

	gRecords = std::move(*records);
	const FileReport report = MakeFileReport("/answer");
	const bool valid = report.text.rfind("BMediaFile info :\n", 0) == 0;
	if (report.status == B_OK ? !valid : report.text != "Not a valid media file\n")
		Fail("the report of an accepted answer has neither shape");
	return 0;
}
