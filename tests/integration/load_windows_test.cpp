// Many windows at once: fifty reports held open together, each on its own window's thread,
// while the other windows and the About box go on answering; windows closed behind their
// reports close once those are done, and are counted.
#include "load_support.h"

#include "report/FileReport.h"
#include "kit/AppDefs.h"

namespace {

using namespace load_test;

constexpr char kHeldFixture[] = "wav-s16-stereo-44100.wav";

std::string HeldName(int i)
{
	return "held-" + std::to_string(i) + ".wav";
}

// The About box, opened as "About..." opens it, once it is on screen.
bool OpenAboutBox(size_t windowsBefore, WindowRef* box)
{
	if (be_app->PostMessage(B_ABOUT_REQUESTED) != B_OK)
		return false;
	if (!WaitForWindows(windowsBefore + 1))
		return false;
	*box = Windows().back();
	return box->Title() == "About Vantora.C";
}

// `count` copies of the held fixture, each under its own name; empty when a copy failed.
std::vector<std::string> HeldCopies(const NamedCopies& copies, int count)
{
	std::vector<std::string> held;
	for (int i = 0; i < count; ++i) {
		held.push_back(copies.Copy(kHeldFixture, HeldName(i)));
		if (held.back().empty())
			return {};
	}
	return held;
}

// The program's first window, the About box, and `count` more main windows to load.
struct Scene {
	WindowRef first;
	WindowRef box;
	std::vector<WindowRef> loaded;
};

// Sets up the scene once the program is running; false when a window did not come.
bool SetUpScene(int count, Scene* scene)
{
	if (!WaitForWindows(1) || !OpenAboutBox(1, &scene->box))
		return false;
	if (!OpenMainWindows(static_cast<size_t>(count) + 2))
		return false;
	std::vector<WindowRef> windows = Windows();
	scene->first = windows[0];
	std::erase_if(windows, [&](const WindowRef& w) {
		return w.token == scene->first.token || w.token == scene->box.token;
	});
	scene->loaded = std::move(windows);
	return scene->loaded.size() == static_cast<size_t>(count);
}

using ManyWindows = AppTest;

TEST_F(ManyWindows, FiftyHeldReportsRunAtOnceAndTheOtherWindowsStillAnswer)
{
	const int reporting = 50;
	NamedCopies copies;
	const std::vector<std::string> held = HeldCopies(copies, reporting);
	ASSERT_EQ(held.size(), static_cast<size_t>(reporting));
	const std::string expected = ReportFile(held[0]);
	const std::string quick = Fixture("flac-s16-stereo-44100.flac");
	const std::string quickReport = ReportFile(quick);

	GatedReaders readers;
	VantoraApp app;
	RunScenario(app, [&] {
		const auto release = readers.ReleasedOnExit();
		// The first window stays idle; fifty more take a held report each.
		Scene scene;
		ASSERT_TRUE(SetUpScene(reporting, &scene));
		const WindowRef& idle = scene.first;
		const WindowRef& box = scene.box;
		const std::vector<WindowRef>& windows = scene.loaded;
		for (int i = 0; i < reporting; ++i)
			ASSERT_TRUE(DropFiles(windows[static_cast<size_t>(i)], {held[static_cast<size_t>(i)]}));

		// All fifty are inside their reports at the same time, each holding its window.
		ASSERT_TRUE(readers.WaitUntilHeld(reporting)) << readers.ledger.held.load();
		for (const WindowRef& window : windows)
			EXPECT_TRUE(IsBusy(window));

		// The idle window reports, resizes and tells the application it closed...
		ASSERT_TRUE(DropFiles(idle, {quick}));
		EXPECT_TRUE(WaitFor([&] { return ShownText(idle) == quickReport; }));
		EXPECT_EQ(ShownTitle(idle), "flac-s16-stereo-44100.flac");
		idle.Native()->resize(350, 320);
		EXPECT_TRUE(WaitFor([&] { return idle.Frame() == BRect(100, 100, 449, 419); }));
		// ...and the About box and the application are free as well.
		EXPECT_FALSE(IsBusy(box));
		EXPECT_TRUE(box.Native()->isVisible());
		EXPECT_EQ(MainWindowCount(app), reporting + 1);
		for (const WindowRef& window : windows)
			EXPECT_EQ(ShownText(window), "Drop a file here");

		readers.Release();
		ASSERT_TRUE(WaitFor([&] { return readers.ledger.destroyed.load() == reporting + 1; },
			kLoadTimeoutMs));
		for (int i = 0; i < reporting; ++i) {
			const WindowRef& window = windows[static_cast<size_t>(i)];
			EXPECT_TRUE(WaitFor([&] {
				return ShownTitle(window) == HeldName(i) && ShownText(window) == expected;
			})) << HeldName(i) << ": " << ShownTitle(window);
		}
		EXPECT_FALSE(readers.ledger.gateTimedOut.load());
	});
	EXPECT_EQ(readers.ledger.destroyed.load(), readers.ledger.opened.load());
	EXPECT_EQ(app.CountWindows(), 0);
}

// How a window is asked to close while its report runs.
enum class CloseBy { Shortcut, CloseBox, QuitRequest };

class ClosingWindows : public AppTest, public testing::WithParamInterface<CloseBy> {};

TEST_P(ClosingWindows, CloseOnceTheirReportsAreCutShortAndAreCountedOnce)
{
	const int closing = 20;
	NamedCopies copies;
	const std::vector<std::string> held = HeldCopies(copies, closing);
	ASSERT_EQ(held.size(), static_cast<size_t>(closing));

	GatedReaders readers;
	VantoraApp app;
	RunScenario(app, [&] {
		const auto release = readers.ReleasedOnExit();
		Scene scene;
		ASSERT_TRUE(SetUpScene(closing, &scene));
		const WindowRef& stays = scene.first;
		const WindowRef& box = scene.box;
		const std::vector<WindowRef>& windows = scene.loaded;

		for (int i = 0; i < closing; ++i) {
			const WindowRef& window = windows[static_cast<size_t>(i)];
			ASSERT_TRUE(DropFiles(window, {held[static_cast<size_t>(i)]}));
			// The close request queues behind the drop.
			switch (GetParam()) {
				case CloseBy::Shortcut:
					ASSERT_TRUE(ActivateNative(window));
					QTest::keyClick(window.Native(), Qt::Key_W, Qt::ControlModifier);
					break;
				case CloseBy::CloseBox:
					window.Native()->close();
					break;
				case CloseBy::QuitRequest:
					ASSERT_EQ(window.messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
					break;
			}
		}
		ASSERT_TRUE(readers.WaitUntilHeld(closing));
		// Busy with their reports, they are all still there.
		EXPECT_EQ(Windows().size(), static_cast<size_t>(closing) + 2);
		EXPECT_EQ(MainWindowCount(app), closing + 1);
		for (const WindowRef& window : windows)
			EXPECT_TRUE(window.messenger.IsValid());

		readers.Release();
		ASSERT_TRUE(WaitFor([&] { return Windows().size() == 2; }, kLoadTimeoutMs));
		EXPECT_TRUE(WaitFor([&] { return MainWindowCount(app) == 1; }));
		for (const WindowRef& window : windows) {
			EXPECT_FALSE(window.messenger.IsValid());
			EXPECT_TRUE(WaitFor([&] { return window.Native() == nullptr; }));
		}
		// Every report was cut short, its window being asked to close before its parse began
		// (no tracks to release), and freed its file.
		EXPECT_EQ(readers.ledger.released.load(), 0);
		EXPECT_EQ(readers.ledger.destroyed.load(), closing);
		EXPECT_FALSE(readers.ledger.gateTimedOut.load());

		// What is left works: the window reports, the box is still up.
		ASSERT_TRUE(DropFiles(stays, {Fixture("notes.txt")}));
		EXPECT_TRUE(WaitFor([&] { return ShownText(stays) == "Not a valid media file\n"; }));
		EXPECT_TRUE(box.messenger.IsValid());
		EXPECT_TRUE(box.Native()->isVisible());
	});
	EXPECT_EQ(app.CountWindows(), 0);
}

TEST_F(ManyWindows, ClosingEveryMainWindowBehindItsReportEndsTheProgramAboutBoxAndAll)
{
	const int count = 10;
	NamedCopies copies;
	GatedReaders readers;
	VantoraApp app;
	const BMessenger appMessenger(&app);
	RunScenario(app, [&] {
		const auto release = readers.ReleasedOnExit();
		ASSERT_TRUE(WaitForWindows(1));
		WindowRef box;
		ASSERT_TRUE(OpenAboutBox(1, &box));
		ASSERT_TRUE(OpenMainWindows(static_cast<size_t>(count) + 1));
		std::vector<WindowRef> windows = Windows();
		std::erase_if(windows, [&](const WindowRef& w) { return w.token == box.token; });
		ASSERT_EQ(windows.size(), static_cast<size_t>(count));
		for (int i = 0; i < count; ++i) {
			const WindowRef& window = windows[static_cast<size_t>(i)];
			const std::string held = copies.Copy(kHeldFixture, HeldName(i));
			ASSERT_FALSE(held.empty());
			ASSERT_TRUE(DropFiles(window, {held}));
			ASSERT_EQ(window.messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
		}
		ASSERT_TRUE(readers.WaitUntilHeld(count));
		EXPECT_TRUE(appMessenger.IsValid());
		readers.Release();
		// The last main window gone, the application quits, and takes the box with it.
		EXPECT_TRUE(WaitFor([&] { return !appMessenger.IsValid(); }, kLoadTimeoutMs));
		EXPECT_TRUE(WaitFor([&] { return !box.messenger.IsValid(); }));
	});
	EXPECT_EQ(app.WindowCount(), 0);
	EXPECT_EQ(app.CountWindows(), 0);
	// Each window closing, its report was cut short instead of parsed.
	EXPECT_EQ(readers.ledger.released.load(), 0);
	EXPECT_EQ(readers.ledger.destroyed.load(), count);
}

INSTANTIATE_TEST_SUITE_P(Load, ClosingWindows,
	testing::Values(CloseBy::Shortcut, CloseBy::CloseBox, CloseBy::QuitRequest),
	[](const testing::TestParamInfo<CloseBy>& info) {
		switch (info.param) {
			case CloseBy::Shortcut:
				return "CtrlW";
			case CloseBy::CloseBox:
				return "CloseBox";
			case CloseBy::QuitRequest:
				return "QuitRequest";
		}
		return "Unknown";
	});

}  // namespace
