// NativeWindow: a shown BWindow on screen, built from the WindowState updates its looper
// sends, each view a widget at its frame. What the user does to it goes back as kit
// messages: moving, resizing and activation to the window (frame and activation are also
// written to the shared feedback at once), the close box as a quit request, menu items,
// buttons, Enter and the window's key shortcuts to their targets, drops and edits to their
// views. F10 opens the first menu of the menu bar, for the keyboard. A drop on the window
// outside its text view (the menu bar, the scroll bar) goes to the text view of its scroll
// view, as if it had landed there. Display thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "kit/DisplayLink.h"

class QMenuBar;
class QShortcut;
class TextViewWidget;

class NativeWindow final : public QWidget {
	Q_OBJECT

public:
	NativeWindow(BMessenger window, std::shared_ptr<WindowFeedback> feedback);
	~NativeWindow() override;

	void Apply(const WindowState& state);

	// The widget of view `token` (tests and the display), or null.
	QWidget* ViewWidget(int64 token) const;
	int64 Id() const;

protected:
	void moveEvent(QMoveEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	void changeEvent(QEvent* event) override;
	void closeEvent(QCloseEvent* event) override;
	void dragEnterEvent(QDragEnterEvent* event) override;
	void dragMoveEvent(QDragMoveEvent* event) override;
	void dropEvent(QDropEvent* event) override;

private:
	struct Entry {
		QPointer<QWidget> widget;
		ViewState::Kind kind = ViewState::Kind::Plain;
		std::string menuSignature;        // menu bars: rebuilt only when it changes
		std::vector<InvokeState> invokes;  // menu items in order, or the button's
	};

	void SyncView(const ViewState& state, QWidget* parent, std::map<int64, Entry>* seen);
	QWidget* MakeWidget(const ViewState& state, QWidget* parent);
	void ApplyMenuBar(const ViewState& state, QMenuBar* bar, Entry* entry);
	void ApplyScrollView(const ViewState& state, QWidget* widget);
	void ApplyButton(const ViewState& state, QWidget* widget, Entry* entry);
	void PostFrame(uint32 what);
	void PressDefaultButton();
	void ApplyKeys(const std::vector<KeyShortcutState>& keys);
	void OpenFirstMenu();
	void Invoke(int64 token, size_t index);
	TextViewWidget* DropView() const;

	BMessenger fWindow;
	std::shared_ptr<WindowFeedback> fFeedback;
	int64 fRootToken = 0;
	int64 fDefaultButton = 0;
	int64 fDropView = 0;  // the text view a scroll view shows, if any
	bool fShown = false;
	std::map<int64, Entry> fViews;
	QShortcut* fReturn;
	QShortcut* fEnter;
	struct KeyShortcut {
		uint32 key = 0;
		QShortcut* shortcut = nullptr;
		InvokeState invoke;
	};
	std::vector<KeyShortcut> fKeys;
};
