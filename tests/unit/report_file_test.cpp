// The drop handler and the file and track sections, on scripted media files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "report/FileReport.h"
#include "kit/GraphicsDefs.h"
#include "kit/Message.h"
#include "kit/Window.h"
#include "report_scripted_media.h"
#include "report_support.h"

namespace {

using namespace std::string_literals;

// A main window without a display, holding the info view.
struct DropTarget {
	// Must be declared before the view, whose initializer calls window.Bounds(). The title is what
	// a test sees as long as no file has been reported.
	BWindow window{BRect(100, 100, 399, 399), "Vantora.C", B_TITLED_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, 0};
	VantoraView* view = new VantoraView(window.Bounds());

	// Hands the view to the window; this struct keeps the pointer only to send messages to it and
	// read its text.
	DropTarget() { window.AddChild(view); }

	// Dispatches directly on the calling thread while holding the window's lock, so a test can
	// read the title and text as soon as this returns.
	void Send(BMessage& message)
	{
		window.Lock();
		window.DispatchMessage(&message, view);
		window.Unlock();
	}
	// Sends one dropped message with a ref for each path, in the given order. An empty list gives
	// a message that carries the drop mark but no "refs" at all.
	void Drop(const std::vector<std::string>& paths)
	{
		BMessage message(0x64617461);  // any code: only the drop mark counts
		message.SetDropped(true);
		for (const auto& path : paths)
			message.AddRef("refs", entry_ref(path));
		Send(message);
	}
	std::string Text() const { return view->Text(); }
};

// A track that answers every question with short output. A multistream format, for example, prints
// only its type, two empty flag lists and one "unknown media format type" line, so expected
// reports stay small. Tests change single members of the returned copy.
TrackRecords PlainTrack()
{
	TrackRecords track = AnsweringTrack();
	track.frames = 44100;
	track.duration = 1000000;
	track.encoded.type = B_MEDIA_MULTISTREAM;
	track.decoded.type = B_MEDIA_TIMECODE;
	Fill(track.codec.pretty_name, "PCM decoder");
	Fill(track.codec.short_name, "pcm");
	return track;
}

// A readable WAV file without tracks: a test that does not call SetTracks gets "0 track(s)".
MediaRecords WavScript()
{
	MediaRecords script = AnsweringFile();
	script.copyright = "(c) 2024 Test Suite";
	script.fileFormat = WavFileFormat();
	return script;
}

// Joins groups of lines in order, so that an expected report can put kWavFileFormatLines between
// lines written out in the test.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts)
{
	std::vector<std::string> all;
	for (auto& part : parts)
		all.insert(all.end(), part.begin(), part.end());
	return all;
}

TEST(FileReport, WholeReportOfOneTrack)
{
	MediaRecords script = WavScript();
	TrackRecords track = PlainTrack();
	// Larger than 32 bits can hold, so a frame count narrowed on its way to the report would print
	// a different number.
	track.frames = 5000000000LL;
	track.duration = -1;
	track.decodedStatus = ENOTSUP;
	SetTracks(script, {track});
	// The script is finished before it is passed on, and the object stays in scope while the
	// report is made; its log then tells what was asked of the media file.
	ScriptedMedia media(script);

	const FileReport report = MakeFileReport("/home/user/music/clip.wav");
	EXPECT_EQ(report.status, B_OK);
	EXPECT_EQ(report.title, "clip.wav");
	// Comparing the whole text also fixes the blank line before the track section and shows that
	// the codec is still printed after the decoded format fails.
	EXPECT_EQ(report.text, Joined(Concat({
		{"BMediaFile info :", "copyright : (c) 2024 Test Suite", "1 track(s)"},
		kWavFileFormatLines,
		{
			"",
			"BMediaTrack #0 info :",
			"BMediaTrack length : 5000000000 frames",
			"BMediaTrack duration : -1 microseconds",
			"encoded media_format type : multistream",
			"encoded media_format require media_format_flags : [begin]",
			"encoded media_format require media_format_flags : [end]",
			"encoded media_format deny media_format_flags : [begin]",
			"encoded media_format deny media_format_flags : [end]",
			"encoded media_format unknown media format type",
			"error getting decoded media format : Operation not supported",
			"media_codec_info pretty name : PCM decoder",
			"media_codec_info short name : pcm",
		},
	})));
	EXPECT_EQ(media.Log().opened, std::vector<std::string>{"/home/user/music/clip.wav"});
	EXPECT_EQ(media.Log().releases, 1);
	// The release above and this count are separate checks: tracks are released once, and no
	// reader outlives the report.
	EXPECT_EQ(media.Log().readersAlive, 0);
}

TEST(FileReport, InvalidFileGivesOneLineAndTheTitle)
{
	MediaRecords script = WavScript();
	// The file fails to open as media, so none of the script's other answers may appear in the
	// text.
	script.init = ENOENT;
	ScriptedMedia media(script);
	const FileReport report = MakeFileReport("/tmp/notes.txt");
	EXPECT_EQ(report.text, "Not a valid media file\n");
	EXPECT_EQ(report.title, "notes.txt");
	EXPECT_EQ(report.status, ENOENT);
	// A file that failed to initialize gets no ReleaseAllTracks call, yet its reader must still be
	// gone afterwards.
	EXPECT_EQ(media.Log().releases, 0);
	EXPECT_EQ(media.Log().readersAlive, 0);
}

TEST(FileReport, TrackFailuresAreLinesAndTheNextTrackFollows)
{
	MediaRecords script = WavScript();
	TrackRecords nullTrack;  // not there: OpenTrack gives no track
	TrackRecords brokenTrack = AnsweringTrack();
	brokenTrack.init = EIO;
	TrackRecords silentTrack = PlainTrack();
	silentTrack.encodedStatus = EINVAL;
	silentTrack.decodedStatus = ENODATA;
	silentTrack.codecStatus = ENOENT;
	SetTracks(script, {nullTrack, brokenTrack, silentTrack});
	ScriptedMedia media(script);

	const auto lines = Lines(ReportFile("/x/three.mov"));
	const std::vector<std::string> tail(lines.begin() + 13, lines.end());
	// A missing or broken track ends its own section after one line, while a failed format or
	// codec query costs only that query's line and the later ones are still made.
	EXPECT_EQ(tail, (std::vector<std::string>{
		"",
		"BMediaTrack #0 info :",
		"NULL track",
		"",
		"BMediaTrack #1 info :",
		"error initializing track : Input/output error",
		"",
		"BMediaTrack #2 info :",
		"BMediaTrack length : 44100 frames",
		"BMediaTrack duration : 1000000 microseconds",
		"error getting encoded media format : Invalid argument",
		"error getting decoded media format : No data available",
		"error getting media : No such file or directory",
	}));
	EXPECT_EQ(media.Log().releases, 1);
}

TEST(FileReport, FailedReleaseEndsTheReport)
{
	MediaRecords script = WavScript();
	SetTracks(script, {PlainTrack()});
	script.releaseStatus = EIO;
	ScriptedMedia media(script);
	const std::string text = ReportFile("/x/a.wav");
	const std::string last = "media_codec_info short name : pcm\n\nerror in ReleaseAllTracks : "
							 "Input/output error\n";
	// Without this check a shorter text would make the subtraction below wrap around, and substr
	// would throw instead of giving a readable failure.
	ASSERT_GE(text.size(), last.size());
	EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(FileReport, NoTracksOrANegativeCountGiveNoTrackSection)
{
	for (int32 count : {0, -3, INT32_MIN}) {
		SCOPED_TRACE(count);
		MediaRecords script = WavScript();
		SetTracks(script, {PlainTrack()});
		// Comes after SetTracks so that it replaces the count while the script still holds a
		// track; no section for that track may appear.
		script.trackCount = count;
		// The failed release leaves a line in the report, which proves that the release is still
		// attempted when no track was visited.
		script.releaseStatus = EIO;
		ScriptedMedia media(script);
		EXPECT_EQ(ReportFile("/x/a.wav"), Joined(Concat({
			{"BMediaFile info :", "copyright : (c) 2024 Test Suite",
				std::to_string(count) + " track(s)"},
			kWavFileFormatLines,
			{"", "error in ReleaseAllTracks : Input/output error"},
		})));
	}
}

TEST(FileReport, MissingCopyrightAndFailedFileFormat)
{
	MediaRecords script = WavScript();
	script.copyright.reset();
	// The whole block of file format lines shrinks to one error line, and the track section still
	// follows.
	script.fileFormatStatus = ENODATA;
	SetTracks(script, {PlainTrack()});
	ScriptedMedia media(script);
	const auto lines = Lines(ReportFile("/x/a.wav"));
	ASSERT_GE(lines.size(), 7u);
	EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
		(std::vector<std::string>{"BMediaFile info :", "No copyright info", "1 track(s)",
			"Error in GetFormatFileInfo : No data available", "", "BMediaTrack #0 info :",
			"BMediaTrack length : 44100 frames"}));
}

TEST(FileReport, OverlongCopyrightStaysOnItsOwnLine)
{
	for (size_t length : {498u, 499u, 2000u}) {
		SCOPED_TRACE(length);
		MediaRecords script = WavScript();
		script.copyright = std::string(length, 'c');
		ScriptedMedia media(script);
		const auto lines = Lines(ReportFile("/x/a.wav"));
		ASSERT_GE(lines.size(), 3u);
		EXPECT_EQ(lines[1], "copyright : " + std::string(std::min<size_t>(length, 498), 'c'));
		EXPECT_EQ(lines[2], "0 track(s)");
	}
}

TEST(FileReport, DecoderIsAskedWithTheEncodedRecord)
{
	MediaRecords script = WavScript();
	TrackRecords track = PlainTrack();
	track.encoded.type = B_MEDIA_ENCODED_AUDIO;
	// These members differ from a default record, so a request built afresh instead of taken from
	// the encoded answer would not match.
	track.encoded.require_flags = 0x3;
	track.encoded.u.encoded_audio.output.frame_rate = 48000;
	track.encoded.u.encoded_audio.bit_rate = 320000;
	track.encoded.u.encoded_audio.encoding = 77;
	TrackRecords failing = PlainTrack();
	failing.encodedStatus = EINVAL;
	SetTracks(script, {track, failing});
	ScriptedMedia media(script);
	// The text is of no interest here; only the requests logged during the call are checked.
	ReportFile("/x/a.mp3");

	const auto& requests = media.Log().decodeRequests;
	// Two requests for two tracks: the decoder is asked even when the encoded format could not be
	// had.
	ASSERT_EQ(requests.size(), 2u);
	// Compares every byte of the record, so members that the report does not print, such as the
	// encoding, are covered too.
	EXPECT_EQ(std::memcmp(&requests[0], &track.encoded, sizeof(media_format)), 0);
	// When the encoded format cannot be had, the same untouched record is the request.
	const media_format untouched;
	EXPECT_EQ(std::memcmp(&requests[1], &untouched, sizeof(media_format)), 0);
}

TEST(FileReport, ErrorLinesHaveNoPrefixBetweenSections)
{
	MediaRecords script = WavScript();
	TrackRecords track = PlainTrack();
	// Printing a raw audio record uses nested prefixes. The error lines that follow would show any
	// part of them left behind.
	track.encoded.type = B_MEDIA_RAW_AUDIO;
	track.decodedStatus = EIO;
	track.codecStatus = EIO;
	SetTracks(script, {track});
	ScriptedMedia media(script);
	const auto lines = Lines(ReportFile("/x/a.wav"));
	ASSERT_GE(lines.size(), 2u);
	EXPECT_EQ(lines[lines.size() - 2], "error getting decoded media format : Input/output error");
	EXPECT_EQ(lines.back(), "error getting media : Input/output error");
}

TEST(DropHandling, OnlyTheFirstRefIsReported)
{
	ScriptedMedia media(WavScript());
	DropTarget target;
	target.Drop({"/a/first.wav", "/b/second.wav", "/c/third.wav"});
	// The log is compared as a whole, so the second and third files must not even be opened.
	EXPECT_EQ(media.Log().opened, std::vector<std::string>{"/a/first.wav"});
	EXPECT_STREQ(target.window.Title(), "first.wav");
	EXPECT_EQ(Lines(target.Text()).at(0), "BMediaFile info :");
}

TEST(DropHandling, DropWithoutRefsEmptiesTheViewAndKeepsTheTitle)
{
	ScriptedMedia media(WavScript());
	DropTarget target;
	target.Drop({"/a/first.wav"});
	ASSERT_STREQ(target.window.Title(), "first.wav");
	// The earlier drop has left text and a title behind, which shows that the first is cleared and
	// the second kept.
	target.Drop({});
	EXPECT_EQ(target.Text(), "");
	EXPECT_STREQ(target.window.Title(), "first.wav");
	// The one opening belongs to the first drop; a drop without refs opens nothing.
	EXPECT_EQ(media.Log().opened.size(), 1u);
}

TEST(DropHandling, MessageNotDroppedLeavesTheTextAndEmptiesThePrefix)
{
	ScriptedMedia media(WavScript());
	DropTarget target;
	// Plants a leftover prefix, so that finding it empty below proves the handler cleared it.
	VantoraViewProbe::SetPrefix(*target.view, "stale ");
	BMessage message(0x64617461);  // any code: only the drop mark counts
	// The ref is a usable one, so the missing drop mark is the only thing that keeps the file from
	// being reported.
	message.AddRef("refs", entry_ref("/a/first.wav"));
	target.Send(message);
	EXPECT_EQ(target.Text(), "Drop a file here");
	EXPECT_STREQ(target.window.Title(), "Vantora.C");
	EXPECT_EQ(VantoraViewProbe::Prefix(*target.view)[0], '\0');
	EXPECT_TRUE(media.Log().opened.empty());
}

TEST(DropHandling, EachDropReplacesTheWholeTextAndStartsWithAnEmptyPrefix)
{
	MediaRecords script = WavScript();
	script.init = EACCES;
	ScriptedMedia media(script);
	DropTarget target;
	target.view->SetText("old report\nmore\n");
	// Selects part of the old text. A handler that only replaced the selection or inserted at it
	// would leave pieces such as "old" around the new report.
	target.view->Select(3, 7);
	VantoraViewProbe::SetPrefix(*target.view, "stale ");
	target.Drop({"/a/locked.wav"});
	EXPECT_EQ(target.Text(), "Not a valid media file\n");
	// A second, identical drop would double the line if the report were appended to the text
	// already there.
	target.Drop({"/a/locked.wav"});
	EXPECT_EQ(target.Text(), "Not a valid media file\n");
	EXPECT_STREQ(target.window.Title(), "locked.wav");
}

// --- a file's own texts ----------------------------------------------------------------
// Whatever the reader puts in them, the copyright and the records' texts reach the report
// in the escape form (kit/PrintableText.h), so that every line of the report is one line
// and nothing in it is obeyed.

TEST(FileText, CopyrightCannotForgeLinesOrCommandATerminal)
{
	MediaRecords script = WavScript();
	// Mixes forged report lines with terminal sequences and awkward bytes: \xC2\x9B is the UTF-8
	// form of the control U+009B, \xff can occur nowhere in UTF-8, and U+202E reverses the
	// direction of the text after it.
	script.copyright = "(C) me\r\x1b]0;owned\x07\x1b[2J\n1 track(s)\nBMediaTrack #0 info :\n"
					   "BMediaTrack length : 42 frames\t\xC2\x9B\x7f\xff txt\u202e.exe \\";
	SetTracks(script, {PlainTrack()});
	ScriptedMedia media(script);
	const auto lines = Lines(ReportFile("/x/a.wav"));
	ASSERT_GE(lines.size(), 3u);
	// Controls come out as escapes and the backslash is doubled. The bytes \xEF\xBF\xBD are
	// U+FFFD, the replacement character, standing for the lone \xff.
	EXPECT_EQ(lines[1], "copyright : (C) me\\r\\x1b]0;owned\\x07\\x1b[2J\\n1 track(s)\\nBMediaTrack #0 "
						"info :\\nBMediaTrack length : 42 frames\\t\\u009b\\x7f\xEF\xBF\xBD txt\\u202e.exe \\\\");
	EXPECT_EQ(lines[2], "1 track(s)");
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "BMediaTrack #0 info :"), 1);
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "BMediaTrack length : 44100 frames"), 1);
}

