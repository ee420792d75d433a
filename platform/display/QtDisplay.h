// QtDisplay: the kit's display on Qt Widgets. It lives on the main thread, owns every Qt
// object, and mirrors each shown BWindow as a NativeWindow. Loopers reach it only through
// DisplayLink's posting calls; it reaches them only by posting kit messages, so it never
// waits for a looper.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "kit/DisplayLink.h"

class QApplication;
class QEventLoop;
class QTimer;
class QWidget;
class NativeWindow;

class QtDisplay final : public QObject, public DisplayLink {
	Q_OBJECT

public:
	// Creates the QApplication unless one exists, and installs itself as the kit's display.
	QtDisplay();
	~QtDisplay() override;

	void Run() override;
	void Quit() override;
	void WindowChanged(int64 id, std::shared_ptr<const WindowState> state) override;
	void WindowClosed(int64 id) override;
	void OpenUrl(const std::string& url) override;
	float MenuBarHeight() const override { return fMenuBarHeight; }

	// Display thread, before Run: `work` runs once on the display thread, right after the
	// first window has been painted, for start-up work that must not delay that window.
	void AfterFirstWindowShown(std::function<void()> work);

	// Display thread only: the native window of BWindow `id` (its Token()), or null.
	NativeWindow* WindowFor(int64 id) const;
	static QtDisplay* Instance();

protected:
	bool eventFilter(QObject* watched, QEvent* event) override;

private:
	void Apply(int64 id, const WindowState& state);
	void Close(int64 id);
	void CloseAll();

	std::unique_ptr<QApplication> fApplication;
	std::map<int64, QPointer<NativeWindow>> fWindows;
	std::set<int64> fClosed;  // an update that comes after the close brings nothing back
	// Once windows have closed and things are quiet again, what they freed goes back to the
	// system: malloc keeps it otherwise, and the program would stay at its peak.
	QTimer* fReleaseFreedMemory = nullptr;
	float fMenuBarHeight = 20;
	QEventLoop* fLoop = nullptr;
	bool fQuitPending = false;
	std::function<void()> fAfterFirstWindow;
	std::atomic<bool> fStopped{false};
};
