#include "display/QtDisplay.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTimer>
#include <QUrl>
#include <thread>

#include <malloc.h>

#include <fontconfig/fontconfig.h>

#include "display/NativeWindow.h"

namespace {

QtDisplay* sInstance = nullptr;

// The program runs with no command line of its own: Qt gets the program name only.
int sArgc = 1;
char sProgramName[] = "vantora";
char* sArgv[] = {sProgramName, nullptr};

}  // namespace

QtDisplay::QtDisplay()
{
	// The kit lays each window out with its menu bar inside it, as the program draws it.
	// A desktop's global menu would leave an empty band there, and asking the session bus
	// whether there is one costs the first window a round of D-Bus traffic.
	QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
	if (QApplication::instance() == nullptr) {
		// Reading fontconfig's configuration takes about as long as starting Qt, and the
		// first window cannot be laid out without it: read it beside Qt's start.
		std::thread fonts([] { FcInit(); });
		fApplication = std::make_unique<QApplication>(sArgc, sArgv);
		fonts.join();
	}
	// Windows go when their loopers say so, not when the last one is hidden.
	QApplication::setQuitOnLastWindowClosed(false);
	fReleaseFreedMemory = new QTimer(this);
	fReleaseFreedMemory->setSingleShot(true);
	fReleaseFreedMemory->setInterval(300);
	connect(fReleaseFreedMemory, &QTimer::timeout, this, [] { malloc_trim(0); });
	// Ties the windows to the installed desktop entry and its icon (Wayland, task bars).
	QGuiApplication::setDesktopFileName(QStringLiteral("com.tamsel.Vantora"));
	{
		QMenuBar probe;
		probe.addMenu(QStringLiteral("File"));
		fMenuBarHeight = static_cast<float>(probe.sizeHint().height());
	}
	sInstance = this;
	SetCurrentDisplay(this);
}

QtDisplay::~QtDisplay()
{
	SetCurrentDisplay(nullptr);
	fStopped = true;
	CloseAll();
	sInstance = nullptr;
}

QtDisplay* QtDisplay::Instance()
{
	return sInstance;
}

void QtDisplay::Run()
{
	QEventLoop loop;
	fLoop = &loop;
	if (!fQuitPending)
		loop.exec();
	fQuitPending = false;
	fLoop = nullptr;
	CloseAll();
}

void QtDisplay::Quit()
{
	QMetaObject::invokeMethod(
		this,
		[this] {
			if (fLoop != nullptr)
				fLoop->quit();
			else
				fQuitPending = true;
		},
		Qt::QueuedConnection);
}

void QtDisplay::WindowChanged(int64 id, std::shared_ptr<const WindowState> state)
{
	if (fStopped || !state)
		return;
	QMetaObject::invokeMethod(
		this, [this, id, state = std::move(state)] { Apply(id, *state); }, Qt::QueuedConnection);
}

void QtDisplay::WindowClosed(int64 id)
{
	if (fStopped)
		return;
	QMetaObject::invokeMethod(this, [this, id] { Close(id); }, Qt::QueuedConnection);
}

void QtDisplay::OpenUrl(const std::string& url)
{
	const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
	// Only e-mail addresses leave the program this way.
	if (!parsed.isValid() || parsed.scheme() != QLatin1String("mailto"))
		return;
	QMetaObject::invokeMethod(
		this, [parsed] { QDesktopServices::openUrl(parsed); }, Qt::QueuedConnection);
}

NativeWindow* QtDisplay::WindowFor(int64 id) const
{
	const auto it = fWindows.find(id);
	return it == fWindows.end() ? nullptr : it->second.data();
}

void QtDisplay::Apply(int64 id, const WindowState& state)
{
	if (fClosed.count(id) > 0)
		return;
	auto& window = fWindows[id];
	if (window.isNull()) {
		window = new NativeWindow(state.window, state.feedback);
		if (fAfterFirstWindow)
			window->installEventFilter(this);
	}
	window->Apply(state);
}

void QtDisplay::AfterFirstWindowShown(std::function<void()> work)
{
	fAfterFirstWindow = std::move(work);
}

bool QtDisplay::eventFilter(QObject* watched, QEvent* event)
{
	if (event->type() == QEvent::Paint && fAfterFirstWindow) {
		watched->removeEventFilter(this);
		// Queued, so it runs once this paint has reached the screen.
		QMetaObject::invokeMethod(this, std::move(fAfterFirstWindow), Qt::QueuedConnection);
		fAfterFirstWindow = nullptr;
	}
	return QObject::eventFilter(watched, event);
}

void QtDisplay::Close(int64 id)
{
	fClosed.insert(id);
	const auto it = fWindows.find(id);
	if (it == fWindows.end())
		return;
	QPointer<NativeWindow> window = it->second;
	fWindows.erase(it);
	delete window.data();
	// The kit frees its side of the window at about the same time; each close restarts the
	// wait, so a burst of closes is followed by one release.
	fReleaseFreedMemory->start();
}

void QtDisplay::CloseAll()
{
	auto windows = std::move(fWindows);
	fWindows.clear();
	for (auto& [id, window] : windows)
		delete window.data();
}
