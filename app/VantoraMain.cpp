#include "app/VantoraMain.h"

#include <malloc.h>

#include <cstdio>
#include <string>

#include "app/VantoraApp.h"
#include "display/OpenDisplay.h"
#include "kit/DisplayLink.h"
#include "media/IsolatedReader.h"

namespace {

// Each window's thread would otherwise get a malloc arena of its own and keep in it what its
// reports used, long after the window has closed: fifty windows leave tens of megabytes
// behind. A few arenas are shared by every window; a report hardly waits on malloc.
constexpr int kMallocArenas = 4;

// The program's two lines where no display can be had.
void SayNoDisplay(const std::string& whyNot)
{
	std::fprintf(stderr, "vantora: no display to show windows on (%s).\n", whyNot.c_str());
	std::fprintf(stderr, "vantora: run it in an X11 or Wayland session, or use "
						 "vantora-report FILE for a report on standard output.\n");
}

}  // namespace

int VantoraMain()
{
	mallopt(M_ARENA_MAX, kMallocArenas);
	// A parsing helper starts once the first window is up, so that the first drop need not
	// wait for it and the window need not wait either.
	const auto display = OpenDisplay(SayNoDisplay, PrestartHelper);
	if (!display)
		return 1;
	{
		VantoraApp app;
		app.Run();
	}
	return 0;
}
