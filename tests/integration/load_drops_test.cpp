// Many drops on one window: every one is reported, in order, and the last report is what
// the window shows, under the last file's name.
#include "load_support.h"

#include "report/FileReport.h"

namespace {

using namespace load_test;

using ManyDrops = AppTest;

TEST_F(ManyDrops, AThousandDropsEndWithTheLastFilesReportUnderItsName)
{
	const int drops = 1000;
	// Media of several kinds, and files that are none, so that every path of a report runs.
	const std::vector<std::string> cycle = {
		Fixture("wav-s16-stereo-44100.wav"),
		Fixture("mp4-h264-320x240-25-aac-44100.mp4"),
		Fixture("notes.txt"),
		Fixture("flac-s16-stereo-44100.flac"),
		Fixture("truncated-header.wav"),
	};
	const std::string last = Fixture("mkv-h264-flac-48000-vorbis-44100-srt.mkv");
	const std::string expected = ReportFile(last);
	ASSERT_TRUE(expected.starts_with("BMediaFile info :\n")) << expected;

	GatedReaders readers("");
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		for (int i = 0; i + 1 < drops; ++i)
			ASSERT_TRUE(DropFiles(window, {cycle[static_cast<size_t>(i) % cycle.size()]}));
		ASSERT_TRUE(DropFiles(window, {last}));

		ASSERT_TRUE(WaitFor([&] { return readers.ledger.destroyed.load() == drops; },
			kLoadTimeoutMs))
			<< readers.ledger.destroyed.load() << " of " << drops << " reports done";
		EXPECT_TRUE(WaitFor([&] {
			return ShownTitle(window) == "mkv-h264-flac-48000-vorbis-44100-srt.mkv" &&
				ShownText(window) == expected;
		}));
		EXPECT_EQ(ShownText(window), expected);
		EXPECT_EQ(window.Title(), "mkv-h264-flac-48000-vorbis-44100-srt.mkv");
		// Each drop made one reader, and none is left.
		EXPECT_EQ(readers.ledger.opened.load(), drops);
		// The window still answers: a new drop replaces the whole text.
		ASSERT_TRUE(DropFiles(window, {Fixture("notes.txt")}));
		EXPECT_TRUE(WaitFor([&] { return ShownText(window) == "Not a valid media file\n"; }));
		EXPECT_EQ(ShownTitle(window), "notes.txt");
	});
	EXPECT_EQ(readers.ledger.opened.load(), drops + 1);
	EXPECT_EQ(readers.ledger.destroyed.load(), drops + 1);
	EXPECT_EQ(app.CountWindows(), 0);
}

}  // namespace
