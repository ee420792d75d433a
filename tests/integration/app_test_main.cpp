// One QApplication for the whole run, on Qt's offscreen platform unless told otherwise, and
// the parsing helper of the build tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "media/FileOpener.h"
#include "media/IsolatedReader.h"

int main(int argc, char** argv)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	// The windows' reports come from the helper in the build tree.
	SetDefaultHelperPath(VANTORA_PROBE_HELPER);
	SetDefaultOpenerPath(VANTORA_OPENER);
	QApplication application(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
