// FFmpeg on demand, for the window program. It defines every FFmpeg function the media
// reader calls; each one loads FFmpeg's libraries the first time anything needs them and
// then calls the real function. Linked ahead of the media kit with --as-needed, it leaves
// the program without FFmpeg among the libraries loaded at start, so the first window does
// not wait for them. MediaLibrariesStatus() tells the reader whether the libraries could
// be loaded before it calls any of them.
//
// A function the reader starts to call must be added to the table below, or the program
// links FFmpeg at start again; the test "ondemand.no_ffmpeg_at_start" says so.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "media/MediaLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

namespace {

enum Library { kAvUtil, kAvCodec, kAvFormat, kLibraryCount };

// The versions the reader was compiled against: the package depends on exactly these.
constexpr const char* kLibraryNames[kLibraryCount] = {
	"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
	"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
	"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

// Loaded once and never unloaded: FFmpeg keeps static state that outlives any one file.
// Trivially destructible, so nothing runs at exit while a preload may still be going.
struct Libraries {
	void* handles[kLibraryCount] = {};
	status_t status = B_OK;
	char error[512] = {};
};

Libraries Load()
{
	Libraries libraries;
	for (int i = 0; i < kLibraryCount; ++i) {
		// Lazy binding where a library allows it: the reader needs few of their functions.
		libraries.handles[i] = dlopen(kLibraryNames[i], RTLD_LAZY | RTLD_LOCAL);
		if (libraries.handles[i] == nullptr) {
			const char* why = dlerror();
			std::snprintf(libraries.error, sizeof libraries.error, "%s",
				why != nullptr ? why : kLibraryNames[i]);
			libraries.status = ELIBACC;  // "Can not access a needed shared library"
			std::fprintf(stderr, "vantora: cannot load FFmpeg: %s\n", libraries.error);
			break;
		}
	}
	return libraries;
}

const Libraries& Loaded()
{
	static const Libraries libraries = Load();
	return libraries;
}

template <typename Function>
Function Resolve(Library library, const char* name)
{
	const Libraries& libraries = Loaded();
	void* symbol = libraries.status == B_OK ? dlsym(libraries.handles[library], name) : nullptr;
	if (symbol == nullptr) {
		// Only a caller that skipped MediaLibrariesStatus(), or a library without a
		// function its version must have, gets here: nothing sensible can follow.
		std::fprintf(stderr, "vantora: FFmpeg function %s is not available: %s\n", name,
			libraries.status == B_OK ? kLibraryNames[library] : libraries.error);
		std::abort();
	}
	return reinterpret_cast<Function>(symbol);
}

// Joined at exit, so the process never ends in the middle of loading a library.
class Preloader {
public:
	~Preloader()
	{
		if (fThread.joinable())
			fThread.join();
	}

	void Start()
	{
		std::call_once(fStarted, [this] { fThread = std::thread([] { Loaded(); }); });
	}

private:
	std::once_flag fStarted;
	std::thread fThread;
};

Preloader gPreloader;

}  // namespace

status_t MediaLibrariesStatus()
{
	return Loaded().status;
}

void PreloadMediaLibraries()
{
	gPreloader.Start();
}

// Each entry defines FFmpeg's function of that name with the signature its header
// declares (the compiler checks that they agree), resolved once on its first call.
#define VANTORA_ON_DEMAND(library, result, name, parameters, arguments) \
	extern "C" result name parameters \
	{ \
		static const auto real = Resolve<decltype(&::name)>(library, #name); \
		return real arguments; \
	}

VANTORA_ON_DEMAND(kAvUtil, void, av_log_set_level, (int level), (level))
VANTORA_ON_DEMAND(kAvUtil, void*, av_malloc, (size_t size), (size))
VANTORA_ON_DEMAND(kAvUtil, void, av_free, (void* pointer), (pointer))
VANTORA_ON_DEMAND(kAvUtil, void, av_freep, (void* pointer), (pointer))
VANTORA_ON_DEMAND(kAvUtil, AVDictionaryEntry*, av_dict_get,
	(const AVDictionary* dictionary, const char* key, const AVDictionaryEntry* previous,
		int flags),
	(dictionary, key, previous, flags))
VANTORA_ON_DEMAND(kAvUtil, int, av_dict_set,
	(AVDictionary** dictionary, const char* key, const char* value, int flags),
	(dictionary, key, value, flags))
VANTORA_ON_DEMAND(kAvUtil, int, av_dict_set_int,
	(AVDictionary** dictionary, const char* key, int64_t value, int flags),
	(dictionary, key, value, flags))
VANTORA_ON_DEMAND(kAvUtil, void, av_dict_free, (AVDictionary** dictionary), (dictionary))
VANTORA_ON_DEMAND(kAvUtil, int, av_get_bytes_per_sample, (enum AVSampleFormat format),
	(format))
VANTORA_ON_DEMAND(kAvUtil, enum AVSampleFormat, av_get_packed_sample_fmt,
	(enum AVSampleFormat format), (format))
VANTORA_ON_DEMAND(kAvUtil, int, av_image_get_linesize,
	(enum AVPixelFormat format, int width, int plane), (format, width, plane))
VANTORA_ON_DEMAND(kAvUtil, int, av_reduce,
	(int* num, int* den, int64_t sourceNum, int64_t sourceDen, int64_t max),
	(num, den, sourceNum, sourceDen, max))
VANTORA_ON_DEMAND(kAvUtil, int64_t, av_rescale, (int64_t a, int64_t b, int64_t c), (a, b, c))
VANTORA_ON_DEMAND(kAvUtil, int64_t, av_rescale_q, (int64_t a, AVRational from, AVRational to),
	(a, from, to))
VANTORA_ON_DEMAND(kAvUtil, int64_t, av_rescale_rnd,
	(int64_t a, int64_t b, int64_t c, enum AVRounding rounding), (a, b, c, rounding))

VANTORA_ON_DEMAND(kAvUtil, int64_t, av_rescale_q_rnd,
	(int64_t a, AVRational from, AVRational to, enum AVRounding rounding), (a, from, to, rounding))
VANTORA_ON_DEMAND(kAvUtil, AVFrame*, av_frame_alloc, (void), ())
VANTORA_ON_DEMAND(kAvUtil, void, av_frame_free, (AVFrame** frame), (frame))
VANTORA_ON_DEMAND(kAvCodec, AVPacket*, av_packet_alloc, (void), ())
VANTORA_ON_DEMAND(kAvCodec, void, av_packet_free, (AVPacket** packet), (packet))
VANTORA_ON_DEMAND(kAvCodec, void, av_packet_unref, (AVPacket* packet), (packet))
VANTORA_ON_DEMAND(kAvCodec, int, av_get_audio_frame_duration2,
	(AVCodecParameters* parameters, int frameBytes), (parameters, frameBytes))
VANTORA_ON_DEMAND(kAvCodec, int, avcodec_send_packet,
	(AVCodecContext* context, const AVPacket* packet), (context, packet))
VANTORA_ON_DEMAND(kAvCodec, int, avcodec_receive_frame,
	(AVCodecContext* context, AVFrame* frame), (context, frame))
VANTORA_ON_DEMAND(kAvCodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
VANTORA_ON_DEMAND(kAvCodec, const AVCodecDescriptor*, avcodec_descriptor_get,
	(enum AVCodecID id), (id))
VANTORA_ON_DEMAND(kAvCodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec),
	(codec))
VANTORA_ON_DEMAND(kAvCodec, int, avcodec_parameters_to_context,
	(AVCodecContext* codec, const AVCodecParameters* parameters), (codec, parameters))
VANTORA_ON_DEMAND(kAvCodec, int, avcodec_open2,
	(AVCodecContext* context, const AVCodec* codec, AVDictionary** options),
	(context, codec, options))
VANTORA_ON_DEMAND(kAvCodec, void, avcodec_free_context, (AVCodecContext** context), (context))

VANTORA_ON_DEMAND(kAvFormat, AVFormatContext*, avformat_alloc_context, (void), ())
VANTORA_ON_DEMAND(kAvFormat, AVIOContext*, avio_alloc_context,
	(unsigned char* buffer, int size, int writable, void* opaque,
		int (*read)(void* opaque, uint8_t* buffer, int size),
		int (*write)(void* opaque, uint8_t* buffer, int size),
		int64_t (*seek)(void* opaque, int64_t offset, int whence)),
	(buffer, size, writable, opaque, read, write, seek))
VANTORA_ON_DEMAND(kAvFormat, void, avio_context_free, (AVIOContext** io), (io))
VANTORA_ON_DEMAND(kAvFormat, int64_t, avio_seek, (AVIOContext* io, int64_t offset, int whence),
	(io, offset, whence))
VANTORA_ON_DEMAND(kAvFormat, int, av_probe_input_buffer2,
	(AVIOContext* io, const AVInputFormat** format, const char* url, void* logContext,
		unsigned int offset, unsigned int maxProbeSize),
	(io, format, url, logContext, offset, maxProbeSize))
VANTORA_ON_DEMAND(kAvFormat, int, avformat_open_input,
	(AVFormatContext** context, const char* url, const AVInputFormat* format,
		AVDictionary** options),
	(context, url, format, options))
VANTORA_ON_DEMAND(kAvFormat, int, avformat_find_stream_info,
	(AVFormatContext* context, AVDictionary** options), (context, options))
VANTORA_ON_DEMAND(kAvFormat, int, av_read_frame, (AVFormatContext* context, AVPacket* packet),
	(context, packet))
VANTORA_ON_DEMAND(kAvFormat, void, avformat_close_input, (AVFormatContext** context), (context))
VANTORA_ON_DEMAND(kAvFormat, int, avformat_index_get_entries_count, (const AVStream* stream),
	(stream))
VANTORA_ON_DEMAND(kAvFormat, const AVIndexEntry*, avformat_index_get_entry,
	(AVStream* stream, int index), (stream, index))
VANTORA_ON_DEMAND(kAvFormat, uint8_t*, av_stream_get_side_data,
	(const AVStream* stream, enum AVPacketSideDataType type, size_t* size),
	(stream, type, size))
VANTORA_ON_DEMAND(kAvFormat, AVRational, av_guess_sample_aspect_ratio,
	(AVFormatContext* format, AVStream* stream, AVFrame* frame), (format, stream, frame))