TEST(FileText, RecordTextsAreEscapedAndCutBetweenEscapes)
{
	MediaRecords script = WavScript();
	// A MIME type that fills its whole array, with no terminator, all ESC.
	std::memset(script.fileFormat.mime_type, '\x1b', sizeof(script.fileFormat.mime_type));
	Fill(script.fileFormat.pretty_name, "WAV\nmedia_file_format short name : mp3");
	Fill(script.fileFormat.short_name, "w\u202eav");
	Fill(script.fileFormat.file_extension, "w\tv");
	TrackRecords track = PlainTrack();
	Fill(track.codec.pretty_name, "PCM\r\x1b[1A\x1b[2K");
	// \xC3 opens a two-byte sequence, but '(' cannot continue it. Only the first byte is replaced,
	// and the '(' must survive.
	Fill(track.codec.short_name, "\xC3(");
	SetTracks(script, {track});
	ScriptedMedia media(script);
	const std::string report = ReportFile("/x/a.wav");

	std::string escapes;
	for (int i = 0; i < 15; ++i)  // 15 four-byte escapes fit in 63 bytes; a 16th does not
		escapes += "\\x1b";
	// Each text is searched for with a newline on both sides, so it has to be a complete line and
	// not part of a longer one.
	for (const std::string& line : {
			 "media_file_format mime type : " + escapes,
			 "media_file_format pretty name : WAV\\nmedia_file_format short name : mp3"s,
			 "media_file_format short name : w\\u202eav"s,
			 "media_file_format file extension : w\\tv"s,
			 "media_codec_info pretty name : PCM\\r\\x1b[1A\\x1b[2K"s,
			 "media_codec_info short name : \xEF\xBF\xBD("s,
		 })
		EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos) << line << "\n" << report;
	// The forged short name would match here if the newline in the pretty name had been written as
	// it is.
	EXPECT_EQ(report.find("\nmedia_file_format short name : mp3\n"), std::string::npos);
}

