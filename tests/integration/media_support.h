// Reading the report of a fixture: the file's section, one track's section, and the value
// on the line that a given prefix and label begin.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "report/FileReport.h"

namespace media_test {

inline std::string Fixture(const std::string& name)
{
	return std::string(VANTORA_FIXTURE_DIR) + "/" + name;
}

// Lines that begin with `key` (prefix and label up to " : "), each with what follows it.
inline std::vector<std::string> ValuesOf(const std::string& section, const std::string& key)
{
	std::vector<std::string> values;
	const std::string start = key + " : ";
	size_t line = 0;
	while (line < section.size()) {
		size_t end = section.find('\n', line);
		if (end == std::string::npos)
			end = section.size();
		if (section.compare(line, start.size(), start) == 0)
			values.push_back(section.substr(line + start.size(), end - line - start.size()));
		line = end + 1;
	}
	return values;
}

// The one value of `key`; "<missing>" or "<repeated>" when there is not exactly one.
inline std::string ValueOf(const std::string& section, const std::string& key)
{
	const auto values = ValuesOf(section, key);
	if (values.empty())
		return "<missing>";
	return values.size() == 1 ? values.front() : "<repeated>";
}

// The decimal number of `key`, followed by nothing or by its unit (" frames").
inline long long NumberOf(const std::string& section, const std::string& key,
	const std::string& unit = "")
{
	const std::string value = ValueOf(section, key);
	char* end = nullptr;
	const long long number = std::strtoll(value.c_str(), &end, 10);
	const std::string rest = end;
	EXPECT_TRUE(end != value.c_str() && rest == (unit.empty() ? "" : " " + unit))
		<< key << " is not a number of " << (unit.empty() ? "anything" : unit) << ": " << value;
	return number;
}

inline long long FramesOf(const std::string& track)
{
	return NumberOf(track, "BMediaTrack length", "frames");
}

inline long long MicrosecondsOf(const std::string& track)
{
	return NumberOf(track, "BMediaTrack duration", "microseconds");
}

// The lines from "\nBMediaTrack #index info :\n" up to the next track's, or the end.
inline std::string TrackSection(const std::string& report, int index)
{
	const std::string header = "\nBMediaTrack #" + std::to_string(index) + " info :\n";
	const size_t start = report.find(header);
	if (start == std::string::npos)
		return {};
	const size_t end = report.find("\nBMediaTrack #", start + header.size());
	return report.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// Everything before the first track.
inline std::string FileSection(const std::string& report)
{
	return report.substr(0, report.find("\nBMediaTrack #"));
}

// Prefixes of the format records, as the report writes them.
inline const std::string kStoredRawAudio = "encoded media_format media_multi_audio_format ";
inline const std::string kStoredEncodedAudio = "encoded media_format media_encoded_audio_format ";
inline const std::string kDecodedAudio = "decoded media_format media_multi_audio_format ";
inline const std::string kStoredRawVideo = "encoded media_format media_raw_video_format ";
inline const std::string kStoredEncodedVideo =
	"encoded media_format media_encoded_video_format media_raw_video_format ";
inline const std::string kDecodedVideo = "decoded media_format media_raw_video_format ";
inline const std::string kRawAudio = "media_raw_audio_format ";
inline const std::string kAudioInfo = "media_multi_audio_info ";
inline const std::string kDisplay = "media_video_display_info ";

}  // namespace media_test
