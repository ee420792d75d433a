#include "display/TextViewWidget.h"

#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>
#include <cmath>

#include "kit/AppDefs.h"

namespace {

// A tab stop every four average characters.
constexpr int kTabStopCharacters = 4;

}  // namespace

TextViewWidget::TextViewWidget(QWidget* parent) : QPlainTextEdit(parent)
{
	setFrameShape(QFrame::NoFrame);
	setAcceptDrops(true);
	viewport()->setAcceptDrops(true);
	// The scroll view beside it shows the bar; the text view itself has none.
	setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	document()->setDocumentMargin(0);
	// The margins around the text are the view's own: painted in its color, not the window's.
	setBackgroundRole(QPalette::Base);
	setAutoFillBackground(true);
	connect(this, &QPlainTextEdit::textChanged, this, &TextViewWidget::UserEdited);
}

void TextViewWidget::Apply(const ViewState& state)
{
	fApplying = true;
	fHandler = state.handler;
	fFrame = state.frame;
	fEditable = state.editable;

	// A view whose colors the program never chose keeps the desktop's palette.
	QColor background = palette().color(QPalette::Base);
	QColor low = background;
	if (state.ownColors) {
		background = QColor(state.viewColor.red, state.viewColor.green, state.viewColor.blue);
		low = QColor(state.lowColor.red, state.lowColor.green, state.lowColor.blue);
		QPalette colors = palette();
		colors.setColor(QPalette::Base, background);
		colors.setColor(QPalette::Window, background);
		// Chosen colors get a text color that reads on them, whatever the desktop's theme.
		const QColor text = background.lightness() >= 128 ? Qt::black : Qt::white;
		colors.setColor(QPalette::Text, text);
		colors.setColor(QPalette::WindowText, text);
		setPalette(colors);
	}

	setReadOnly(!state.editable);
	Qt::TextInteractionFlags interaction = Qt::NoTextInteraction;
	if (state.editable)
		interaction = Qt::TextEditorInteraction;
	else if (state.selectable)
		interaction = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
	setTextInteractionFlags(interaction);
	// A caret promises typing; a read-only view shows none, and its text can still be
	// selected from the keyboard.
	setCursorWidth(state.editable ? 1 : 0);
	// Qt's tab of 80 pixels would push a tabbed line a quarter across a small box.
	setTabStopDistance(kTabStopCharacters * fontMetrics().averageCharWidth());
	setLineWrapMode(state.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);

	if (state.hasText) {
		setPlainText(QString::fromStdString(state.text));
		// Offsets are UTF-8 bytes in the kit; the text of a report is ASCII, and for the
		// rest the selection is mapped through the UTF-8 prefix.
		const auto toIndex = [&](int32 offset) {
			const std::string prefix = state.text.substr(0, static_cast<size_t>(offset));
			return static_cast<int>(QString::fromStdString(prefix).size());
		};
		QTextCursor cursor(document());
		cursor.setPosition(toIndex(state.selectionStart));
		cursor.setPosition(toIndex(state.selectionEnd), QTextCursor::KeepAnchor);
		setTextCursor(cursor);
		// A new text is read from its beginning.
		verticalScrollBar()->setValue(0);
	}
	ApplyLowColor(background, low, state.hasText);
	if (state.textRect != fTextRect) {
		fTextRect = state.textRect;
		ApplyMargins();
	}
	fApplying = false;
}

void TextViewWidget::ApplyLowColor(const QColor& background, const QColor& low, bool newText)
{
	// Most views draw text on their own background: then there is nothing to paint, and a
	// long report is not walked again.
	const QColor wanted = low == background ? QColor() : low;
	if (wanted == fGlyphBackground && !(newText && wanted.isValid()))
		return;
	fGlyphBackground = wanted;
	QTextCharFormat format;
	if (wanted.isValid())
		format.setBackground(wanted);
	QTextCursor all(document());
	all.select(QTextCursor::Document);
	all.setCharFormat(format);
	// What the user types next sits on it too.
	setCurrentCharFormat(format);
}

void TextViewWidget::ApplyMargins()
{
	// The text rectangle, in the view's coordinates, becomes the margins around the text.
	const auto margin = [](float value) { return std::max(0, static_cast<int>(std::lround(value))); };
	const int left = margin(fTextRect.left);
	const int top = margin(fTextRect.top);
	const int right = margin(static_cast<float>(width() - 1) - fTextRect.right);
	setViewportMargins(left, top, right, 0);
}

void TextViewWidget::resizeEvent(QResizeEvent* event)
{
	QPlainTextEdit::resizeEvent(event);
	ApplyMargins();
}