TEST(FileText, OverlongEscapedCopyrightIsCutBetweenEscapes)
{
	// "copyright : " and the newline leave 498 bytes: 124 escapes and 2 bytes to spare.
	for (const size_t lead : {0u, 1u, 2u, 3u}) {
		SCOPED_TRACE(lead);
		MediaRecords script = WavScript();
		// The leading letters move the point where the cut falls. With 2 of them, 2 + 124 * 4 =
		// 498 fills the space exactly; with 3, only 123 escapes fit and 3 bytes stay unused.
		script.copyright = std::string(lead, 'c') + std::string(300, '\x1b');
		ScriptedMedia media(script);
		const auto lines = Lines(ReportFile("/x/a.wav"));
		ASSERT_GE(lines.size(), 3u);
		std::string expected = "copyright : " + std::string(lead, 'c');
		while (expected.size() + 4 <= 12 + 498)
			expected += "\\x1b";
		EXPECT_EQ(lines[1], expected);
		EXPECT_EQ(lines[2], "0 track(s)");
	}
}

TEST(FileText, TitleEscapesControlsAndOverridesOnly)
{
	ScriptedMedia media(WavScript());
	DropTarget target;
	target.Drop({"/x/new\nline \\ \u202eevil\xff.wav"});
	// Unlike the report's text, the title keeps a single backslash and the ill-formed \xff
	// unchanged; the newline and U+202E are escaped.
	EXPECT_STREQ(target.window.Title(), "new\\nline \\ \\u202eevil\xff.wav");
}

}  // namespace
