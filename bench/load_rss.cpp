// load_rss FIXTURE_DIR [DROPS] [WINDOWS] [ROUNDS]
//
// The window program's memory under load, in one process on Qt's offscreen platform: the
// program's own run (VantoraMain: its application, windows, display and FFmpeg reader),
// driven from its display thread. It prints one line of key=value fields per phase:
//   idle       the first window up, nothing dropped yet;
//   first      after one report (FFmpeg and the report's widgets have started);
//   drops      after DROPS drops (default 1000) on that window, all reported;
//   held       WINDOWS more windows (default 50), each with a report held open at once
//              (the reader waits before it opens the file, as on a stalled disk);
//   reported   those reports finished;
//   closed     those windows closed again: back to one window;
// `held`, `reported` and `closed` are repeated for ROUNDS rounds (default 3), so that growth
// from round to round shows. Fields: rss_kb (resident now, /proc/self/statm), hwm_kb (peak
// resident so far, VmHWM), heap_kb (bytes malloc has handed out and not had back,
// mallinfo2's uordblks), and trimmed_rss_kb (resident after malloc_trim(0) gives free heap
// pages back to the system). The figures are for reading, not for passing or failing:
// the exit status is 0 when every phase ran, 1 when one did not finish in time.
// FIXTURE_DIR is the media fixtures' directory of a build (BUILD/fixtures, made by
// `cmake --build BUILD --target media_fixtures`).
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "ui/MessageCodes.h"
#include "app/VantoraMain.h"
#include "app_windows.h"
#include "display/NativeWindow.h"
#include "display/QtDisplay.h"
#include "display/TextViewWidget.h"
#include "kit/AppDefs.h"
#include "kit/Application.h"
#include "kit/Entry.h"
#include "kit/Messenger.h"
#include "kit/Window.h"
#include "ffmpeg/FFmpegReader.h"
#include "media/MediaReader.h"

namespace {

constexpr int kTimeoutMs = 120000;

long StatusField(const char* name)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	const std::string prefix = std::string(name) + ":";
	while (std::getline(status, line))
		if (line.rfind(prefix, 0) == 0)
			return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
	return -1;
}

