// bare_probe FILE...: the least the media reader must do for a file, with the reader's own
// bounds: open it, find its streams' parameters, close it. Prints the stream count per file.
// The floor that vantora-report is measured against; it reads through FFmpeg's file
// protocol and checks nothing, so it is not safe on untrusted files.
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "media/ffmpeg/MediaInput.h"

int main(int argc, char** argv)
{
	if (argc < 2) {
		std::fprintf(stderr, "usage: bare_probe FILE...\n");
		return 2;
	}
	av_log_set_level(AV_LOG_QUIET);
	int failures = 0;
	for (int i = 1; i < argc; ++i) {
		AVDictionary* options = nullptr;
		av_dict_set(&options, "protocol_whitelist", "file", 0);
		av_dict_set_int(&options, "probesize", MediaInput::kProbeSize, 0);
		av_dict_set_int(&options, "analyzeduration", MediaInput::kAnalyzeDuration, 0);
		AVFormatContext* format = nullptr;
		const int opened = avformat_open_input(&format, argv[i], nullptr, &options);
		av_dict_free(&options);
		if (opened < 0 || avformat_find_stream_info(format, nullptr) < 0) {
			std::printf("%s: not probed\n", argv[i]);
			++failures;
		} else {
			std::printf("%s: %u streams\n", argv[i], format->nb_streams);
		}
		avformat_close_input(&format);
	}
	return failures == 0 ? 0 : 1;
}