QMimeData* TextViewWidget::createMimeDataFromSelection() const
{
	// Qt's copy adds HTML, ODF and Markdown, in which every line is a paragraph of its own:
	// pasted where Markdown is preferred, each line break comes out doubled. Its plain text
	// turns non-breaking spaces into spaces; the raw text keeps every character, with
	// paragraph separators where the lines break.
	QString text = textCursor().selection().toRawText();
	text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
	auto* mime = new QMimeData;
	mime->setText(text);
	return mime;
}

void TextViewWidget::UserEdited()
{
	if (fApplying || !fEditable)
		return;
	BMessage edited(B_TEXT_EDITED);
	const QTextCursor cursor = textCursor();
	const QString text = toPlainText();
	const auto toOffset = [&](int index) {
		return static_cast<int32>(text.left(index).toUtf8().size());
	};
	edited.AddString("text", text.toStdString());
	edited.AddInt32("selection_start", toOffset(cursor.selectionStart()));
	edited.AddInt32("selection_end", toOffset(cursor.selectionEnd()));
	fHandler.SendMessage(edited);
}

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// Qt waits up to 5 s for another program's answer; an empty answer after half of that is a
// wait that ran out, not a refusal.
constexpr qint64 kGivenUpAfterMs = 2500;

// A drop only reads what it is given: ask for a copy (or a link), never a move, so that a
// file manager does not delete the file it dragged here.
void AcceptAsCopy(QDropEvent* event)
{
	const Qt::DropActions possible = event->possibleActions();
	if (possible & Qt::CopyAction) {
		event->setDropAction(Qt::CopyAction);
		event->accept();
	} else if (possible & Qt::LinkAction) {
		event->setDropAction(Qt::LinkAction);
		event->accept();
	} else {
		event->acceptProposedAction();
	}
}

void Refuse(QDropEvent* event)
{
	event->setDropAction(Qt::IgnoreAction);
	event->ignore();
}

}  // namespace

std::optional<BMessage> TextViewWidget::DropMessage(const QMimeData* mime)
{
	BMessage drop(B_SIMPLE_DATA);
	drop.SetDropped(true);
	if (mime == nullptr || !mime->hasFormat(kUriList))
		return drop;
	// Another program's list is fetched from it now, inside the drop. No program offers an
	// empty one, so an empty answer is a fetch that failed (Qt's X11 drop data says no
	// more). The source serves it for as long as the drop lasts: ask once more, then refuse.
	// A source that let the wait run out is not asked again: each wait holds every window.
	QElapsedTimer waited;
	waited.start();
	QByteArray list = mime->data(kUriList);
	if (list.isEmpty() && waited.elapsed() < kGivenUpAfterMs)
		list = mime->data(kUriList);
	if (list.isEmpty())
		return std::nullopt;
	for (const QByteArray& line : list.split('\n')) {
		const QByteArray entry = line.trimmed();
		if (entry.isEmpty() || entry.startsWith('#'))  // text/uri-list comments
			continue;
		const QUrl url = QUrl::fromEncoded(entry);
		if (!url.isLocalFile())
			continue;
		const QString path = url.toLocalFile();
		if (!path.isEmpty())
			drop.AddRef("refs", entry_ref(path.toStdString()));
	}
	return drop;
}

bool TextViewWidget::StartedHere(const QDropEvent* event) const
{
	// A text drag out of the view's own selection: taken back, it would replace the report
	// with a drop without files, for a slip of the mouse.
	const auto* source = qobject_cast<const QWidget*>(event->source());
	return source != nullptr && (source == this || isAncestorOf(source));
}

void TextViewWidget::OfferDrag(QDragMoveEvent* event) const
{
	if (StartedHere(event))
		Refuse(event);
	else
		AcceptAsCopy(event);
}

void TextViewWidget::TakeDrop(QDropEvent* event)
{
	std::optional<BMessage> drop;
	if (!StartedHere(event))
		drop = DropMessage(event->mimeData());
	// Taken only once the handler has it: a window that is going away takes nothing.
	if (!drop || fHandler.SendMessage(*drop) != B_OK) {
		Refuse(event);
		return;
	}
	AcceptAsCopy(event);
}

// Every other drag is welcome, also on a read-only view: what holds no file still arrives,
// as a dropped message without refs.
void TextViewWidget::dragEnterEvent(QDragEnterEvent* event)
{
	OfferDrag(event);
}

void TextViewWidget::dragMoveEvent(QDragMoveEvent* event)
{
	OfferDrag(event);
}

void TextViewWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
	event->accept();
}

void TextViewWidget::dropEvent(QDropEvent* event)
{
	TakeDrop(event);
}
