// Drops on a window: file URLs become refs in their order; drops that must not be lost or
// taken for nothing: a file list that comes back empty from the dragging program, drops on
// the menu bar and on the scroll bar. (Qt's offscreen platform runs no drag of its own: a
// drag out of the view itself is in the end-to-end suite.)
#include <chrono>
#include <thread>

#include "app_test_support.h"
#include "kit/AppDefs.h"
#include "kit/Entry.h"
#include "kit/Message.h"
#include "kit/TextView.h"

namespace {

using namespace app_test;

using WindowDrops = AppTest;

// A drag from another program, whose file list is fetched from it when read: the first
// `failures` fetches come back empty, as a failed transfer does, each after `stall` (a
// program that never answers is given up on after a wait).
class RemoteFiles final : public QMimeData {
public:
	RemoteFiles(const std::string& path, int failures,
		std::chrono::milliseconds stall = std::chrono::milliseconds(0))
		: fList(QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded() + "\r\n"),
		  fFailures(failures),
		  fStall(stall)
	{
	}

	int Fetches() const { return fFetches; }

	QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
	bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
	QVariant retrieveData(const QString& format, QMetaType) const override
	{
		if (format != QLatin1String("text/uri-list"))
			return {};
		++fFetches;
		if (fFetches > fFailures)
			return fList;
		std::this_thread::sleep_for(fStall);
		return QByteArray();
	}

private:
	QByteArray fList;
	int fFailures;
	std::chrono::milliseconds fStall;
	mutable int fFetches = 0;
};

// A window whose text view keeps every message it receives, in their order.
class KeepingView final : public BTextView {
public:
	KeepingView()
		: BTextView(BRect(0, 0, 199, 199), "keeper", BRect(3, 3, 196, 196), B_FOLLOW_ALL_SIDES,
			  B_WILL_DRAW)
	{
	}
	void MessageReceived(BMessage* message) override { received.push_back(*message); }
	std::vector<BMessage> received;
};

struct Keeper {
	KeepingView* view = nullptr;
	WindowRef window;

	TextViewWidget* Widget() const { return window.Native()->findChild<TextViewWidget*>(); }

	// The messages the view has received once it holds `count` of them; messages reach it
	// in the order they were sent, so none sent before the last of them is still on its way.
	std::vector<BMessage> Received(size_t count) const
	{
		std::vector<BMessage> received;
		WaitFor([&] {
			window.With([&](BWindow*) { received = view->received; });
			return received.size() >= count;
		});
		return received;
	}
};

Keeper OpenKeeper()
{
	Keeper keeper;
	auto* window = new BWindow(BRect(50, 50, 249, 249), "drops", B_TITLED_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, 0);
	keeper.view = new KeepingView;
	window->AddChild(keeper.view);
	window->Show();
	if (WaitForWindows(1))
		keeper.window = Windows()[0];
	return keeper;
}

// A drop that did reach the view: only text, so it arrives without refs.
bool DropText(QWidget* target)
{
	QMimeData text;
	text.setText("from elsewhere");
	return Drop(target, &text);
}

using Drops = AppTest;

TEST_F(Drops, FileUrlsArriveAsRefsInTheDropsOrder)
{
	MediaFiles files;
	const std::string a = files.Text("a b.txt", "a");
	const std::string b = files.Text("b.txt", "b");
	BApplication app("application/x-vnd.test");
	RunScenario(app, [&] {
		const Keeper keeper = OpenKeeper();
		ASSERT_NE(keeper.window.Native(), nullptr);
		TextViewWidget* widget = keeper.Widget();
		ASSERT_NE(widget, nullptr);

		QMimeData mime;
		mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(b)),
			QUrl("https://example.org/remote.wav"), QUrl::fromLocalFile(QString::fromStdString(a))});
		ASSERT_TRUE(Drop(widget->viewport(), &mime));
		const std::vector<BMessage> received = keeper.Received(1);
		ASSERT_EQ(received.size(), 1u);
		const BMessage& drop = received[0];
		EXPECT_TRUE(drop.WasDropped());
		EXPECT_EQ(drop.what, B_SIMPLE_DATA);
		ASSERT_EQ(drop.CountRefs("refs"), 2);
		entry_ref first;
		entry_ref second;
		ASSERT_EQ(drop.FindRef("refs", 0, &first), B_OK);
		ASSERT_EQ(drop.FindRef("refs", 1, &second), B_OK);
		EXPECT_EQ(first.path, b);
		EXPECT_EQ(second.path, a);
	});
}

