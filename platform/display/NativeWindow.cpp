/*
 * Turns each WindowState into a tree of Qt widgets and sends what the user does back as kit
 * messages. Apply sets up the window itself, then walks the views with SyncView, which reuses a
 * widget where token and kind still match and makes one otherwise. The entries live in fViews,
 * keyed by token, beside the messages their widgets send. Signal handlers hold only a token or an
 * index and look the message up when they fire, so an update can change a message without
 * rebuilding a widget. State set early in Apply, such as the default button, is read by the steps
 * after it.
 */
#include "display/NativeWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>
#include <cmath>

#include "display/TextViewWidget.h"
#include "kit/AppDefs.h"
#include "kit/GraphicsDefs.h"

namespace {

// (l, t, r, b) covers r - l + 1 by b - t + 1 pixels.
QRect ToQRect(BRect rect)
{
	// The size is rounded apart from the position. (10, 20, 109, 39) has a Width() of 99 and a
	// Height() of 19, so it becomes 100 by 20 pixels at 10, 20. A rectangle whose right is less
	// than left - 1 would come out negative and is held at 0.
	const int left = static_cast<int>(std::lround(rect.left));
	const int top = static_cast<int>(std::lround(rect.top));
	const int width = static_cast<int>(std::lround(rect.Width())) + 1;
	const int height = static_cast<int>(std::lround(rect.Height())) + 1;
	return QRect(left, top, std::max(width, 0), std::max(height, 0));
}

BRect ToBRect(const QRect& rect)
{
	// The inverse of ToQRect, taking the one pixel off again: 100 by 20 at 10, 20 gives (10, 20,
	// 109, 39).
	return BRect(static_cast<float>(rect.left()), static_cast<float>(rect.top()),
		static_cast<float>(rect.left() + rect.width() - 1),
		static_cast<float>(rect.top() + rect.height() - 1));
}

QColor ToQColor(rgb_color color)
{
	return QColor(color.red, color.green, color.blue, color.alpha);
}

QKeySequence ShortcutFor(char shortcut)
{
	// Zero stands for no shortcut and gives an empty sequence; 'o' gives Ctrl+O.
	if (shortcut == 0)
		return QKeySequence();
	// The command key is Ctrl here.
	return QKeySequence(QStringLiteral("Ctrl+%1").arg(QChar::fromLatin1(shortcut).toUpper()));
}

// Flattens what a menu shows into one string, which ApplyMenuBar compares to tell whether to
// rebuild. Separators and braces keep different nestings of the same labels apart. The invokes are
// left out on purpose of the comparison: a change in them alone needs no new actions.
void AppendSignature(const std::vector<MenuItemState>& items, std::string* signature)
{
	for (const MenuItemState& item : items) {
		*signature += item.label;
		*signature += '\x1f';
		*signature += item.shortcut;
		*signature += item.enabled ? '1' : '0';
		if (!item.submenu.empty()) {
			*signature += '{';
			AppendSignature(item.submenu, signature);
			*signature += '}';
		}
		*signature += '\x1e';
	}
}

void CollectInvokes(const std::vector<MenuItemState>& items, std::vector<InvokeState>* out)
{
	// An item comes before its submenu's items, and a heading takes a place too. A File menu of
	// Open and Quit followed by Help gives File 0, Open 1, Quit 2, Help 3.
	for (const MenuItemState& item : items) {
		out->push_back(item.invoke);
		CollectInvokes(item.submenu, out);
	}
}

// A scroll view: the target child and, beside it, the bar that scrolls it.
class ScrollViewWidget final : public QWidget {
public:
	explicit ScrollViewWidget(QWidget* parent) : QWidget(parent)
	{
		fBar = new QScrollBar(Qt::Vertical, this);
		fBar->setObjectName(QStringLiteral("verticalScrollBar"));
		fBar->hide();
	}

	QScrollBar* Bar() const { return fBar; }

