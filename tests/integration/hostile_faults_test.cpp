// Faults and load: a file that changes between the drop and the open, reads that fail
// part-way, a file that grows while it is read, sparse files of 100 GB, a file of 1000
// tracks, names no file manager would make. Each ends in a true report or in "Not a valid
// media file" with a status that says why, within a time far below the test's limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "report/FileReport.h"
#include "hostile_support.h"
#include "kit/Entry.h"
#include "ffmpeg/FFmpegReader.h"
#include "media/MediaReader.h"
#include "media_support.h"

namespace {

using namespace hostile_test;
using media_test::FramesOf;
using media_test::TrackSection;

constexpr const char* kNotValid = "Not a valid media file\n";
constexpr auto kLimit = std::chrono::seconds(60);

class TempDir : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/vantora-faults-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
	}
	void TearDown() override
	{
		SetMediaReaderFactory({});
		fs::remove_all(fDir);
	}

	fs::path CopyOf(const std::string& fixture, const std::string& name)
	{
		const fs::path path = fDir / name;
		fs::copy_file(Hostile(fixture), path, fs::copy_options::overwrite_existing);
		return path;
	}

	fs::path fDir;
};

// The report of `path`, or a failure when it takes longer than kLimit.
FileReport ReportInTime(const fs::path& path)
{
	auto report = std::async(std::launch::async, [path] { return MakeFileReport(path.string()); });
	if (report.wait_for(kLimit) != std::future_status::ready) {
		ADD_FAILURE() << path << " is still being reported after " << kLimit.count() << " s";
		std::abort();  // the report cannot be called off; end here rather than hang
	}
	return report.get();
}

std::string StatusText(status_t status)
{
	return std::strerror(status);
}

// Where the samples of a RIFF WAVE file begin.
size_t WaveDataOffset(const fs::path& path)
{
	const std::string bytes = ReadAll(path);
	const size_t data = bytes.find("data", 12);
	return data == std::string::npos ? 0 : data + 8;
}

// --- between the drop and the open ---------------------------------------------------------

struct Change {
	const char* what;
	std::function<void(const fs::path&)> apply;
	status_t status;  // B_OK: still reported
};

void PrintTo(const Change& value, std::ostream* out)
{
	*out << value.what;
}

const Change kChanges[] = {
	{"deleted", [](const fs::path& path) { fs::remove(path); }, ENOENT},
	{"emptied", [](const fs::path& path) { fs::resize_file(path, 0); }, ENODATA},
	{"cut inside its header", [](const fs::path& path) { fs::resize_file(path, 30); }, EMEDIUMTYPE},
	{"replaced by a directory",
		[](const fs::path& path) {
			fs::remove(path);
			fs::create_directory(path);
		},
		EISDIR},
	{"replaced by a FIFO",
		[](const fs::path& path) {
			fs::remove(path);
			mkfifo(path.c_str(), 0600);
		},
		ENOTSUP},
};

class ChangedBeforeOpen : public TempDir, public ::testing::WithParamInterface<Change> {};

// The drop names the file; the change lands just before the reader opens it.
TEST_P(ChangedBeforeOpen, IsNotAValidMediaFile)
{
	const fs::path path = CopyOf("plain/plain.wav", "changing.wav");
	const auto change = GetParam().apply;
	SetMediaReaderFactory([change](const entry_ref& ref) {
		change(ref.path);
		return OpenFFmpegReader(ref);
	});
	const FileReport report = ReportInTime(path);
	EXPECT_EQ(report.text, kNotValid);
	EXPECT_EQ(report.title, "changing.wav");
	EXPECT_EQ(report.status, GetParam().status)
		<< StatusText(report.status) << ", expected " << StatusText(GetParam().status);
}

