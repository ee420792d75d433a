#include "VantoraMain.h"

#include <cstdio>
#include <string>

#include "VantoraApp.h"
#include "display/OpenDisplay.h"
#include "kit/DisplayLink.h"
#include "media/MediaLibraries.h"

int VantoraMain()
{
	std::string whyNot;
	// The media libraries load once the first window is up, so that the first drop need
	// not wait for them and the window need not wait either.
	const auto display = OpenDisplay(&whyNot, PreloadMediaLibraries);
	if (!display) {
		std::fprintf(stderr, "vantora: no display to show windows on (%s).\n", whyNot.c_str());
		std::fprintf(stderr, "vantora: run it in an X11 or Wayland session, or use "
							 "vantora-report FILE for a report on standard output.\n");
		return 1;
	}
	{
		VantoraApp app;
		app.Run();
	}
	return 0;
}
