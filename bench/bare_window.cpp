// bare_window [text]: the least a Qt Widgets program does to put a window on screen, the
// size of the program's first window: the floor its start-up is measured against. With
// "text", the window also shows one line of text, so it pays what any window with text
// pays first: loading the font configuration and a font.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv)
{
	const bool text = argc > 1 && std::strcmp(argv[1], "text") == 0;
	QApplication application(argc, argv);
	QWidget window;
	window.setWindowTitle(QStringLiteral("bare window"));
	window.setGeometry(100, 100, 300, 300);
	QLabel* label = nullptr;
	if (text) {
		label = new QLabel(QStringLiteral("Drop a file here"), &window);
		label->move(3, 3);
	}
	window.show();
	return application.exec();
}
