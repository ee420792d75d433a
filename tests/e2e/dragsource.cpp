// A second program to drag files from: a small window that, when pressed, starts a drag of
// the files named on its command line as text/uri-list. It tells the test what happens on
// standard output, one line each: "ready WINID", "dragging", "accepted ACTION" when the
// target first accepts, and "finished ACTION" when the drag is over.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const QString& line)
{
	std::printf("%s\n", line.toUtf8().constData());
	std::fflush(stdout);
}

class DragSource final : public QWidget {
public:
	explicit DragSource(QList<QUrl> urls) : fUrls(std::move(urls))
	{
		setWindowTitle(QStringLiteral("e2e drag source"));
		setFixedSize(160, 80);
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
		bool accepted = false;
		connect(drag, &QDrag::actionChanged, this, [&accepted](Qt::DropAction action) {
			if (action == Qt::IgnoreAction || accepted)
				return;
			accepted = true;
			Say(QStringLiteral("accepted %1").arg(static_cast<int>(action)));
		});
		Say(QStringLiteral("dragging"));
		const Qt::DropAction result = drag->exec(Qt::CopyAction);
		Say(QStringLiteral("finished %1").arg(static_cast<int>(result)));
	}

private:
	QList<QUrl> fUrls;
	bool fReady = false;
};

}  // namespace

int main(int argc, char** argv)
{
	QApplication app(argc, argv);
	// dragsource [--at X,Y] FILE...
	QStringList args = QApplication::arguments().mid(1);
	QPoint at(700, 100);
	if (args.size() >= 2 && args.front() == QLatin1String("--at")) {
		const QStringList xy = args.at(1).split(QLatin1Char(','));
		if (xy.size() == 2)
			at = QPoint(xy[0].toInt(), xy[1].toInt());
		args = args.mid(2);
	}
	if (args.isEmpty()) {
		std::fprintf(stderr, "usage: dragsource [--at X,Y] FILE...\n");
		return 2;
	}
	QList<QUrl> urls;
	for (const QString& path : args)
		urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
	DragSource source(urls);
	source.move(at);
	source.show();
	return app.exec();
}