std::string ChangeName(const ::testing::TestParamInfo<Change>& info)
{
	std::string name = info.param.what;
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(HostileSet, ChangedBeforeOpen, ::testing::ValuesIn(kChanges), ChangeName);

// Cut in the middle of its samples: the frames that are there, not those the header promised.
TEST_F(TempDir, CutBeforeOpenCountsTheFramesLeft)
{
	const fs::path path = CopyOf("plain/plain.wav", "cut.wav");
	const auto cutAt = fs::file_size(path) / 2;
	const size_t dataStart = WaveDataOffset(path);
	ASSERT_GT(dataStart, 0u);
	SetMediaReaderFactory([cutAt](const entry_ref& ref) {
		fs::resize_file(ref.path, cutAt);
		return OpenFFmpegReader(ref);
	});
	const FileReport report = ReportInTime(path);
	ASSERT_EQ(report.status, B_OK) << report.text;
	// 16-bit stereo: 4 bytes a frame.
	EXPECT_EQ(FramesOf(TrackSection(report.text, 0)), static_cast<long long>((cutAt - dataStart) / 4));
}

// --- reads that fail part-way ------------------------------------------------------------

struct FailingRead {
	const char* file;
	long long after;  // bytes read before the failure
	int error;        // the errno of the failing reads
};

void PrintTo(const FailingRead& value, std::ostream* out)
{
	*out << value.file << " after " << value.after << " bytes, errno " << value.error;
}

// Failures in the header, and past it where FFmpeg would take the failure for the end of
// the file (the MPEG-TS file then showed 2 of its 10 frames as if they were all); an errno
// with no text of its own still gives a status with one.
const FailingRead kFailingReads[] = {
	{"plain/plain.wav", 0, EIO},
	{"plain/plain.wav", 100, EIO},
	{"plain/plain.mp4", 100, EIO},
	{"plain/plain.mkv", 100, EIO},
	{"plain/plain.ts", 5000, EIO},
	{"plain/plain.ts", 20000, EIO},
	{"plain/plain.ts", 5000, 4095},
};

class ReadFails : public ::testing::TestWithParam<FailingRead> {};

ToolRun ReportWithFailingReads(const fs::path& path, long long after, int error)
{
	ToolOptions options;
	options.environment = {std::string("LD_PRELOAD=") + VANTORA_READ_FAULT_SHIM,
		"VANTORA_FAULT_PATH=" + path.string(), "VANTORA_FAULT_AFTER=" + std::to_string(after),
		"VANTORA_FAULT_ERRNO=" + std::to_string(error), // Under AddressSanitizer the preloaded library comes before the sanitizer's runtime,
		// as intended.
		AsanOptionsWith("verify_asan_link_order=0")};
	return RunProgram({VANTORA_INPROCESS_REPORT, path.string()}, options);
}

TEST_P(ReadFails, IsAnInputOutputError)
{
	const fs::path path = Hostile(GetParam().file);
	const ToolRun run = ReportWithFailingReads(path, GetParam().after, GetParam().error);
	ASSERT_FALSE(run.timedOut);
	EXPECT_EQ(run.exitCode, 1);
	EXPECT_EQ(run.out, kNotValid);
	EXPECT_NE(run.err.find("not a valid media file (Input/output error)"), std::string::npos) << run.err;
}

std::string FailingReadName(const ::testing::TestParamInfo<FailingRead>& info)
{
	std::string name = fs::path(info.param.file).filename().string() + "_after_"
		+ std::to_string(info.param.after) + "_errno_" + std::to_string(info.param.error);
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(HostileSet, ReadFails, ::testing::ValuesIn(kFailingReads), FailingReadName);

// The failing read() stands in only for the file it names, and only once its bytes are
// spent: with more bytes than the file holds, the report is the plain one.
TEST(ReadFailsControl, ABudgetBeyondTheFileChangesNothing)
{
	const fs::path path = Hostile("plain/plain.ts");
	const ToolRun plain = RunProgram({VANTORA_INPROCESS_REPORT, path.string()});
	const ToolRun shimmed = ReportWithFailingReads(path, 1 << 30, EIO);
	EXPECT_EQ(plain.exitCode, 0) << plain.err;
	EXPECT_EQ(shimmed.exitCode, 0) << shimmed.err;
	EXPECT_EQ(shimmed.out, plain.out);
}

// --- a file that grows while it is read ------------------------------------------------

// A recording in progress: samples are appended to a WAV file for as long as the report
// runs. The header's promise is what the report shows; the report ends in its own time.
TEST_F(TempDir, GrowingWhileReadIsReportedFromItsHeader)
{
	const fs::path path = CopyOf("plain/plain.wav", "recording.wav");
	std::atomic<bool> stop{false};
	std::thread writer([&] {
		std::ofstream out(path, std::ios::binary | std::ios::app);
		const std::string silence(64 * 1024, '\0');
		for (int i = 0; i < 1000 && !stop; ++i) {  // at most about 64 MB
			out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
			out.flush();
		}
	});
	while (fs::file_size(path) < 4 * 1024 * 1024 && !stop)
		std::this_thread::yield();
	const FileReport report = ReportInTime(path);
	stop = true;
	writer.join();
	ASSERT_EQ(report.status, B_OK) << report.text;
	EXPECT_EQ(FramesOf(TrackSection(report.text, 0)), 44100);
}

// --- sparse files of 100 GB -----------------------------------------------------------

struct SparseFile {
	const char* file;
	status_t status;
};

void PrintTo(const SparseFile& value, std::ostream* out)
{
	*out << value.file;
}

// All zeros: nothing recognises it. A real MPEG-TS file with 100 GB of zeros behind it:
// FFmpeg would read on through the zeros looking for packets, so the reader's deadline ends
// it ("Timer expired") instead of a scan of 100 GB.
const SparseFile kSparseFiles[] = {
	{"large/zeros-100g.wav", EMEDIUMTYPE},
	{"large/tail-100g.ts", ETIME},
};

class Sparse : public ::testing::TestWithParam<SparseFile> {};

TEST_P(Sparse, EndsWithAStatusInBoundedTime)
{
	const fs::path path = Hostile(GetParam().file);
	if (!fs::exists(path))
		GTEST_SKIP() << "this file system has no sparse files";
	ASSERT_EQ(fs::file_size(path), 100ULL << 30);
	const FileReport report = ReportInTime(path);
	EXPECT_EQ(report.text, kNotValid);
	EXPECT_EQ(report.status, GetParam().status)
		<< StatusText(report.status) << ", expected " << StatusText(GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(HostileSet, Sparse, ::testing::ValuesIn(kSparseFiles),
	[](const ::testing::TestParamInfo<SparseFile>& info) {
		return std::string(info.index == 0 ? "zeros" : "real_start_then_zeros");
	});

// --- 1000 tracks ----------------------------------------------------------------------

// FFmpeg's limit of streams in one file, each a 50 ms tone at 8000 Hz: 400 frames.
TEST(ThousandTracks, EveryTrackIsReported)
{
	const FileReport report = ReportInTime(Hostile("large/tracks-1000.mkv"));
	ASSERT_EQ(report.status, B_OK);
	EXPECT_NE(report.text.find("\n1000 track(s)\n"), std::string::npos);
	for (int i = 0; i < 1000; ++i) {
		const std::string track = TrackSection(report.text, i);
		ASSERT_FALSE(track.empty()) << "no section for track " << i;
		ASSERT_EQ(FramesOf(track), 400) << "track " << i;
		ASSERT_NE(track.find("media_codec_info short name : pcm_s16le\n"), std::string::npos) << track;
	}
	EXPECT_TRUE(TrackSection(report.text, 1000).empty());
}

// --- names ------------------------------------------------------------------------------

struct HostileName {
	std::string name;
	std::string title;   // the window's: controls and overrides escaped, the rest as it is
	std::string header;  // vantora-report's, in the escape form
};

void PrintTo(const HostileName& value, std::ostream* out)
{
	*out << ::testing::PrintToString(value.name);
}

const std::string kFFFD = "\xEF\xBF\xBD";

const HostileName kHostileNames[] = {
	{"line\nbreak.wav", "line\\nbreak.wav", "line\\nbreak.wav"},
	{"%n%n%s%s%x.wav", "%n%n%s%s%x.wav", "%n%n%s%s%x.wav"},
	{"\xff\xfe\xc3(.wav", "\xff\xfe\xc3(.wav", kFFFD + kFFFD + kFFFD + "(.wav"},  // not UTF-8
	{std::string(251, 'a') + ".wav", std::string(251, 'a') + ".wav",
		std::string(251, 'a') + ".wav"},  // the longest name a file system takes: 255 bytes
	{"\x1b]0;owned\x07\x1b[2J.wav", "\\x1b]0;owned\\x07\\x1b[2J.wav",
		"\\x1b]0;owned\\x07\\x1b[2J.wav"},  // sets a terminal's title, clears its screen
	{"invoice\u202etxt.exe", "invoice\\u202etxt.exe", "invoice\\u202etxt.exe"},  // shows "exe.txt"
	{"back\\slash\r.wav", "back\\slash\\r.wav", "back\\\\slash\\r.wav"},
	{"\xc2\x9b" "31m.wav", "\\u009b31m.wav", "\\u009b31m.wav"},  // a C1 control sequence
};

class HostileNameTest : public TempDir, public ::testing::WithParamInterface<HostileName> {};

TEST_P(HostileNameTest, IsShownAndChangesNothingElse)
{
	const HostileName& hostile = GetParam();
	const FileReport plain = ReportInTime(Hostile("plain/plain.wav"));
	ASSERT_EQ(plain.status, B_OK);
	const fs::path path = CopyOf("plain/plain.wav", hostile.name);
	const FileReport report = ReportInTime(path);
	EXPECT_EQ(report.title, hostile.title);
	EXPECT_EQ(report.text, plain.text);

	// The reporter's header line names the file in the escape form, and so does its
	// message on standard error when the file is not media.
	const std::string dir = fDir.string() + "/";
	const ToolRun run = RunReportTool({path.string(), path.string()});
	EXPECT_EQ(run.exitCode, 0) << run.err;
	EXPECT_EQ(run.out, "==> " + dir + hostile.header + " <==\n" + plain.text + "\n==> " + dir
			+ hostile.header + " <==\n" + plain.text + "\n");

	const fs::path text = fDir / (hostile.name + ".txt");
	{
		std::ofstream(text) << "not media\n";
	}
	const ToolRun refused = RunReportTool({text.string()});
	EXPECT_EQ(refused.exitCode, 1);
	EXPECT_EQ(refused.err.rfind("vantora-report: " + dir + hostile.header + ".txt: not a valid media file (", 0),
		0u) << refused.err;
	EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

std::string HostileNameName(const ::testing::TestParamInfo<HostileName>& info)
{
	return "name" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(HostileSet, HostileNameTest, ::testing::ValuesIn(kHostileNames),
	HostileNameName);

}  // namespace
