// The README's table of exact and estimated values is the reader's container table
// (helper/ffmpeg/Containers.h) in words: its rows are printed here from the table and
// compared with README.md. A failure shows the rows as the table has them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ffmpeg/Containers.h"

namespace {

constexpr const char* kHeader = "| Container | Video length | Video duration | Audio length |";
constexpr const char* kNone = "—";

const char* QualifierOf(Tracks tracks)
{
	switch (tracks) {
		case Tracks::Pcm:
			return "PCM";
		case Tracks::NotPcm:
			return "other audio";
		case Tracks::Flac:
			return "FLAC";
		case Tracks::Any:
			break;
	}
	return "others";
}

// Ways of one exactness after each other are one step: "exact, from the header", or
// "exact: PCM from the index, other audio from ..."; steps are joined by "; else ".
std::string WaysText(const Ways& ways)
{
	std::vector<std::vector<Way>> steps;
	for (const Way& way : ways) {
		if (way.source == Source::None)
			continue;
		if (steps.empty() || FactsOf(steps.back().front().source).exactness != FactsOf(way.source).exactness)
			steps.emplace_back();
		steps.back().push_back(way);
	}
	if (steps.empty())
		return kNone;
	std::string text;
	for (const auto& step : steps) {
		if (!text.empty())
			text += "; else ";
		text += ExactnessName(FactsOf(step.front().source).exactness);
		const bool plain = step.size() == 1 && step.front().tracks == Tracks::Any;
		if (plain) {
			const std::string facts = FactsOf(step.front().source).text;
			text += facts.empty() ? "" : ", " + facts;
			continue;
		}
		text += ":";
		for (size_t i = 0; i < step.size(); ++i) {
			text += i == 0 ? " " : ", ";
			text += std::string(QualifierOf(step[i].tracks)) + " " + FactsOf(step[i].source).text;
		}
	}
	return text;
}

std::string VideoDurationText(const Container& container)
{
	if (container.videoDuration == DurationSource::None)
		return kNone;
	bool counted = false;
	for (const Way& way : container.video)
		counted = counted || way.source == Source::Packets;
	const DurationFacts facts = FactsOf(container.videoDuration);
	return std::string(counted ? "counted; else " : "") + ExactnessName(facts.exactness) + ", " + facts.text;
}

// The README's rows, in the table's order: rows beside each other that say the same are one.
std::vector<std::string> TableRows()
{
	struct Row {
		Shown shown;
		std::vector<std::string> names;
		std::string cells;
	};
	std::vector<Row> rows;
	for (const Container* container = BeginContainers(); container != EndContainers(); ++container) {
		if (container->shown == Shown::No)
			continue;
		const std::string cells = " | " + WaysText(container->video) + " | " + VideoDurationText(*container)
			+ " | " + WaysText(container->audio) + " |";
		if (!rows.empty() && rows.back().shown == container->shown && rows.back().cells == cells) {
			if (rows.back().names.back() != container->name)
				rows.back().names.push_back(container->name);
			continue;
		}
		rows.push_back({container->shown, {container->name}, cells});
	}
	std::vector<std::string> lines = {kHeader, "|---|---|---|---|"};
	for (const Row& row : rows) {
		std::string names = row.shown == Shown::RawStream ? "Raw elementary streams: " : "";
		for (size_t i = 0; i < row.names.size(); ++i)
			names += (i == 0 ? "" : ", ") + row.names[i];
		lines.push_back("| " + names + row.cells);
	}
	return lines;
}

// The README's table that begins with kHeader, line by line.
std::vector<std::string> ReadmeRows()
{
	std::ifstream readme(VANTORA_README);
	std::vector<std::string> lines;
	bool inTable = false;
	for (std::string line; std::getline(readme, line);) {
		inTable = inTable ? line.starts_with("|") : line == kHeader;
		if (inTable)
			lines.push_back(line);
	}
	return lines;
}

TEST(ContainerTable, ReadmeTableIsTheTableInWords)
{
	const std::vector<std::string> expected = TableRows();
	std::ostringstream rows;
	for (const std::string& line : expected)
		rows << line << "\n";
	EXPECT_EQ(ReadmeRows(), expected) << "README.md's table should read:\n" << rows.str();
}

// Every row names its demuxer once, and the README's name of each demuxer shown.
TEST(ContainerTable, EachDemuxerHasOneRow)
{
	for (const Container* row = BeginContainers(); row != EndContainers(); ++row) {
		SCOPED_TRACE(row->demuxer);
		EXPECT_EQ(&ContainerFor(row->demuxer), row);
		EXPECT_TRUE(row->shown == Shown::No || row->name[0] != '\0');
	}
}

// The ways of a kind end in an estimate, and nothing is tried after one.
TEST(ContainerTable, WaysEndInAnEstimate)
{
	for (const Container* row = BeginContainers(); row != EndContainers(); ++row) {
		for (const Ways* ways : {&row->video, &row->audio}) {
			SCOPED_TRACE(row->demuxer);
			Source last = Source::None;
			for (const Way& way : *ways) {
				if (way.source == Source::None)
					continue;
				EXPECT_NE(last, Source::Duration) << "a way after the estimate";
				last = way.source;
			}
			EXPECT_TRUE(last == Source::None || last == Source::Duration);
		}
	}
}

}  // namespace
