// The application's windows as a driver on the display thread sees them, and the waits for
// them. Shared by the app tests and bench/load_rss, so it includes no test framework.
// Every wait has a timeout.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "display/NativeWindow.h"
#include "display/QtDisplay.h"
#include "display/TextViewWidget.h"
#include "kit/Application.h"
#include "kit/AppDefs.h"
#include "kit/Messenger.h"
#include "kit/Window.h"

namespace app_test {

constexpr int kTimeoutMs = 10000;

// A window as the test sees it: safe to use after the window has gone.
struct WindowRef {
	BMessenger messenger;
	int64 token = 0;

	NativeWindow* Native() const { return QtDisplay::Instance()->WindowFor(token); }

	// Runs `read` on the window under its lock; false when the window has gone.
	bool With(const std::function<void(BWindow*)>& read) const
	{
		if (!messenger.LockTarget())
			return false;
		auto* window = static_cast<BWindow*>(messenger.Target());
		if (window != nullptr)
			read(window);
		if (window != nullptr)
			window->Unlock();
		return window != nullptr;
	}

	BRect Frame() const
	{
		BRect frame;
		With([&](BWindow* window) { frame = window->Frame(); });
		return frame;
	}
	std::string Title() const
	{
		std::string title;
		With([&](BWindow* window) { title = window->Title(); });
		return title;
	}

	TextViewWidget* InfoView() const
	{
		NativeWindow* native = Native();
		return native != nullptr ? native->findChild<TextViewWidget*>() : nullptr;
	}
	QMenuBar* MenuBar() const
	{
		NativeWindow* native = Native();
		return native != nullptr ? native->findChild<QMenuBar*>() : nullptr;
	}
	// The File menu's item labelled `label`.
	QAction* Item(const QString& label) const
	{
		QMenuBar* bar = MenuBar();
		if (bar == nullptr || bar->actions().isEmpty() || bar->actions()[0]->menu() == nullptr)
			return nullptr;
		for (QAction* action : bar->actions()[0]->menu()->actions())
			if (action->text() == label)
				return action;
		return nullptr;
	}
};

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = kTimeoutMs)
{
	return QTest::qWaitFor(done, timeoutMs);
}

// The application's windows, in its order (takes the application's lock).
inline std::vector<WindowRef> Windows()
{
	std::vector<WindowRef> windows;
	if (!be_app->Lock())
		return windows;
	for (int32 i = 0; i < be_app->CountWindows(); ++i)
		if (BWindow* window = be_app->WindowAt(i); window != nullptr)
			windows.push_back({BMessenger(window), window->Token()});
	be_app->Unlock();
	return windows;
}

// Waits until the application lists `count` windows that are on screen.
inline bool WaitForWindows(size_t count, int timeoutMs = kTimeoutMs)
{
	return WaitFor([&] {
		const auto windows = Windows();
		if (windows.size() != count)
			return false;
		for (const WindowRef& window : windows)
			if (window.Native() == nullptr || !window.Native()->isVisible())
				return false;
		return true;
	}, timeoutMs);
}

}  // namespace app_test