	// Lays the bar right of `target` and lets it drive the target's own (hidden) bar.
	void Attach(QWidget* target, bool vertical)
	{
		if (!vertical || target == nullptr) {
			fBar->hide();
			return;
		}
		const QRect frame = target->geometry();
		// QRect::right() is the last pixel inside, hence the + 1 and - 1: a target at 0 and 185
		// wide in a view 200 wide has its right at 184, so the bar starts at 185 and is 15 wide.
		fBar->setGeometry(frame.right() + 1, frame.top(), width() - frame.right() - 1,
			frame.height());
		fBar->show();
		fBar->raise();
		auto* text = qobject_cast<QAbstractScrollArea*>(target);
		// Attach runs at every update, and linking the same target again would pile up
		// connections. The pointer turns null when the target is deleted, so a later one is linked
		// afresh.
		if (text == nullptr || text == fLinked)
			return;
		fLinked = text;
		QScrollBar* inner = text->verticalScrollBar();
		// The range goes before the value, since a scroll bar clamps its value to the range it has
		// at that moment.
		fBar->setRange(inner->minimum(), inner->maximum());
		fBar->setPageStep(inner->pageStep());
		fBar->setSingleStep(inner->singleStep());
		fBar->setValue(inner->value());
		// The page step has no signal of its own, so it is copied along with each change of range.
		connect(inner, &QScrollBar::rangeChanged, fBar, [this, inner](int min, int max) {
			fBar->setRange(min, max);
			fBar->setPageStep(inner->pageStep());
		});
		// The two bars drive each other without looping, because valueChanged is emitted only when
		// the value really changes.
		connect(inner, &QScrollBar::valueChanged, fBar, &QScrollBar::setValue);
		connect(fBar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
	}

private:
	QScrollBar* fBar;
	QPointer<QAbstractScrollArea> fLinked;
};

}  // namespace

NativeWindow::NativeWindow(BMessenger window, std::shared_ptr<WindowFeedback> feedback)
	: QWidget(nullptr), fWindow(std::move(window)), fFeedback(std::move(feedback))
{
	setAttribute(Qt::WA_DeleteOnClose, false);
	fReturn = new QShortcut(QKeySequence(Qt::Key_Return), this);
	fEnter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
	// Return and the keypad's Enter are separate keys in Qt. Both stay disabled until Apply is
	// given a default button.
	for (QShortcut* shortcut : {fReturn, fEnter}) {
		shortcut->setContext(Qt::WindowShortcut);
		shortcut->setEnabled(false);
		connect(shortcut, &QShortcut::activated, this, &NativeWindow::PressDefaultButton);
	}
	// The desktop's key for the menu bar; from there the arrow keys and Enter work.
	auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
	menuKey->setContext(Qt::WindowShortcut);
	connect(menuKey, &QShortcut::activated, this, &NativeWindow::OpenFirstMenu);
}

NativeWindow::~NativeWindow()
{
	if (fFeedback)
		fFeedback->active = false;
}

int64 NativeWindow::Id() const
{
	return fRootToken;
}

QWidget* NativeWindow::ViewWidget(int64 token) const
{
	// Null both for an unknown token and for a view whose widget has been destroyed, as the
	// entry's QPointer is cleared then.
	const auto it = fViews.find(token);
	return it == fViews.end() ? nullptr : it->second.widget.data();
}

void NativeWindow::Apply(const WindowState& state)
{
	setWindowTitle(QString::fromStdString(state.title));

	Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
		Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint;
	if (!(state.flags & B_NOT_ZOOMABLE) && !(state.flags & B_NOT_RESIZABLE))
		flags |= Qt::WindowMaximizeButtonHint;
	// setWindowFlags hides a window that is on screen, so it is called only when the flags differ.
	if (windowFlags() != flags)
		setWindowFlags(flags);

	const QRect frame = ToQRect(state.frame);
	// Later updates leave the frame alone unless they ask for it; otherwise each would put the
	// window back where the state has it. The fixed size is set first because setGeometry keeps
	// within the size limits in force.
	if (!fShown || state.applyFrame) {
		if (state.flags & B_NOT_RESIZABLE)
			setFixedSize(frame.size());
		setGeometry(frame);
	}

	fRootToken = state.root.token;
	// Set before the views are synced: ApplyButton compares its token with this one. fDropView is
	// cleared here and found again by SyncView.
	fDefaultButton = state.defaultButton;
	fDropView = 0;
	std::map<int64, Entry> seen;
	seen[state.root.token] = Entry{this, ViewState::Kind::Plain, {}, {}};
	if (state.root.ownColors) {
		QPalette colors = palette();
		colors.setColor(QPalette::Window, ToQColor(state.root.viewColor));
		setPalette(colors);
		setAutoFillBackground(true);
	}
	// SyncView moves each entry it keeps out of fViews and into seen, so what stays behind belongs
	// to views that are gone. Kept widgets have their new parent by then and are not deleted along
	// with an old one.
	for (const ViewState& child : state.root.children)
		SyncView(child, this, &seen);
	// Views that are gone take their widgets with them.
	for (auto& [token, entry] : fViews)
		if (seen.count(token) == 0 && !entry.widget.isNull())
			delete entry.widget.data();
	// From here on ViewWidget, DropView and Invoke find the new views, which the drop and focus
	// steps below rely on.
	fViews = std::move(seen);

	// Drops outside every view that takes them come to the window, which passes them on.
	setAcceptDrops(DropView() != nullptr);
	fReturn->setEnabled(fDefaultButton != 0);
	fEnter->setEnabled(fDefaultButton != 0);
	ApplyKeys(state.keys);

	if (state.visible && !fShown) {
		// Set before show(), so that the moves and resizes that showing brings already pass
		// PostFrame's check.
		fShown = true;
		show();
	}
	if (state.activate) {
		raise();
		activateWindow();
	}
	if (QWidget* focus = ViewWidget(state.focus); focus != nullptr && focus != focusWidget())
		focus->setFocus(Qt::OtherFocusReason);
}

void NativeWindow::SyncView(const ViewState& state, QWidget* parent,
	std::map<int64, Entry>* seen)
{
	Entry entry;
	// A widget is reused only if its kind is the same too, which is what makes the static_casts
	// below valid.
	if (auto it = fViews.find(state.token);
		it != fViews.end() && !it->second.widget.isNull() && it->second.kind == state.kind) {
		entry = std::move(it->second);
		fViews.erase(it);
		if (entry.widget->parentWidget() != parent)
			entry.widget->setParent(parent);
	} else {
		if (it != fViews.end()) {
			// Deleting a widget deletes its children as well. Their entries then hold null
			// pointers, and those views get new widgets when the walk reaches them.
			delete it->second.widget.data();
			fViews.erase(it);
		}
		entry.widget = MakeWidget(state, parent);
		entry.kind = state.kind;
	}
	QWidget* widget = entry.widget.data();
	widget->setGeometry(ToQRect(state.frame));

	switch (state.kind) {
		case ViewState::Kind::Text:
			static_cast<TextViewWidget*>(widget)->Apply(state);
			break;
		case ViewState::Kind::MenuBar:
			ApplyMenuBar(state, static_cast<QMenuBar*>(widget), &entry);
			break;
		case ViewState::Kind::Button:
			ApplyButton(state, widget, &entry);
			break;
		case ViewState::Kind::Plain:
		case ViewState::Kind::Scroll: {
			if (state.ownColors) {
				QPalette colors = widget->palette();
				colors.setColor(QPalette::Window, ToQColor(state.viewColor));
				widget->setPalette(colors);
				widget->setAutoFillBackground(true);
			}
			break;
		}
	}
	// Needed for reused widgets too, since setParent hides a widget.
	widget->show();
	(*seen)[state.token] = std::move(entry);

	for (const ViewState& child : state.children)
		SyncView(child, widget, seen);

	// Done after the children, because the target is usually one of them and has to be in seen
	// with its geometry set. The first scroll view found with a text view as its target supplies
	// the drop view.
	if (state.kind == ViewState::Kind::Scroll) {
		QWidget* target = nullptr;
		if (const auto it = seen->find(state.scrollTarget); it != seen->end())
			target = it->second.widget.data();
		static_cast<ScrollViewWidget*>(widget)->Attach(target, state.verticalBar);
		if (fDropView == 0 && qobject_cast<TextViewWidget*>(target) != nullptr)
			fDropView = state.scrollTarget;
	}
}

QWidget* NativeWindow::MakeWidget(const ViewState& state, QWidget* parent)
{
	QWidget* widget = nullptr;
	switch (state.kind) {
		case ViewState::Kind::Text:
			widget = new TextViewWidget(parent);
			break;
		case ViewState::Kind::Scroll:
			widget = new ScrollViewWidget(parent);
			break;
		case ViewState::Kind::MenuBar:
			widget = new QMenuBar(parent);
			break;
		case ViewState::Kind::Button: {
			auto* button = new QPushButton(parent);
			const int64 token = state.token;
			// Index 0, as ApplyButton stores exactly one invoke for a button.
			connect(button, &QPushButton::clicked, this, [this, token] { Invoke(token, 0); });
			widget = button;
			break;
		}
		case ViewState::Kind::Plain:
			widget = new QWidget(parent);
			break;
	}
	widget->setProperty("kitToken", QVariant::fromValue<qlonglong>(state.token));
	return widget;
}

void NativeWindow::ApplyMenuBar(const ViewState& state, QMenuBar* bar, Entry* entry)
{
	// Refreshed even when the menus look the same, so that existing actions send the current
	// messages.
	entry->invokes.clear();
	CollectInvokes(state.menus, &entry->invokes);
	std::string signature;
	AppendSignature(state.menus, &signature);
	if (signature == entry->menuSignature)
		return;
	entry->menuSignature = signature;
	bar->clear();
	const int64 token = state.token;
	size_t index = 0;
	// Items are numbered in the order CollectInvokes walks them.
	std::function<void(QMenu*, const std::vector<MenuItemState>&)> fill =
		[&](QMenu* menu, const std::vector<MenuItemState>& items) {
			for (const MenuItemState& item : items) {
				// Counted before the submenu check because CollectInvokes lists headings too;
				// skipping one would shift later items onto their neighbours' messages.
				const size_t mine = index++;
				const QString label = QString::fromStdString(item.label);
				if (!item.submenu.empty()) {
					QMenu* submenu = menu->addMenu(label);
					submenu->setEnabled(item.enabled);
					fill(submenu, item.submenu);
					continue;
				}
				QAction* action = menu->addAction(label);
				action->setEnabled(item.enabled);
				action->setShortcut(ShortcutFor(item.shortcut));
				action->setShortcutContext(Qt::WindowShortcut);
				// Token and number are captured by value, since fill and index end with this call
				// while the action lives on.
				connect(action, &QAction::triggered, this,
					[this, token, mine] { Invoke(token, mine); });
			}
		};
	for (const MenuItemState& top : state.menus) {
		const size_t mine = index++;
		const QString label = QString::fromStdString(top.label);
		if (top.submenu.empty()) {
			QAction* action = bar->addAction(label);
			connect(action, &QAction::triggered, this, [this, token, mine] { Invoke(token, mine); });
			continue;
		}
		QMenu* menu = bar->addMenu(label);
		menu->setEnabled(top.enabled);
		fill(menu, top.submenu);
	}
}

void NativeWindow::ApplyButton(const ViewState& state, QWidget* widget, Entry* entry)
{
	auto* button = static_cast<QPushButton*>(widget);
	button->setText(QString::fromStdString(state.label));
	button->setDefault(state.token == fDefaultButton);
	entry->invokes = {state.invoke};
}

void NativeWindow::Invoke(int64 token, size_t index)
{
	// The view may be gone or its list shorter by now, in which case nothing is sent. An item
	// without a message does nothing either.
	const auto it = fViews.find(token);
	if (it == fViews.end() || index >= it->second.invokes.size())
		return;
	const InvokeState& invoke = it->second.invokes[index];
	if (invoke.message)
		invoke.target.SendMessage(*invoke.message);
}

void NativeWindow::PressDefaultButton()
{
	// click() goes the way of a mouse click, through the clicked signal to Invoke.
	if (auto* button = qobject_cast<QAbstractButton*>(ViewWidget(fDefaultButton));
		button != nullptr && button->isEnabled())
		button->click();
}

void NativeWindow::ApplyKeys(const std::vector<KeyShortcutState>& keys)
{
	// The same keys in the same order keep their QShortcut objects, and only the invokes are
	// replaced below.
	const bool sameKeys = std::equal(keys.begin(), keys.end(), fKeys.begin(), fKeys.end(),
		[](const KeyShortcutState& wanted, const KeyShortcut& made) { return wanted.key == made.key; });
	if (!sameKeys) {
		for (KeyShortcut& made : fKeys)
			delete made.shortcut;
		fKeys.clear();
		for (const KeyShortcutState& wanted : keys) {
			const QKeySequence sequence = wanted.key == B_ESCAPE
				? QKeySequence(Qt::Key_Escape)
				: QKeySequence(QString(QChar(static_cast<char16_t>(wanted.key))));
			auto* shortcut = new QShortcut(sequence, this);
			shortcut->setContext(Qt::WindowShortcut);
			// The handler keeps an index rather than a reference, because fKeys may reallocate as
			// it grows.
			const size_t index = fKeys.size();
			connect(shortcut, &QShortcut::activated, this, [this, index] {
				if (index < fKeys.size() && fKeys[index].invoke.message)
					fKeys[index].invoke.target.SendMessage(*fKeys[index].invoke.message);
			});
			fKeys.push_back({wanted.key, shortcut, {}});
		}
	}
	// Both lists have the same length here, whether the shortcuts were kept or just rebuilt.
	for (size_t i = 0; i < keys.size(); ++i)
		fKeys[i].invoke = keys[i].invoke;
}

void NativeWindow::OpenFirstMenu()
{
	// Goes in token order and stops at the first menu bar that has an entry.
	for (const auto& [token, entry] : fViews) {
		auto* bar = qobject_cast<QMenuBar*>(entry.widget.data());
		if (bar == nullptr || bar->actions().isEmpty())
			continue;
		QAction* first = bar->actions().first();
		bar->setActiveAction(first);
		// Opened from the keyboard: its first item is highlighted, ready for Enter.
		if (QMenu* menu = first->menu(); menu != nullptr && !menu->actions().isEmpty())
			menu->setActiveAction(menu->actions().first());
		return;
	}
}

void NativeWindow::PostFrame(uint32 what)
{
	// Geometry set by Apply before the window is first shown is not reported back.
	if (!fShown)
		return;
	const BRect frame = ToBRect(geometry());
	// Written at once, like the active state: the window may be busy for a while.
	if (fFeedback)
		fFeedback->SetFrame(frame);
	BMessage message(what);
	message.AddRect("frame", frame);
	fWindow.SendMessage(message);
}

void NativeWindow::moveEvent(QMoveEvent* event)
{
	QWidget::moveEvent(event);
	PostFrame(B_WINDOW_MOVED);
}

void NativeWindow::resizeEvent(QResizeEvent* event)
{
	QWidget::resizeEvent(event);
	PostFrame(B_WINDOW_RESIZED);
}

void NativeWindow::changeEvent(QEvent* event)
{
	QWidget::changeEvent(event);
	if (event->type() != QEvent::ActivationChange)
		return;
	const bool active = isActiveWindow();
	// Written at once, so that whoever asks next (a new window's cascade) sees it, even
	// before the window's thread has read the message below.
	if (fFeedback)
		fFeedback->active = active;
	BMessage message(B_WINDOW_ACTIVATED);
	message.AddBool("active", active);
	fWindow.SendMessage(message);
}

TextViewWidget* NativeWindow::DropView() const
{
	return qobject_cast<TextViewWidget*>(ViewWidget(fDropView));
}

void NativeWindow::dragEnterEvent(QDragEnterEvent* event)
{
	// Entering is answered as a move is, so a drag is accepted or refused by the same test from
	// the start.
	dragMoveEvent(event);
}

void NativeWindow::dragMoveEvent(QDragMoveEvent* event)
{
	if (const TextViewWidget* view = DropView(); view != nullptr)
		view->OfferDrag(event);
	else
		event->ignore();
}

void NativeWindow::dropEvent(QDropEvent* event)
{
	if (TextViewWidget* view = DropView(); view != nullptr)
		view->TakeDrop(event);
	else
		event->ignore();
}

void NativeWindow::closeEvent(QCloseEvent* event)
{
	// The looper decides: its QuitRequested may agree, and then it closes this window.
	event->ignore();
	fWindow.SendMessage(B_QUIT_REQUESTED);
}