long ResidentKb()
{
	long pages = 0;
	long resident = 0;
	std::ifstream statm("/proc/self/statm");
	statm >> pages >> resident;
	return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Report(const std::string& phase)
{
	const long rss = ResidentKb();
	const long hwm = StatusField("VmHWM");
	const size_t heap = mallinfo2().uordblks / 1024;
	malloc_trim(0);
	std::printf("phase=%s rss_kb=%ld hwm_kb=%ld heap_kb=%zu trimmed_rss_kb=%ld\n",
		phase.c_str(), rss, hwm, heap, ResidentKb());
	std::fflush(stdout);
}

// Files whose name starts with "held-" wait here before they are opened, until Open().
class Gate {
public:
	void Open()
	{
		{
			std::lock_guard guard(fMutex);
			fOpen = true;
		}
		fChanged.notify_all();
	}
	void Close()
	{
		std::lock_guard guard(fMutex);
		fOpen = false;
	}
	void Pass()
	{
		std::unique_lock guard(fMutex);
		++fHeld;
		fChanged.notify_all();
		fChanged.wait_for(guard, std::chrono::seconds(120), [this] { return fOpen; });
		--fHeld;
	}
	int Held()
	{
		std::lock_guard guard(fMutex);
		return fHeld;
	}

private:
	std::mutex fMutex;
	std::condition_variable fChanged;
	bool fOpen = true;
	int fHeld = 0;
};

using app_test::WindowRef;
using app_test::Windows;

bool WaitForWindows(size_t count)
{
	return app_test::WaitForWindows(count, kTimeoutMs);
}

// A file manager's drop of `path` on the window's info view.
bool Drop(const WindowRef& window, const std::string& path)
{
	NativeWindow* native = window.Native();
	auto* view = native != nullptr ? native->findChild<TextViewWidget*>() : nullptr;
	if (view == nullptr)
		return false;
	QMimeData mime;
	mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
	QWidget* target = view->viewport();
	const QPoint at = target->rect().center();
	QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(target, &enter);
	QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(target, &drop);
	return drop.isAccepted();
}

std::string Title(const WindowRef& window)
{
	NativeWindow* native = window.Native();
	return native != nullptr ? native->windowTitle().toStdString() : std::string();
}

// Lets the display catch up and freed memory settle.
void Settle()
{
	QTest::qWait(600);
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		std::fprintf(stderr, "usage: load_rss FIXTURE_DIR [DROPS] [WINDOWS] [ROUNDS]\n");
		return 2;
	}
	const std::string fixtures = argv[1];
	const int drops = argc > 2 ? std::atoi(argv[2]) : 1000;
	const int windows = argc > 3 ? std::atoi(argv[3]) : 50;
	const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
	const std::vector<std::string> cycle = {
		fixtures + "/wav-s16-stereo-44100.wav",
		fixtures + "/mp4-h264-320x240-25-aac-44100.mp4",
		fixtures + "/notes.txt",
		fixtures + "/flac-s16-stereo-44100.flac",
		fixtures + "/mkv-h264-flac-48000-vorbis-44100-srt.mkv",
	};
	char pattern[] = "/tmp/vantora-load-rss-XXXXXX";
	const char* made = mkdtemp(pattern);
	if (made == nullptr)
		return 1;
	const std::string dir = made;
	std::vector<std::string> held;
	for (int i = 0; i < windows; ++i) {
		held.push_back(dir + "/held-" + std::to_string(i) + ".wav");
		std::error_code error;
		std::filesystem::copy_file(cycle[0], held.back(), error);
		if (error) {
			std::fprintf(stderr, "load_rss: cannot copy %s: %s\n", cycle[0].c_str(),
				error.message().c_str());
			return 1;
		}
	}

	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	Gate gate;
	SetMediaReaderFactory([&gate](const entry_ref& ref) {
		if (ref.name().rfind("held-", 0) == 0)
			gate.Pass();
		return OpenFFmpegReader(ref);
	});

	bool ok = true;
	const auto check = [&ok](bool done, const char* what) {
		if (!done) {
			std::fprintf(stderr, "load_rss: %s did not finish in time\n", what);
			ok = false;
		}
		return done;
	};
	// The program opens its display over this application, as over the desktop's.
	QApplication application(argc, argv);
	int status = -1;
	{
		QTimer::singleShot(0, [&] {
			if (!check(WaitForWindows(1), "the first window")) {
				be_app->PostMessage(B_QUIT_REQUESTED);
				return;
			}
			const WindowRef first = Windows()[0];
			Settle();
			Report("idle");

			Drop(first, cycle[0]);
			check(QTest::qWaitFor([&] { return Title(first) == "wav-s16-stereo-44100.wav"; },
					  kTimeoutMs),
				"the first report");
			Settle();
			Report("first");

			for (int i = 0; i < drops; ++i)
				Drop(first, cycle[static_cast<size_t>(i) % cycle.size()]);
			Drop(first, fixtures + "/mp3-stereo-44100.mp3");
			check(QTest::qWaitFor([&] { return Title(first) == "mp3-stereo-44100.mp3"; },
					  kTimeoutMs),
				"the drops");
			Settle();
			Report("drops");

			for (int round = 1; round <= rounds && ok; ++round) {
				// Not "-" + to_string(): GCC 12 at -O3 warns of an overlap that cannot happen.
				const std::string suffix = std::string("-").append(std::to_string(round));
				gate.Close();
				for (int i = 0; i < windows; ++i)
					be_app->PostMessage(MSG_NEW_WINDOW);
				if (!check(WaitForWindows(static_cast<size_t>(windows) + 1), "new windows"))
					break;
				std::vector<WindowRef> open = Windows();
				open.erase(open.begin());
				for (int i = 0; i < windows; ++i)
					Drop(open[static_cast<size_t>(i)], held[static_cast<size_t>(i)]);
				check(QTest::qWaitFor([&] { return gate.Held() == windows; }, kTimeoutMs),
					"holding the reports");
				Report("held" + suffix);
				gate.Open();
				check(QTest::qWaitFor([&] {
					for (int i = 0; i < windows; ++i)
						if (Title(open[static_cast<size_t>(i)]) != "held-" + std::to_string(i) + ".wav")
							return false;
					return true;
				}, kTimeoutMs), "the held reports");
				Settle();
				Report("reported" + suffix);
				for (const WindowRef& window : open)
					window.messenger.SendMessage(B_QUIT_REQUESTED);
				check(WaitForWindows(1), "closing the windows");
				Settle();
				Report("closed" + suffix);
			}
			be_app->PostMessage(B_QUIT_REQUESTED);
		});
		status = VantoraMain();
	}
	SetMediaReaderFactory({});
	std::error_code ignored;
	std::filesystem::remove_all(dir, ignored);
	if (status != 0)
		std::fprintf(stderr, "load_rss: the program's run ended with %d\n", status);
	return ok && status == 0 ? 0 : 1;
}
