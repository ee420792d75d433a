// A second program to drag files from: a small window that, when pressed, starts a drag of
// the files named on its command line as text/uri-list. It tells the test what happens on
// standard output, one line each: "ready WINID", "dragging", "action ACTION" each time the
// drag's action changes (0: it cannot be dropped where it is, its own window included),
// "status WINID ACCEPTED" each time another program's window answers it otherwise than the
// last answer did (ACCEPTED 1 or 0), "finished ACTION" when the drag is over, "served" or
// "withheld" for each request of the drop's data, and "target-finished ACCEPTED ACTION" when
// the target says it is done with the drop (ACTION the XDND action atom's name).
// With --withhold N it answers the first N requests with no data (-1: all of them), as a
// source does that cannot serve them; with --mute N it does not answer them at all ("muted"),
// as a hung source does. It also takes drops of text: "dropped FIRSTLINE".
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

void Say(const QString& line)
{
	std::printf("%s\n", line.toUtf8().constData());
	std::fflush(stdout);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
	const xcb_intern_atom_cookie_t cookie =
		xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
	xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
	const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
	std::free(reply);
	return atom;
}

QString AtomName(xcb_connection_t* connection, xcb_atom_t atom)
{
	if (atom == XCB_ATOM_NONE)
		return QStringLiteral("none");
	xcb_get_atom_name_reply_t* reply =
		xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr);
	if (reply == nullptr)
		return QStringLiteral("unknown");
	const QString name = QString::fromLatin1(xcb_get_atom_name_name(reply),
		xcb_get_atom_name_name_length(reply));
	std::free(reply);
	return name;
}

// Sees the drop's X11 traffic before Qt does: the requests for its data, which it may
// refuse, and the target's XdndFinished.
class XdndWatch final : public QAbstractNativeEventFilter {
public:
	XdndWatch(xcb_connection_t* connection, int withhold, int mute)
		: fConnection(connection),
		  fSelection(Atom(connection, "XdndSelection")),
		  fFinished(Atom(connection, "XdndFinished")),
		  fStatus(Atom(connection, "XdndStatus")),
		  fWithhold(withhold),
		  fMute(mute)
	{
	}

	bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
	{
		if (type != "xcb_generic_event_t")
			return false;
		const auto* event = static_cast<const xcb_generic_event_t*>(message);
		switch (event->response_type & 0x7f) {
			case XCB_SELECTION_REQUEST:
				return Request(reinterpret_cast<const xcb_selection_request_event_t*>(event));
			case XCB_CLIENT_MESSAGE: {
				const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
				if (client->type == fFinished)
					Say(QStringLiteral("target-finished %1 %2")
							.arg(client->data.data32[1] & 1)
							.arg(AtomName(fConnection, client->data.data32[2])));
				if (client->type == fStatus)
					Status(client->data.data32[0], (client->data.data32[1] & 1) != 0);
				return false;
			}
			default:
				return false;
		}
	}

private:
	void Status(xcb_window_t target, bool accepted)
	{
		if (target == fLastTarget && accepted == fLastAccepted)
			return;
		fLastTarget = target;
		fLastAccepted = accepted;
		Say(QStringLiteral("status %1 %2").arg(target).arg(accepted ? 1 : 0));
	}

	bool Request(const xcb_selection_request_event_t* request)
	{
		if (request->selection != fSelection)
			return false;
		if (fMute != 0) {
			if (fMute > 0)
				--fMute;
			Say(QStringLiteral("muted"));
			return true;  // nobody answers
		}
		if (fWithhold == 0) {
			Say(QStringLiteral("served"));
			return false;  // Qt answers
		}
		if (fWithhold > 0)
			--fWithhold;
		xcb_selection_notify_event_t notify{};
		notify.response_type = XCB_SELECTION_NOTIFY;
		notify.time = request->time;
		notify.requestor = request->requestor;
		notify.selection = request->selection;
		notify.target = request->target;
		notify.property = XCB_ATOM_NONE;  // no data
		xcb_send_event(fConnection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
			reinterpret_cast<const char*>(&notify));
		xcb_flush(fConnection);
		Say(QStringLiteral("withheld"));
		return true;
	}

	xcb_connection_t* fConnection;
	xcb_atom_t fSelection;
	xcb_atom_t fFinished;
	xcb_atom_t fStatus;
	xcb_window_t fLastTarget = XCB_WINDOW_NONE;
	bool fLastAccepted = false;
	int fWithhold;
	int fMute;
};

class DragSource final : public QWidget {
public:
	explicit DragSource(QList<QUrl> urls) : fUrls(std::move(urls))
	{
		setWindowTitle(QStringLiteral("e2e drag source"));
		setFixedSize(160, 80);
		setAcceptDrops(true);
	}

protected:
	void paintEvent(QPaintEvent*) override
	{
		QPainter painter(this);
		painter.fillRect(rect(), QColor(255, 220, 120));
		painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("drag me"));
		if (!fReady) {
			fReady = true;
			Say(QStringLiteral("ready %1").arg(winId()));
		}
	}

	void mousePressEvent(QMouseEvent* event) override
	{
		if (event->button() != Qt::LeftButton)
			return;
		auto* drag = new QDrag(this);
		auto* mime = new QMimeData;
		mime->setUrls(fUrls);
		drag->setMimeData(mime);
		connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
			Say(QStringLiteral("action %1").arg(static_cast<int>(action)));
		});
		Say(QStringLiteral("dragging"));
		const Qt::DropAction result = drag->exec(Qt::CopyAction);
		Say(QStringLiteral("finished %1").arg(static_cast<int>(result)));
	}

	void dragEnterEvent(QDragEnterEvent* event) override
	{
		if (event->mimeData()->hasText())
			event->acceptProposedAction();
	}

	void dropEvent(QDropEvent* event) override
	{
		const QString text = event->mimeData()->text();
		Say(QStringLiteral("dropped %1").arg(text.section(QLatin1Char('\n'), 0, 0)));
		event->acceptProposedAction();
	}

private:
	QList<QUrl> fUrls;
	bool fReady = false;
};

}  // namespace

int main(int argc, char** argv)
{
	QApplication app(argc, argv);
	// dragsource [--at X,Y] [--withhold N] [--mute N] FILE...
	QStringList args = QApplication::arguments().mid(1);
	QPoint at(700, 100);
	int withhold = 0;
	int mute = 0;
	while (args.size() >= 2 && args.front().startsWith(QLatin1String("--"))) {
		if (args.front() == QLatin1String("--at")) {
			const QStringList xy = args.at(1).split(QLatin1Char(','));
			if (xy.size() == 2)
				at = QPoint(xy[0].toInt(), xy[1].toInt());
		} else if (args.front() == QLatin1String("--withhold")) {
			withhold = args.at(1).toInt();
		} else if (args.front() == QLatin1String("--mute")) {
			mute = args.at(1).toInt();
		} else {
			break;
		}
		args = args.mid(2);
	}
	if (args.isEmpty()) {
		std::fprintf(stderr, "usage: dragsource [--at X,Y] [--withhold N] [--mute N] FILE...\n");
		return 2;
	}
	auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
	if (x11 == nullptr) {
		std::fprintf(stderr, "dragsource: runs on X11 only\n");
		return 2;
	}
	XdndWatch watch(x11->connection(), withhold, mute);
	app.installNativeEventFilter(&watch);
	QList<QUrl> urls;
	for (const QString& path : args)
		urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
	DragSource source(urls);
	source.move(at);
	source.show();
	return app.exec();
}
