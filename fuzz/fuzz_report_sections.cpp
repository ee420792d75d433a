// The report sections on records whose every byte comes from the fuzzer: any number, any
// enumeration value, text members with or without their NUL. Each record sits alone in a
// heap block of its own size, so a read past it is caught by AddressSanitizer; a section
// must hand back all 512 bytes of the prefix as it found them, write every line of a
// record under the prefix it was called with, and show a text member as exactly the
// bytes of its array up to the first NUL. Then the whole drop handler on a scripted file
// whose statuses, counts and records are fuzzed as well.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "report/FileReport.h"
#include "report/VantoraView.h"
#include "report_scripted_media.h"

class VantoraViewProbe {
public:
	static char* Prefix(VantoraView& view) { return view.fPrefix; }
	static constexpr size_t kPrefixSize = sizeof(VantoraView::fPrefix);
};

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = {})
{
	std::fprintf(stderr, "fuzz_report_sections: %s\n%s\n", what, detail.c_str());
	std::abort();
}

template <typename Record>
std::unique_ptr<Record> FuzzedRecord(FuzzedDataProvider& data)
{
	auto record = std::make_unique<Record>();
	const auto bytes = data.ConsumeBytes<unsigned char>(sizeof(Record));
	if (!bytes.empty())
		std::memcpy(static_cast<void*>(record.get()), bytes.data(), bytes.size());
	return record;
}

template <size_t N>
std::string TextOf(const char (&text)[N])
{
	return std::string(text, strnlen(text, N));
}

// A view as the drop handler leaves it before a section runs: empty, the insertion point at
// its start, and a prefix of up to 24 fuzzed characters. The bytes past the prefix's NUL
// are fuzzed too: a section must restore those as well.
class SectionRun {
public:
	explicit SectionRun(FuzzedDataProvider& data)
	{
		fView.Delete(0, fView.TextLength());
		fView.Select(0, 0);
		char* prefix = VantoraViewProbe::Prefix(fView);
		const auto garbage = data.ConsumeBytes<char>(VantoraViewProbe::kPrefixSize);
		if (!garbage.empty())
			std::memcpy(prefix, garbage.data(), garbage.size());
		fPrefixText = data.ConsumeRandomLengthString(24);
		fPrefixText.resize(strnlen(fPrefixText.c_str(), fPrefixText.size()));
		// Prefix words end in a blank, never in a newline.
		for (char& c : fPrefixText) {
			if (c == '\n')
				c = ' ';
		}
		std::memcpy(prefix, fPrefixText.c_str(), fPrefixText.size() + 1);
		std::memcpy(fSaved, prefix, sizeof(fSaved));
	}

	VantoraView& View() { return fView; }
	const std::string& PrefixText() const { return fPrefixText; }
	std::string Text() const { return fView.Text(); }

	void ExpectPrefixRestored(const char* section)
	{
		if (std::memcmp(fSaved, VantoraViewProbe::Prefix(fView), sizeof(fSaved)) != 0)
			Fail("the prefix changed across", section);
	}

	// Every line begins with the caller's prefix followed by `word`.
	void ExpectEveryLineUnder(const std::string& word)
	{
		const std::string text = Text();
		const std::string start = fPrefixText + word;
		for (size_t line = 0; line < text.size();) {
			if (text.compare(line, start.size(), start) != 0)
				Fail("a line without its prefix", text.substr(line, 200));
			const size_t end = text.find('\n', line);
			if (end == std::string::npos)
				Fail("a line without its newline", text.substr(line, 200));
			line = end + 1;
		}
	}

	void ExpectLine(const std::string& line)
	{
		if (Text().find(fPrefixText + line) == std::string::npos)
			Fail("a missing line", fPrefixText + line);
	}

private:
	VantoraView fView{BRect(0, 0, 299, 299)};
	std::string fPrefixText;
	char fSaved[VantoraViewProbe::kPrefixSize];
};

void FuzzMediaFormat(FuzzedDataProvider& data)
{
	SectionRun run(data);
	const auto format = FuzzedRecord<media_format>(data);
	run.View().PrintMediaFormat(*format);
	run.ExpectPrefixRestored("PrintMediaFormat");
	run.ExpectEveryLineUnder("media_format ");
}

void FuzzFileFormat(FuzzedDataProvider& data)
{
	SectionRun run(data);
	const auto format = FuzzedRecord<media_file_format>(data);
	run.View().PrintMediaFileFormat(*format);
	run.ExpectPrefixRestored("PrintMediaFileFormat");
	const std::string section = "media_file_format ";
	run.ExpectLine(section + "mime type : " + TextOf(format->mime_type) + "\n");
	run.ExpectLine(section + "pretty name : " + TextOf(format->pretty_name) + "\n");
	run.ExpectLine(section + "short name : " + TextOf(format->short_name) + "\n");
	run.ExpectLine(section + "file extension : " + TextOf(format->file_extension) + "\n");
}

