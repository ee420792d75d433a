// bare_probe FILE...: the least the media reader must do for a file, with the reader's own
// bounds: open it, hand FFmpeg an I/O context over the descriptor (as the reader does; the
// bundled FFmpeg has no file protocol), find its streams' parameters, close it. Prints the
// stream count per file. The floor that vantora-report is measured against; it checks
// nothing, so it is not safe on untrusted files.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "ffmpeg/MediaInput.h"

namespace {

constexpr int kBufferSize = 64 * 1024;

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
	const ssize_t count = read(*static_cast<int*>(opaque), buffer, static_cast<size_t>(size));
	if (count == 0)
		return AVERROR_EOF;
	return count < 0 ? AVERROR(errno) : static_cast<int>(count);
}

int64_t Seek(void* opaque, int64_t offset, int whence)
{
	const int fd = *static_cast<int*>(opaque);
	whence &= ~AVSEEK_FORCE;
	if (whence == AVSEEK_SIZE) {
		struct stat info;
		return fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
	}
	const off_t position = lseek(fd, static_cast<off_t>(offset), whence);
	return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

// The stream count, or -1.
int Probe(const char* path)
{
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
	AVIOContext* io = avio_alloc_context(buffer, kBufferSize, 0, &fd, &ReadPacket, nullptr, &Seek);
	AVFormatContext* format = avformat_alloc_context();
	int streams = -1;
	if (io != nullptr && format != nullptr) {
		format->pb = io;
		format->flags |= AVFMT_FLAG_CUSTOM_IO;
		AVDictionary* options = nullptr;
		av_dict_set_int(&options, "probesize", MediaInput::kProbeSize, 0);
		av_dict_set_int(&options, "analyzeduration", MediaInput::kAnalyzeDuration, 0);
		if (avformat_open_input(&format, path, nullptr, &options) >= 0
			&& avformat_find_stream_info(format, nullptr) >= 0)
			streams = static_cast<int>(format->nb_streams);
		av_dict_free(&options);
	}
	avformat_close_input(&format);  // frees a context that was never opened too
	if (io != nullptr) {
		av_freep(&io->buffer);  // FFmpeg may have replaced the one it was given
		avio_context_free(&io);
	} else {
		av_free(buffer);
	}
	close(fd);
	return streams;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		std::fprintf(stderr, "usage: bare_probe FILE...\n");
		return 2;
	}
	av_log_set_level(AV_LOG_QUIET);
	int failures = 0;
	for (int i = 1; i < argc; ++i) {
		const int streams = Probe(argv[i]);
		if (streams < 0) {
			std::printf("%s: not probed\n", argv[i]);
			++failures;
		} else {
			std::printf("%s: %d streams\n", argv[i], streams);
		}
	}
	return failures == 0 ? 0 : 1;
}
