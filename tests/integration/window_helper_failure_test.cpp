// A parsing helper that crashes, hangs or answers garbage costs only its own report: every
// window stays alive and answering, the report is "Not a valid media file", no helper is
// left behind, and closing the window or quitting while the helper hangs is prompt. One
// that cannot start is a broken installation, and the report says so. Quitting while the
// window's open of its file is stuck on a stalled mount is prompt as well.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "load_support.h"
#include "media/IsolatedReader.h"
#include "stalled_mount_support.h"

namespace {

using namespace load_test;
using Clock = std::chrono::steady_clock;

// The misbehaving helpers this process started that are still there, zombies included.
int StandIns()
{
	int count = 0;
	for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
		std::ifstream stat(entry.path() / "stat");
		std::string line;
		if (!std::getline(stat, line))
			continue;
		const size_t open = line.find('('), close = line.rfind(')');
		if (open == std::string::npos || close == std::string::npos)
			continue;
		char state = 0;
		long parent = 0;
		std::istringstream(line.substr(close + 1)) >> state >> parent;
		if (parent == getpid() && line.compare(open + 1, 11, "misbehaving") == 0)
			++count;
	}
	return count;
}

// Files named "bad-..." go to the stand-in helper, every other file to the real one.
class RoutedReaders {
public:
	RoutedReaders(const std::string& way, std::chrono::milliseconds deadline)
		: RoutedReaders(deadline, std::string(VANTORA_TEST_HELPERS) + "/misbehaving-helper-" + way)
	{
	}
	RoutedReaders(std::chrono::milliseconds deadline, const std::string& helper)
	{
		auto bad = MakeIsolatedReaderFactory({helper, deadline, 2, {}});
		auto good = MakeIsolatedReaderFactory({VANTORA_PROBE_HELPER, kAnswerDeadline, 2, {}});
		SetMediaReaderFactory([bad, good](const entry_ref& ref) {
			return ref.name().rfind("bad-", 0) == 0 ? bad(ref) : good(ref);
		});
	}
	~RoutedReaders() { SetMediaReaderFactory({}); }
};

struct Way {
	const char* name;
};

void PrintTo(const Way& way, std::ostream* out)
{
	*out << way.name;
}

class FailingHelper : public AppTest, public testing::WithParamInterface<Way> {};

TEST_P(FailingHelper, LeavesEveryWindowAliveAndAnswering)
{
	NamedCopies copies;
	const std::string bad = copies.Copy("wav-s16-stereo-44100.wav", "bad-one.wav");
	const std::string good = Fixture("wav-s16-stereo-44100.wav");
	ASSERT_FALSE(bad.empty());
	RoutedReaders readers(GetParam().name, std::chrono::milliseconds(1500));
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(OpenMainWindows(2));
		const std::vector<WindowRef> windows = Windows();
		const WindowRef& failing = windows[0];
		const WindowRef& other = windows[1];
		ASSERT_TRUE(DropFiles(failing, {bad}));
		ASSERT_TRUE(DropFiles(other, {good}));
		EXPECT_TRUE(WaitFor([&] { return ShownText(other).rfind("BMediaFile info :\n", 0) == 0; }));
		EXPECT_TRUE(WaitFor([&] { return ShownText(failing) == "Not a valid media file\n"; }));
		EXPECT_EQ(ShownTitle(failing), "bad-one.wav");
		EXPECT_TRUE(WaitFor([] { return StandIns() == 0; })) << "a helper was left behind";
		// The window that had the failing helper reports the next file as ever.
		ASSERT_TRUE(DropFiles(failing, {good}));
		EXPECT_TRUE(WaitFor([&] { return ShownText(failing).rfind("BMediaFile info :\n", 0) == 0; }));
		EXPECT_EQ(Windows().size(), 2u);
	});
}

INSTANTIATE_TEST_SUITE_P(Ways, FailingHelper,
	testing::Values(Way{"crash"}, Way{"hang"}, Way{"garbage"}),
	[](const testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

// A helper that cannot start is the installation's fault, and the report says so.
TEST_F(AppTest, ABrokenInstallationIsSaidInTheReport)
{
	NamedCopies copies;
	const std::string bad = copies.Copy("wav-s16-stereo-44100.wav", "bad-install.wav");
	ASSERT_FALSE(bad.empty());
	RoutedReaders readers(kAnswerDeadline, "/nonexistent/vantora-helper");
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(DropFiles(window, {bad}));
		EXPECT_TRUE(WaitFor([&] {
			return ShownText(window)
				== "installation fault: cannot start the parser /nonexistent/vantora-helper (No such file or "
				   "directory)\n";
		})) << ShownText(window);
		EXPECT_EQ(ShownTitle(window), "bad-install.wav");
	});
}

// A deadline far away: what ends the report is the close or the quit, not the clock.
constexpr auto kFarDeadline = std::chrono::seconds(120);
// Generous, yet far below that deadline.
constexpr auto kPrompt = std::chrono::seconds(10);

