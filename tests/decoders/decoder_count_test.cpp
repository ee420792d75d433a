// The reader opens a decoder only where probing left a fact unknown: at most one per video
// track (its first frame tells the scan type), none for audio, text or data. The link wraps
// avcodec_open2 to count its calls; probing's own calls inside FFmpeg are counted too where
// FFmpeg is linked statically, so the reader's share is the count of a whole report less
// that of probing the same file alone.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "report/FileReport.h"
#include "kit/Entry.h"
#include "media/FileOpening.h"
#include "ffmpeg/FFmpegReader.h"
#include "media/MediaReader.h"
#include "ffmpeg/MediaInput.h"

std::atomic<int> gDecoderOpens{0};

extern "C" int __real_avcodec_open2(AVCodecContext*, const AVCodec*, AVDictionary**);

extern "C" int __wrap_avcodec_open2(AVCodecContext* context, const AVCodec* codec,
	AVDictionary** options)
{
	++gDecoderOpens;
	return __real_avcodec_open2(context, codec, options);
}

namespace {

std::string Fixture(const std::string& name)
{
	return std::string(VANTORA_FIXTURE_DIR) + "/" + name;
}

// avcodec_open2 calls made while probing `path` alone, as the reader opens it.
int OpensWhileProbing(const std::string& path)
{
	OpenedFile file = OpenMediaFile(path);
	if (file.status != B_OK)
		return 0;
	const int before = gDecoderOpens;
	status_t status = B_ERROR;
	const auto name = std::filesystem::path(path).filename().string();
	const auto input = MediaInput::Open(std::move(file.fd), file.size, name, &status);
	return gDecoderOpens - before;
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

// The in-process reader, whose calls this process can count.
class InProcessReader : public testing::TestWithParam<const char*> {
protected:
	void SetUp() override
	{
		SetMediaReaderFactory([](const entry_ref& ref) { return OpenFFmpegReader(ref); });
	}
	void TearDown() override { SetMediaReaderFactory({}); }
};

TEST_P(InProcessReader, OpensAtMostOneDecoderPerVideoTrack)
{
	const std::string path = Fixture(GetParam());
	ASSERT_TRUE(std::filesystem::exists(path)) << path;
	const int probing = OpensWhileProbing(path);
	const int before = gDecoderOpens;
	const FileReport report = MakeFileReport(path);
	const int reader = gDecoderOpens - before - probing;
	EXPECT_GE(reader, 0);
	EXPECT_LE(reader, VideoTracksIn(report.text))
		<< "probing told every track's decoded format; the reader may decode the first frame of "
		   "a video track for its scan type, and nothing more";
}

// One file per container and codec family the reader treats apart, and two that are not
// media at all.
INSTANTIATE_TEST_SUITE_P(Fixtures, InProcessReader,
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

}  // namespace