TEST_F(WindowDrops, AFileListThatComesOnlyWhenAskedAgainStillArrives)
{
	BApplication app("application/x-vnd.test");
	RunScenario(app, [&] {
		const Keeper keeper = OpenKeeper();
		ASSERT_NE(keeper.window.Native(), nullptr);
		RemoteFiles once("/media/tone.wav", 1);
		ASSERT_TRUE(Drop(keeper.Widget()->viewport(), &once));
		EXPECT_EQ(once.Fetches(), 2);
		const std::vector<BMessage> received = keeper.Received(1);
		ASSERT_EQ(received.size(), 1u);
		entry_ref ref;
		ASSERT_EQ(received[0].FindRef("refs", &ref), B_OK);
		EXPECT_EQ(ref.path, "/media/tone.wav");
	});
}

TEST_F(WindowDrops, AFileListThatCannotBeHadIsRefusedAndReachesNothing)
{
	BApplication app("application/x-vnd.test");
	RunScenario(app, [&] {
		const Keeper keeper = OpenKeeper();
		ASSERT_NE(keeper.window.Native(), nullptr);
		QWidget* target = keeper.Widget()->viewport();

		RemoteFiles never("/media/tone.wav", 1000);
		EXPECT_FALSE(Drop(target, &never));
		EXPECT_EQ(never.Fetches(), 2);

		// The first message the view gets is the drop that came after it.
		ASSERT_TRUE(DropText(target));
		const std::vector<BMessage> received = keeper.Received(1);
		ASSERT_EQ(received.size(), 1u);
		EXPECT_TRUE(received[0].WasDropped());
		EXPECT_EQ(received[0].CountRefs("refs"), 0);
	});
}

// Each wait for another program holds every window: one that let the wait run out is not
// asked again, and the drop is refused.
TEST_F(WindowDrops, AFileListThatNeverCameIsNotWaitedForTwice)
{
	BApplication app("application/x-vnd.test");
	RunScenario(app, [&] {
		const Keeper keeper = OpenKeeper();
		ASSERT_NE(keeper.window.Native(), nullptr);
		RemoteFiles silent("/media/tone.wav", 1, std::chrono::milliseconds(2600));
		EXPECT_FALSE(Drop(keeper.Widget()->viewport(), &silent));
		EXPECT_EQ(silent.Fetches(), 1);
	});
}

TEST_F(WindowDrops, ADropOnTheMenuBarOrTheScrollBarReachesTheInfoView)
{
	MediaFiles files;
	const std::string first = files.Wav("first.wav");
	const std::string second = files.Wav("second.wav");
	ASSERT_FALSE(first.empty());
	ASSERT_FALSE(second.empty());
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		QWidget* scrollBar = window.Native()->findChild<QScrollBar*>("verticalScrollBar");
		ASSERT_NE(scrollBar, nullptr);
		struct Case {
			QWidget* target;
			std::string path;
			QString title;
		};
		for (const Case& drop : {Case{window.MenuBar(), first, "first.wav"},
				 Case{scrollBar, second, "second.wav"}}) {
			SCOPED_TRACE(drop.title.toStdString());
			ASSERT_NE(drop.target, nullptr);
			QMimeData mime;
			mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(drop.path))});
			ASSERT_TRUE(Drop(drop.target, &mime));
			EXPECT_TRUE(WaitFor([&] { return window.Native()->windowTitle() == drop.title; }));
			EXPECT_TRUE(window.InfoView()->toPlainText().startsWith("BMediaFile info :\n"));
		}
	});
}

}  // namespace
