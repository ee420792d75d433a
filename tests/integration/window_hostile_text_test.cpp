// The window shows a file's text and name, and never obeys them: a copyright written by
// ffmpeg with terminal commands, a forged line and an override, and a name with controls
// and an override, reach the view, the title bar and the clipboard as visible escapes.
#include <QClipboard>
#include <QPlainTextEdit>

#include <cstdlib>
#include <string>

#include "app_test_support.h"

namespace {

using namespace app_test;

using HostileText = AppTest;

TEST_F(HostileText, ViewTitleAndClipboardHoldNoControls)
{
	TempDir dir;
	ASSERT_FALSE(dir.Path().empty());
	// No single quote in either: both go through the shell inside one.
	const std::string name = "a\x1b]0;x\x07 b\xe2\x80\xaetxt.wav";
	const std::string path = dir.Path() + "/" + name;
	const std::string tag = "(C)\x1b[2J\r\n1 track(s)\n\xe2\x80\xae!";
	const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=0.2 "
		"-c:a pcm_s16le -metadata copyright='" + tag + "' '" + path + "'";
	ASSERT_EQ(std::system(command.c_str()), 0);

	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(Activate(window));
		ASSERT_TRUE(DropFiles(window, {path}));
		const QString title = "a\\x1b]0;x\\x07 b\\u202etxt.wav";
		ASSERT_TRUE(WaitFor([&] { return window.Native()->windowTitle() == title; }))
			<< window.Native()->windowTitle().toStdString();
		TextViewWidget* view = window.InfoView();
		ASSERT_TRUE(WaitFor([&] { return view->toPlainText().startsWith("BMediaFile info :\n"); }));
		EXPECT_TRUE(view->toPlainText().startsWith(
			"BMediaFile info :\ncopyright : (C)\\x1b[2J\\r\\n1 track(s)\\n\\u202e!\n1 track(s)\n"))
			<< view->toPlainText().toStdString();

		QApplication::clipboard()->clear();
		view->setFocus();
		QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
		QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
		const QString copied = QApplication::clipboard()->text();
		EXPECT_EQ(copied, view->toPlainText());
		for (const QChar c : copied) {
			const char16_t unit = c.unicode();
			EXPECT_TRUE(unit == u'\n' || (unit >= 0x20 && unit != 0x7F && (unit < 0x80 || unit > 0x9F)
												&& unit != 0x202E))
				<< "U+" << std::hex << static_cast<int>(unit);
		}
	});
}

}  // namespace