void FuzzCodecInfo(FuzzedDataProvider& data)
{
	SectionRun run(data);
	const auto info = FuzzedRecord<media_codec_info>(data);
	run.View().PrintMediaCodecInfo(*info);
	run.ExpectPrefixRestored("PrintMediaCodecInfo");
	run.ExpectLine("media_codec_info pretty name : " + TextOf(info->pretty_name) + "\n");
	run.ExpectLine("media_codec_info short name : " + TextOf(info->short_name) + "\n");
}

// The drop's own checks count report lines, so the texts of its records stay on their lines;
// the section runs above give the text members every byte.
template <size_t N>
void KeepOnItsLine(char (&text)[N])
{
	std::replace(text, text + N, '\n', ' ');
}

status_t FuzzedStatus(FuzzedDataProvider& data)
{
	// Mostly success, so that the sections behind a status are reached.
	return data.ConsumeBool() ? B_OK : data.ConsumeIntegral<status_t>();
}

MediaRecords FuzzedFile(FuzzedDataProvider& data)
{
	MediaRecords file = AnsweringFile();
	file.init = data.ConsumeIntegralInRange(0, 7) == 0 ? data.ConsumeIntegral<status_t>() : B_OK;
	if (data.ConsumeBool()) {
		std::string copyright = data.ConsumeRandomLengthString(1200);
		copyright.resize(strnlen(copyright.c_str(), copyright.size()));
		std::replace(copyright.begin(), copyright.end(), '\n', ' ');
		file.copyright = copyright;
	}
	file.fileFormatStatus = FuzzedStatus(data);
	file.fileFormat = *FuzzedRecord<media_file_format>(data);
	KeepOnItsLine(file.fileFormat.mime_type);
	KeepOnItsLine(file.fileFormat.pretty_name);
	KeepOnItsLine(file.fileFormat.short_name);
	KeepOnItsLine(file.fileFormat.file_extension);
	const int tracks = data.ConsumeIntegralInRange(0, 6);
	for (int i = 0; i < tracks; ++i) {
		TrackRecords track;
		track.present = data.ConsumeIntegralInRange(0, 7) != 0;
		track.init = FuzzedStatus(data);
		track.frames = data.ConsumeIntegral<int64>();
		track.duration = data.ConsumeIntegral<bigtime_t>();
		track.encodedStatus = FuzzedStatus(data);
		track.encoded = *FuzzedRecord<media_format>(data);
		track.decodedStatus = FuzzedStatus(data);
		track.decoded = *FuzzedRecord<media_format>(data);
		track.codecStatus = FuzzedStatus(data);
		track.codec = *FuzzedRecord<media_codec_info>(data);
		KeepOnItsLine(track.codec.pretty_name);
		KeepOnItsLine(track.codec.short_name);
		file.tracks.push_back(track);
	}
	// A count that disagrees with the tracks there are, negative ones included.
	file.trackCount = static_cast<int32>(file.tracks.size());
	if (data.ConsumeIntegralInRange(0, 3) == 0)
		file.trackCount = data.ConsumeIntegralInRange<int32>(-3, 8);
	file.releaseStatus = FuzzedStatus(data);
	return file;
}

size_t CountOf(const std::string& text, const std::string& what)
{
	size_t count = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		++count;
	return count;
}

void FuzzDrop(FuzzedDataProvider& data)
{
	const MediaRecords script = FuzzedFile(data);
	ScriptedMedia media(script);
	const FileReport report = MakeFileReport("/fuzz/scripted.file");
	if (report.title != "scripted.file")
		Fail("the title is not the leaf name", report.title);
	if (script.init != B_OK) {
		if (report.text != "Not a valid media file\n")
			Fail("an invalid file gave more than its one line", report.text);
		return;
	}
	if (report.text.rfind("BMediaFile info :\n", 0) != 0)
		Fail("the report does not begin with the file header", report.text.substr(0, 200));
	const int32 count = script.trackCount;
	if (CountOf(report.text, "\nBMediaTrack #") != static_cast<size_t>(count > 0 ? count : 0))
		Fail("the track sections do not match the track count", std::to_string(count));
	if (media.Log().readersAlive != 0)
		Fail("the reader outlived the drop");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
	FuzzedDataProvider data(bytes, size);
	switch (data.ConsumeIntegralInRange(0, 3)) {
		case 0:
			FuzzMediaFormat(data);
			break;
		case 1:
			FuzzFileFormat(data);
			break;
		case 2:
			FuzzCodecInfo(data);
			break;
		default:
			FuzzDrop(data);
			break;
	}
	return 0;
}