using HangingHelper = AppTest;

TEST_F(HangingHelper, QuitEndsTheProgramPromptly)
{
	NamedCopies copies;
	const std::string bad = copies.Copy("wav-s16-stereo-44100.wav", "bad-hang.wav");
	ASSERT_FALSE(bad.empty());
	RoutedReaders readers("hang", kFarDeadline);
	VantoraApp app;
	Clock::time_point asked;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(DropFiles(window, {bad}));
		ASSERT_TRUE(WaitFor([] { return StandIns() == 1; }));
		ASSERT_TRUE(WaitFor([&] { return IsBusy(window); }));
		asked = Clock::now();
		ASSERT_TRUE(ActivateNative(window));
		QTest::keyClick(window.Native(), Qt::Key_Q, Qt::ControlModifier);
		EXPECT_TRUE(WaitFor([&] { return !window.messenger.IsValid(); }, kLoadTimeoutMs));
	});
	EXPECT_LT(Clock::now() - asked, kPrompt);
	EXPECT_EQ(app.CountWindows(), 0);
	EXPECT_TRUE(WaitFor([] { return StandIns() == 0; })) << "the hanging helper was left behind";
}

TEST_F(HangingHelper, CloseEndsItsWindowPromptlyAndTheOthersGoOn)
{
	NamedCopies copies;
	const std::string bad = copies.Copy("wav-s16-stereo-44100.wav", "bad-hang.wav");
	ASSERT_FALSE(bad.empty());
	RoutedReaders readers("hang", kFarDeadline);
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(OpenMainWindows(2));
		const std::vector<WindowRef> windows = Windows();
		const WindowRef& hanging = windows[0];
		const WindowRef& other = windows[1];
		ASSERT_TRUE(DropFiles(hanging, {bad}));
		ASSERT_TRUE(WaitFor([] { return StandIns() == 1; }));
		const auto asked = Clock::now();
		ASSERT_TRUE(ActivateNative(hanging));
		QTest::keyClick(hanging.Native(), Qt::Key_W, Qt::ControlModifier);
		EXPECT_TRUE(WaitFor([&] { return !hanging.messenger.IsValid(); }, kLoadTimeoutMs));
		EXPECT_LT(Clock::now() - asked, kPrompt);
		EXPECT_TRUE(WaitFor([] { return StandIns() == 0; }));
		ASSERT_TRUE(DropFiles(other, {Fixture("wav-s16-stereo-44100.wav")}));
		EXPECT_TRUE(WaitFor([&] { return ShownText(other).rfind("BMediaFile info :\n", 0) == 0; }));
	});
}

// The window's own open of the dropped file waits on a mount that never answers: Quit ends
// the window and the program at once all the same, the open left to a child of its own.
TEST_F(AppTest, QuitWhileAnOpenIsStuckEndsTheProgramPromptly)
{
	const stalled_test::StalledMount mount;
	if (!mount.Available())
		GTEST_SKIP() << mount.WhyNot();
	RoutedReaders readers("hang", kFarDeadline);
	VantoraApp app;
	Clock::time_point asked;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(DropFiles(window, {mount.Path("stalled-lookup.wav").string()}));
		ASSERT_TRUE(WaitFor([&] { return IsBusy(window); }));
		asked = Clock::now();
		ASSERT_TRUE(ActivateNative(window));
		QTest::keyClick(window.Native(), Qt::Key_Q, Qt::ControlModifier);
		EXPECT_TRUE(WaitFor([&] { return !window.messenger.IsValid(); }, kLoadTimeoutMs));
	});
	EXPECT_LT(Clock::now() - asked, kPrompt);
	EXPECT_EQ(app.CountWindows(), 0);
}

// Closed while its open is stuck, a window ends the helper it had started for the file too.
TEST_F(AppTest, CloseWhileAnOpenIsStuckEndsItsHelper)
{
	const stalled_test::StalledMount mount;
	if (!mount.Available())
		GTEST_SKIP() << mount.WhyNot();
	SetMediaReaderFactory(MakeIsolatedReaderFactory(
		{std::string(VANTORA_TEST_HELPERS) + "/misbehaving-helper-hang", kFarDeadline, 2, {}}));
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(OpenMainWindows(2));
		const WindowRef window = Windows()[0];
		ASSERT_TRUE(DropFiles(window, {mount.Path("stalled-lookup.wav").string()}));
		ASSERT_TRUE(WaitFor([] { return StandIns() == 1; }));
		ASSERT_TRUE(WaitFor([&] { return IsBusy(window); }));
		ASSERT_TRUE(ActivateNative(window));
		QTest::keyClick(window.Native(), Qt::Key_W, Qt::ControlModifier);
		EXPECT_TRUE(WaitFor([&] { return !window.messenger.IsValid(); }, kLoadTimeoutMs));
		EXPECT_TRUE(WaitFor([] { return StandIns() == 0; })) << "the window's helper was kept";
	});
	SetMediaReaderFactory({});
}

}  // namespace
