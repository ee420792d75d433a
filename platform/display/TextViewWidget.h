// TextViewWidget: a BTextView on screen. It shows the view's text and selection, keeps the
// text rectangle as margins, and turns the user's input into kit messages: a drop becomes
// the dropped message with an entry_ref under "refs" for each local file, in the drop's
// order; an edit (editable views only) sends the new text back. The view color fills the
// background, the margins of the text rectangle included; the characters sit on the low
// color where it differs from it. A read-only view shows no caret; tab stops are four
// average characters apart.
// A drop is taken only when its message reached the view's handler: a drag that started in
// the view itself, or files whose list could not be read, are refused, so the dragging
// program is told the truth. A copy (Ctrl+C, the X11 selection, a text drag) is the
// selected text as it stands, as plain UTF-8 text alone. Display thread only.
#pragma once

#include <QPlainTextEdit>
#include <optional>

#include "kit/DisplayLink.h"

class TextViewWidget final : public QPlainTextEdit {
	Q_OBJECT

public:
	explicit TextViewWidget(QWidget* parent);

	void Apply(const ViewState& state);

	// The message a drop of `mime` turns into, or nothing when it offers files whose list
	// cannot be read (a drop without files becomes a message without refs).
	static std::optional<BMessage> DropMessage(const QMimeData* mime);

	// A drag or drop that came to another widget of the window on the view's behalf (the
	// menu bar, the scroll bar), answered as if it had come to the view.
	void OfferDrag(QDragMoveEvent* event) const;
	void TakeDrop(QDropEvent* event);

protected:
	void dragEnterEvent(QDragEnterEvent* event) override;
	void dragMoveEvent(QDragMoveEvent* event) override;
	void dragLeaveEvent(QDragLeaveEvent* event) override;
	void dropEvent(QDropEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	QMimeData* createMimeDataFromSelection() const override;

private:
	bool StartedHere(const QDropEvent* event) const;
	void ApplyMargins();
	void ApplyLowColor(const QColor& background, const QColor& low, bool newText);
	void UserEdited();

	BMessenger fHandler;
	BRect fFrame;
	BRect fTextRect;
	bool fEditable = true;
	QColor fGlyphBackground;  // invalid: the characters sit on the view color
	bool fApplying = false;
};
