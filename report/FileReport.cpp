/*
 * Gets a file's report by handing a drop message straight to the view, with no message loop, and
 * reading the view's state afterwards.
 */
#include "report/FileReport.h"

#include <memory>

#include "report/VantoraView.h"
#include "kit/Entry.h"
#include "kit/GraphicsDefs.h"
#include "kit/Message.h"
#include "kit/Window.h"

FileReport MakeFileReport(const std::string& path)
{
	const auto window = std::make_unique<BWindow>(BRect(100, 100, 399, 399), "Vantora.C",
		B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	auto* view = new VantoraView(window->Bounds());
	window->AddChild(view);

	BMessage drop;
	drop.SetDropped(true);
	drop.AddRef("refs", entry_ref(path));

	window->Lock();
	window->DispatchMessage(&drop, view);
	// Filled under the lock and while the window still exists, since it goes away on return.
	FileReport report{view->Text(), window->Title(), view->fFileStatus, view->fFileFailure};
	window->Unlock();
	return report;
}

std::string ReportFile(const std::string& path)
{
	return MakeFileReport(path).text;
}
