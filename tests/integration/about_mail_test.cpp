// "Send mail": the desktop's e-mail handler is asked to write to the author, once per press,
// and the box stays as it is, also when the desktop has no handler at all. The handler is
// a URL handler registered with Qt or, on a desktop platform (X11 under Xvfb), a stand-in
// xdg-open first on PATH that notes what it is given; Qt finds and starts it as it would
// the real one. Qt's offscreen platform opens no URLs, so the xdg-open test needs X11.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>
#include <QPushButton>
#include <QUrl>
#include <QtGlobal>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "app_test_support.h"

namespace {

using namespace app_test;

const char kMailto[] = "mailto:vantora@tamsel.example";

// Qt remembers the path of the launcher it found first, so the stand-in keeps one place for
// the whole run.
class FakeOpener {
public:
	static FakeOpener& Get()
	{
		static FakeOpener opener;
		return opener;
	}

	const std::string& Dir() const { return fDir; }

	// xdg-open notes its argument count and arguments, one line per start.
	void Install() const
	{
		std::remove(CallsPath().c_str());
		const std::string path = fDir + "/xdg-open";
		std::ofstream script(path);
		script << "#!/bin/sh\nprintf '%s %s\\n' \"$#\" \"$*\" >> '" << CallsPath() << "'\n";
		script.close();
		std::filesystem::permissions(path, std::filesystem::perms::owner_all);
	}
	// No launcher at all.
	void Remove() const
	{
		std::remove(CallsPath().c_str());
		std::remove((fDir + "/xdg-open").c_str());
	}

	std::vector<std::string> Calls() const
	{
		std::vector<std::string> calls;
		std::ifstream log(CallsPath());
		for (std::string line; std::getline(log, line);)
			calls.push_back(line);
		return calls;
	}

private:
	FakeOpener()
	{
		char pattern[] = "/tmp/vantora-mail-test-XXXXXX";
		const char* made = mkdtemp(pattern);
		fDir = made != nullptr ? made : "";
	}
	~FakeOpener()
	{
		std::error_code ignored;
		if (!fDir.empty())
			std::filesystem::remove_all(fDir, ignored);
	}
	std::string CallsPath() const { return fDir + "/calls"; }

	std::string fDir;
};

// Qt's own warnings that name our address: the trace of a launch that could not start.
std::mutex sWarningsMutex;
std::vector<std::string> sWarnings;
QtMessageHandler sPreviousHandler = nullptr;

void NoteWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
	if (message.contains(QLatin1String(kMailto))) {
		std::lock_guard guard(sWarningsMutex);
		sWarnings.push_back(message.toStdString());
		return;
	}
	if (sPreviousHandler != nullptr)
		sPreviousHandler(type, context, message);
}

size_t WarningCount()
{
	std::lock_guard guard(sWarningsMutex);
	return sWarnings.size();
}

// Stands in for the desktop's mailto: handler inside Qt.
class MailHandler : public QObject {
	Q_OBJECT

public:
	MailHandler() { QDesktopServices::setUrlHandler("mailto", this, "Open"); }
	~MailHandler() override { QDesktopServices::unsetUrlHandler("mailto"); }
	QList<QUrl> opened;

public slots:
	void Open(const QUrl& url) { opened.push_back(url); }
};

class SendMail : public AppTest {
protected:
	void SetUp() override
	{
		ASSERT_FALSE(FakeOpener::Get().Dir().empty());
		const char* path = std::getenv("PATH");
		fSavedPath = path != nullptr ? path : "";
	}
	void TearDown() override { setenv("PATH", fSavedPath.c_str(), 1); }

	// The stand-in is found before anything else on PATH.
	void WithHandler()
	{
		FakeOpener::Get().Install();
		setenv("PATH", (FakeOpener::Get().Dir() + ":" + fSavedPath).c_str(), 1);
	}
	// Nothing that could open a mailto: URL is on PATH.
	void WithoutHandler()
	{
		FakeOpener::Get().Remove();
		setenv("PATH", FakeOpener::Get().Dir().c_str(), 1);
	}

	std::string fSavedPath;
};

// Opens the box from the first window; its "Send mail" and "OK" buttons, or empty.
QList<QPushButton*> OpenBox(WindowRef* box)
{
	if (!WaitForWindows(1))
		return {};
	QAction* about = Windows()[0].Item("About...");
	if (about == nullptr)
		return {};
	about->trigger();
	if (!WaitForWindows(2))
		return {};
	*box = Windows()[1];
	TextViewWidget* text = box->InfoView();
	return text != nullptr ? text->findChildren<QPushButton*>() : QList<QPushButton*>();
}

