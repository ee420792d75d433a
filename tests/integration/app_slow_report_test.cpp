// A long report delays only its own window.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "app_test_support.h"
#include "kit/Entry.h"
#include "media/MediaReader.h"

namespace {

using namespace app_test;

// Opening "slow.wav" waits until the test lets it go (10 s at most); others open at once.
class SlowOpening {
public:
	SlowOpening()
	{
		SetMediaReaderFactory([this](const entry_ref& ref) {
			if (ref.name() == "slow.wav") {
				entered = true;
				std::unique_lock guard(fMutex);
				fReleased.wait_for(guard, std::chrono::seconds(10), [this] { return fRelease; });
			}
			return OpenIsolatedReader(ref);
		});
	}
	~SlowOpening()
	{
		Release();
		SetMediaReaderFactory({});
	}
	void Release()
	{
		{
			std::lock_guard guard(fMutex);
			fRelease = true;
		}
		fReleased.notify_all();
	}
	std::atomic<bool> entered{false};

private:
	std::mutex fMutex;
	std::condition_variable fReleased;
	bool fRelease = false;
};

using SlowReport = AppTest;

TEST_F(SlowReport, OtherWindowsRepaintTakeDropsAndAnswerTheirMenus)
{
	MediaFiles files;
	const std::string slow = files.Wav("slow.wav");
	const std::string fast = files.Wav("fast.wav");
	ASSERT_FALSE(slow.empty());
	ASSERT_FALSE(fast.empty());
	SlowOpening opening;
	VantoraApp app;
	RunScenario(app, [&] {
		ASSERT_TRUE(WaitForWindows(1));
		ASSERT_TRUE(PressShortcut(Windows()[0], Qt::Key_N));
		ASSERT_TRUE(WaitForWindows(2));
		const WindowRef reporting = Windows()[0];
		const WindowRef other = Windows()[1];

		ASSERT_TRUE(DropFiles(reporting, {slow}));
		ASSERT_TRUE(WaitFor([&] { return opening.entered.load(); }));

		// The reporting window is busy (its title is set, its report not written yet)...
		ASSERT_TRUE(DropFiles(other, {fast}));
		ASSERT_TRUE(WaitFor([&] { return other.Native()->windowTitle() == "fast.wav"; }));
		EXPECT_TRUE(other.InfoView()->toPlainText().startsWith("BMediaFile info :\n"));
		other.Native()->resize(350, 320);
		ASSERT_TRUE(WaitFor([&] { return other.InfoView()->width() == 336; }));

		// ...and "New Window" from the other window waits for it, then opens.
		QAction* newWindow = other.Item("New Window");
		ASSERT_NE(newWindow, nullptr);
		newWindow->trigger();
		EXPECT_EQ(reporting.InfoView()->toPlainText(), "Drop a file here");
		opening.Release();

		ASSERT_TRUE(WaitFor([&] { return reporting.Native()->windowTitle() == "slow.wav"; }));
		EXPECT_TRUE(WaitFor(
			[&] { return reporting.InfoView()->toPlainText().startsWith("BMediaFile info :\n"); }));
		EXPECT_TRUE(WaitForWindows(3));
	});
}

}  // namespace
