// Report benchmarks: the writer alone on filled records, and the report of real files made
// with the ffmpeg tool, end to end through ReportFile. Each counts lines per second and the
// C++ heap allocations per line (AllocationCounter.h): the writer itself allocates nothing,
// so what shows is the text view growing its text, amortised over the lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "AllocationCounter.h"
#include "report/FileReport.h"
#include "report/VantoraView.h"

namespace {

media_format FilledVideoFormat()
{
	media_format format;
	format.type = B_MEDIA_ENCODED_VIDEO;
	format.require_flags = 0xF;
	format.deny_flags = 0x5;
	auto& video = format.u.encoded_video;
	video.output.field_rate = 29.97f;
	video.output.interlace = 1;
	video.output.last_active = 1079;
	video.output.orientation = 1;
	video.output.pixel_width_aspect = 1;
	video.output.pixel_height_aspect = 1;
	video.output.display.format = B_YCbCr420;
	video.output.display.line_width = 1920;
	video.output.display.line_count = 1080;
	video.output.display.flags = 0xF;
	video.avg_bit_rate = 8e6f;
	video.max_bit_rate = 12e6f;
	video.frame_size = 1920 * 1080;
	return format;
}

media_format FilledAudioFormat()
{
	media_format format;
	format.type = B_MEDIA_RAW_AUDIO;
	auto& audio = format.u.raw_audio;
	audio.frame_rate = 44100;
	audio.channel_count = 2;
	audio.format = B_AUDIO_SHORT;
	audio.byte_order = B_MEDIA_LITTLE_ENDIAN;
	audio.buffer_size = 4096;
	audio.channel_mask = 0x3;
	audio.valid_bits = 16;
	return format;
}

size_t CountLines(const char* text)
{
	size_t lines = 0;
	for (; *text != '\0'; ++text)
		lines += *text == '\n';
	return lines;
}

void SetLineCounters(benchmark::State& state, size_t lines, uint64_t allocations)
{
	state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines),
		benchmark::Counter::kIsRate);
	state.counters["allocs/line"] = lines > 0
		? static_cast<double>(allocations) / static_cast<double>(lines) : 0.0;
}

// One media_format section into a fresh view: what every track costs twice. Allocations
// are counted while the section is written, not while the view is made.
void BM_PrintMediaFormat(benchmark::State& state, media_format format)
{
	size_t lines = 0;
	uint64_t allocations = 0;
	for (auto _ : state) {
		VantoraView view(BRect(0, 0, 299, 299));
		view.Delete(0, view.TextLength());
		const uint64_t before = AllocationsSoFar();
		view.PrintMediaFormat(format);
		allocations += AllocationsSoFar() - before;
		lines += CountLines(view.Text());
		benchmark::DoNotOptimize(view.Text());
	}
	SetLineCounters(state, lines, allocations);
}
BENCHMARK_CAPTURE(BM_PrintMediaFormat, encoded_video, FilledVideoFormat());
BENCHMARK_CAPTURE(BM_PrintMediaFormat, raw_audio, FilledAudioFormat());

// Many lines into one view: the cost of a long report growing its text.
void BM_PrintLineLongReport(benchmark::State& state)
{
	const auto count = static_cast<size_t>(state.range(0));
	uint64_t allocations = 0;
	for (auto _ : state) {
		VantoraView view(BRect(0, 0, 299, 299));
		view.Delete(0, view.TextLength());
		const uint64_t before = AllocationsSoFar();
		for (size_t i = 0; i < count; ++i)
			view.PrintLine("channel count : %lu\n", static_cast<unsigned long>(i));
		allocations += AllocationsSoFar() - before;
		benchmark::DoNotOptimize(view.Text());
	}
	SetLineCounters(state, count * state.iterations(), allocations);
}
BENCHMARK(BM_PrintLineLongReport)->Arg(100)->Arg(10000);

// Real files, made once by the ffmpeg tool into a directory in memory (tmpfs, /dev/shm
// where there is one), so that the figures are the reader's and not the disk's.
class MediaFiles {
public:
	MediaFiles()
	{
		const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
		std::string pattern = std::string(base) + "/vantora-bench-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
			return;
		fDir = pattern;
		fReady = Make("sine.wav", "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a pcm_s16le")
			&& Make("clip.mp4",
				"-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi "
				"-i sine=duration=2 -c:v mpeg4 -c:a aac -shortest")
			&& Make("clip.mkv",
				"-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi "
				"-i sine=duration=2 -c:v libx264 -preset ultrafast -c:a libopus -shortest")
			&& Make("tone.flac", "-f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a flac")
			&& Make("many-tracks.mkv",
				"-f lavfi -i sine=duration=2 -map 0:a -map 0:a -map 0:a -map 0:a -map 0:a "
				"-map 0:a -map 0:a -map 0:a -c:a libopus");
	}
	~MediaFiles()
	{
		if (!fDir.empty()) {
			std::error_code ignored;
			std::filesystem::remove_all(fDir, ignored);
		}
	}
	bool Ready() const { return fReady; }
	std::string Path(const char* name) const { return fDir + "/" + name; }

private:
	bool Make(const char* name, const char* input)
	{
		const std::string command = "ffmpeg -nostdin -v error -y " + std::string(input) + " '"
			+ Path(name) + "' 2>/dev/null";
		return std::system(command.c_str()) == 0;
	}

	std::string fDir;
	bool fReady = false;
};

const MediaFiles& Files()
{
	static const MediaFiles files;
	return files;
}

// A drop of one file, end to end: the headless window, the reader over FFmpeg and the
// whole report. Allocations per report are C++ ones: the kit's, the report's, the reader's.
void BM_ReportFile(benchmark::State& state, const char* name)
{
	if (!Files().Ready()) {
		state.SkipWithError("the ffmpeg tool is missing or could not make the sample files");
		return;
	}
	const std::string path = Files().Path(name);
	if (MakeFileReport(path).status != B_OK) {
		state.SkipWithError("the sample file is not reported as a media file");
		return;
	}
	size_t lines = 0;
	const uint64_t before = AllocationsSoFar();
	for (auto _ : state) {
		const FileReport report = MakeFileReport(path);
		lines += CountLines(report.text.c_str());
		benchmark::DoNotOptimize(report.text.data());
	}
	const uint64_t allocations = AllocationsSoFar() - before;
	SetLineCounters(state, lines, allocations);
	state.counters["reports/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
		benchmark::Counter::kIsRate);
	state.counters["allocs/report"]
		= static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_ReportFile, wav, "sine.wav")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReportFile, flac, "tone.flac")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReportFile, mp4, "clip.mp4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReportFile, mkv, "clip.mkv")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReportFile, mkv_8_tracks, "many-tracks.mkv")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