int VisibleTopLevels()
{
	int count = 0;
	for (QWidget* widget : QApplication::topLevelWidgets())
		count += widget->isVisible() ? 1 : 0;
	return count;
}

std::string BoxText(const WindowRef& box)
{
	TextViewWidget* text = box.InfoView();
	return text != nullptr ? text->toPlainText().toStdString() : std::string();
}

TEST_F(SendMail, AsksTheMailHandlerOncePerPressAndTheBoxStays)
{
	MailHandler handler;
	VantoraApp app;
	RunScenario(app, [&] {
		WindowRef box;
		const auto buttons = OpenBox(&box);
		ASSERT_EQ(buttons.size(), 2);
		QPushButton* sendMail = buttons[0];
		ASSERT_EQ(sendMail->text(), "Send mail");
		const std::string text = BoxText(box);

		for (qsizetype press = 1; press <= 3; ++press) {
			QTest::mouseClick(sendMail, Qt::LeftButton);
			ASSERT_TRUE(WaitFor([&] { return handler.opened.size() >= press; }));
		}
		QTest::qWait(200);  // room for any request too many
		ASSERT_EQ(handler.opened.size(), 3);
		for (const QUrl& url : handler.opened)
			EXPECT_EQ(url.toString(), kMailto);

		EXPECT_EQ(Windows().size(), 2u);
		EXPECT_TRUE(box.Native()->isVisible());
		EXPECT_EQ(box.Title(), "About Vantora.C");
		EXPECT_EQ(BoxText(box), text);
	});
}

TEST_F(SendMail, EnterClosesTheBoxWithoutMailWhileSendMailHasTheFocus)
{
	MailHandler handler;
	VantoraApp app;
	RunScenario(app, [&] {
		WindowRef box;
		const auto buttons = OpenBox(&box);
		ASSERT_EQ(buttons.size(), 2);
		ASSERT_TRUE(Activate(box));
		buttons[0]->setFocus(Qt::TabFocusReason);
		QTest::keyClick(buttons[0], Qt::Key_Return);
		ASSERT_TRUE(WaitForWindows(1));
		QTest::qWait(200);
		EXPECT_TRUE(handler.opened.isEmpty());
	});
}

TEST_F(SendMail, HandsTheAddressToXdgOpenOncePerPress)
{
	if (QGuiApplication::platformName() != QLatin1String("xcb"))
		GTEST_SKIP() << "Qt opens URLs through xdg-open on X11 only; ctest runs this under Xvfb";
	WithHandler();
	VantoraApp app;
	RunScenario(app, [&] {
		WindowRef box;
		const auto buttons = OpenBox(&box);
		ASSERT_EQ(buttons.size(), 2);
		for (size_t press = 1; press <= 2; ++press) {
			QTest::mouseClick(buttons[0], Qt::LeftButton);
			ASSERT_TRUE(WaitFor([&] { return FakeOpener::Get().Calls().size() >= press; }));
		}
		QTest::qWait(200);
		EXPECT_EQ(FakeOpener::Get().Calls(),
			std::vector<std::string>(2, std::string("1 ") + kMailto));
		EXPECT_EQ(Windows().size(), 2u);
	});
}

TEST_F(SendMail, WithNoMailHandlerNothingShowsAndTheBoxStays)
{
	WithoutHandler();
	{
		std::lock_guard guard(sWarningsMutex);
		sWarnings.clear();
	}
	sPreviousHandler = qInstallMessageHandler(NoteWarning);
	VantoraApp app;
	RunScenario(app, [&] {
		WindowRef box;
		const auto buttons = OpenBox(&box);
		ASSERT_EQ(buttons.size(), 2);
		ASSERT_TRUE(Activate(box));
		const int shown = VisibleTopLevels();
		const std::string text = BoxText(box);

		// Each press is one more attempt, and each fails where only Qt notes it.
		for (size_t press = 1; press <= 2; ++press) {
			QTest::mouseClick(buttons[0], Qt::LeftButton);
			ASSERT_TRUE(WaitFor([&] { return WarningCount() >= press; }));
		}
		QTest::qWait(100);
		EXPECT_EQ(WarningCount(), 2u);
		EXPECT_EQ(VisibleTopLevels(), shown);
		EXPECT_EQ(Windows().size(), 2u);
		EXPECT_TRUE(box.Native()->isVisible());
		EXPECT_EQ(BoxText(box), text);
		EXPECT_TRUE(FakeOpener::Get().Calls().empty());

		// It still answers: OK closes it.
		QTest::mouseClick(buttons[1], Qt::LeftButton);
		EXPECT_TRUE(WaitForWindows(1));
	});
	qInstallMessageHandler(sPreviousHandler);
}

}  // namespace

#include "about_mail_test.moc"
