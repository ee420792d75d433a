// The window program's FFmpeg on demand (platform/media/ondemand), linked here as the
// program links it: nothing of FFmpeg is loaded until the media kit needs it, the reports
// are then byte for byte those of vantora-report, which links FFmpeg directly, and a
// missing library makes every file "Not a valid media file" instead of a crash.
// Every test runs in a process of its own (ctest), so each starts with nothing loaded.
// The reader's own calls of avcodec_open2 are counted (the link wraps them), to show that
// it opens no decoder where probing already told the decoded format, but the one that
// decodes a video track's first frame for its scan type.
#include <gtest/gtest.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/macros.h>
#include <libavutil/version.h>
}

#include "ReportFile.h"
#include "media/MediaLibraries.h"

std::atomic<int> gReaderDecoderOpens{0};

extern "C" int __real_avcodec_open2(AVCodecContext*, const AVCodec*, AVDictionary**);

extern "C" int __wrap_avcodec_open2(AVCodecContext* context, const AVCodec* codec,
	AVDictionary** options)
{
	++gReaderDecoderOpens;
	return __real_avcodec_open2(context, codec, options);
}

namespace {

bool IsLoaded(const std::string& name)
{
	struct Search {
		const std::string* name;
		bool found;
	} search{&name, false};
	dl_iterate_phdr(
		[](dl_phdr_info* info, size_t, void* data) {
			auto* search = static_cast<Search*>(data);
			if (std::string(info->dlpi_name).find(*search->name) != std::string::npos)
				search->found = true;
			return 0;
		},
		&search);
	return search.found;
}

std::string Fixture(const std::string& name)
{
	return std::string(VANTORA_FIXTURE_DIR) + "/" + name;
}

// Standard output of `command`; the exit status goes to `*status`.
std::string RunCommand(const std::string& command, int* status)
{
	std::string output;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return output;
	std::array<char, 4096> chunk{};
	size_t count = 0;
	while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
		output.append(chunk.data(), count);
	*status = pclose(pipe);
	return output;
}

std::string ToolReport(const std::string& path)
{
	int status = 0;
	return RunCommand("'" VANTORA_REPORT_TOOL "' -- '" + path + "' 2>/dev/null", &status);
}

TEST(FFmpegOnDemand, NothingOfFFmpegIsLoadedUntilTheMediaKitAsks)
{
	for (const char* library : {"libavformat.so", "libavcodec.so", "libavutil.so"})
		EXPECT_FALSE(IsLoaded(library)) << library << " was loaded at start";

	ASSERT_EQ(MediaLibrariesStatus(), B_OK);
	for (const char* library : {"libavformat.so", "libavcodec.so", "libavutil.so"})
		EXPECT_TRUE(IsLoaded(library)) << library << " is not loaded after the media kit asked";
}

TEST(FFmpegOnDemand, TheFirstReportLoadsThemWithoutBeingAsked)
{
	const std::string path = Fixture("wav-s16-stereo-44100.wav");
	ASSERT_TRUE(std::filesystem::exists(path)) << path;
	const FileReport report = MakeFileReport(path);
	EXPECT_EQ(report.status, B_OK);
	EXPECT_EQ(report.text, ToolReport(path));
}

int VideoTracksIn(const std::string& report)
{
	int tracks = 0;
	for (const char* type : {"\nencoded media_format type : encoded video\n",
			 "\nencoded media_format type : raw video\n"}) {
		for (size_t at = report.find(type); at != std::string::npos; at = report.find(type, at + 1))
			++tracks;
	}
	return tracks;
}

// One file per container and codec family the reader treats apart, and two that are not
// media at all.
class SameReportAsTheTool : public testing::TestWithParam<const char*> {};

TEST_P(SameReportAsTheTool, ForTheFile)
{
	const std::string path = Fixture(GetParam());
	ASSERT_TRUE(std::filesystem::exists(path)) << path;
	const std::string expected = ToolReport(path);
	ASSERT_FALSE(expected.empty());
	EXPECT_EQ(MakeFileReport(path).text, expected);
	EXPECT_LE(gReaderDecoderOpens, VideoTracksIn(expected))
		<< "probing told every track's decoded format; the reader may decode the first frame of "
		   "a video track for its scan type, and nothing more";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SameReportAsTheTool,
	testing::Values("wav-s16-stereo-44100.wav", "aiff-s16be-stereo-44100.aiff",
		"flac-s16-stereo-44100.flac", "mp3-stereo-44100.mp3", "vorbis-stereo-44100.ogg",
		"aac-stereo-44100.m4a", "mp4-h264-320x240-25-aac-44100.mp4",
		"mkv-h264-flac-48000-vorbis-44100-srt.mkv", "avi-mjpeg-160x120-25-pcm-22050.avi",
		"mpeg2-352x288-25-tff.mpg", "mov-mjpeg-timecode.mov", "random.bin", "notes.txt"),
	[](const testing::TestParamInfo<const char*>& info) {
		std::string name = info.param;
		for (char& c : name)
			if (!std::isalnum(static_cast<unsigned char>(c)))
				c = '_';
		return name;
	});

TEST(FFmpegOnDemand, ReportsWhileThePreloadIsStillLoading)
{
	const std::string path = Fixture("mp4-h264-320x240-25-aac-44100.mp4");
	ASSERT_TRUE(std::filesystem::exists(path)) << path;
	const std::string expected = ToolReport(path);

	PreloadMediaLibraries();
	PreloadMediaLibraries();  // a second call starts nothing more
	std::vector<std::string> reports(4);
	std::vector<std::thread> threads;
	for (auto& report : reports)
		threads.emplace_back([&report, &path] { report = MakeFileReport(path).text; });
	for (auto& thread : threads)
		thread.join();
	for (const auto& report : reports)
		EXPECT_EQ(report, expected);
}

// Run by the next test in a child process whose library path holds an unloadable
// libavutil; skipped when run on its own.
TEST(FFmpegOnDemand, ChildWithoutLoadableLibraries)
{
	const char* wav = std::getenv("VANTORA_ONDEMAND_CHILD_WAV");
	if (wav == nullptr)
		GTEST_SKIP() << "run by MissingLibrariesMakeNoMediaFileAndNoCrash";
	EXPECT_EQ(MediaLibrariesStatus(), ELIBACC);
	PreloadMediaLibraries();
	const FileReport report = MakeFileReport(wav);
	EXPECT_NE(report.status, B_OK);
	EXPECT_EQ(report.text, "Not a valid media file\n");
	EXPECT_FALSE(IsLoaded("libavformat.so"));
}

TEST(FFmpegOnDemand, MissingLibrariesMakeNoMediaFileAndNoCrash)
{
	const std::string wav = Fixture("wav-s16-stereo-44100.wav");
	ASSERT_TRUE(std::filesystem::exists(wav)) << wav;
	char pattern[] = "/tmp/vantora-ondemand-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	const std::string dir = pattern;
	// An empty file by the library's name: found first, and not a library.
	std::ofstream(dir + "/libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)).put('\0');

	char self[4096] = {};
	ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
	int status = 0;
	const std::string output = RunCommand("LD_LIBRARY_PATH='" + dir + "' VANTORA_ONDEMAND_CHILD_WAV='"
			+ wav + "' '" + self
			+ "' --gtest_filter=FFmpegOnDemand.ChildWithoutLoadableLibraries 2>&1",
		&status);
	std::filesystem::remove_all(dir);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
	EXPECT_NE(output.find("vantora: cannot load FFmpeg: "), std::string::npos) << output;
	EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
