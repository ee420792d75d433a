// Running the application under the offscreen display from a test. A scenario runs inside
// the display's event loop (on the main thread, the display thread); whatever it leaves
// open is closed by a quit request when it returns, so Run() always comes back.
// Every wait has a timeout.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/VantoraApp.h"
#include "app_windows.h"
#include "display/NativeWindow.h"
#include "display/QtDisplay.h"
#include "display/TextViewWidget.h"
#include "kit/Application.h"
#include "kit/AppDefs.h"
#include "kit/Messenger.h"
#include "kit/Window.h"

namespace app_test {

inline bool Activate(const WindowRef& window)
{
	NativeWindow* native = window.Native();
	if (native == nullptr)
		return false;
	native->activateWindow();
	return QTest::qWaitForWindowActive(native, kTimeoutMs) &&
		WaitFor([&] { return window.With([](BWindow*) {}) && window.Native()->isActiveWindow(); });
}

// Ctrl+`key` in `window`, which is made active first (shortcuts go to the active window).
inline bool PressShortcut(const WindowRef& window, Qt::Key key)
{
	if (!Activate(window))
		return false;
	QTest::keyClick(window.Native(), key, Qt::ControlModifier);
	return true;
}

// A drag of `mime` entering, moving over and dropped on `target` (a text view's viewport).
inline bool Drop(QWidget* target, QMimeData* mime)
{
	const QPoint at = target->rect().center();
	QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(target, &enter);
	if (!enter.isAccepted())
		return false;
	QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(target, &move);
	QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
	QApplication::sendEvent(target, &drop);
	return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

inline bool DropFiles(const WindowRef& window, const std::vector<std::string>& paths)
{
	TextViewWidget* view = window.InfoView();
	if (view == nullptr)
		return false;
	QMimeData mime;
	QList<QUrl> urls;
	for (const std::string& path : paths)
		urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
	mime.setUrls(urls);
	return Drop(view->viewport(), &mime);
}

// Runs `scenario` inside app.Run(); asks the application to quit when it returns.
inline void RunScenario(BApplication& app, const std::function<void()>& scenario)
{
	QTimer::singleShot(0, [&] {
		scenario();
		be_app->PostMessage(B_QUIT_REQUESTED);
	});
	app.Run();
}

// A directory of its own under /tmp that goes with the object; empty when none was made.
class TempDir {
public:
	TempDir()
	{
		char pattern[] = "/tmp/vantora-app-test-XXXXXX";
		const char* made = mkdtemp(pattern);
		fPath = made != nullptr ? made : "";
	}
	~TempDir()
	{
		std::error_code ignored;
		if (!fPath.empty())
			std::filesystem::remove_all(fPath, ignored);
	}
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;
	const std::string& Path() const { return fPath; }

private:
	std::string fPath;
};

// A short WAV made by ffmpeg, in a directory of its own that goes with the object.
class MediaFiles {
public:
	// Empty on failure.
	std::string Wav(const std::string& name) const
	{
		const std::string path = fDir.Path() + "/" + name;
		const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 "
			"-c:a pcm_s16le '" + path + "'";
		return std::system(command.c_str()) == 0 ? path : std::string();
	}
	std::string Text(const std::string& name, const std::string& content) const
	{
		const std::string path = fDir.Path() + "/" + name;
		FILE* file = std::fopen(path.c_str(), "w");
		if (file == nullptr)
			return {};
		std::fputs(content.c_str(), file);
		std::fclose(file);
		return path;
	}

private:
	TempDir fDir;
};

// The display for one test, over the run's QApplication.
class AppTest : public testing::Test {
protected:
	QtDisplay fDisplay;
};

}  // namespace app_test
