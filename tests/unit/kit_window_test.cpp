// Windows: resizing modes, what the display is sent and when, and closing — with a display
// that only records (and can be kept busy), so no Qt is needed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/AppDefs.h"
#include "kit/DisplayLink.h"
#include "kit/Menu.h"
#include "kit/MenuBar.h"
#include "kit/MenuItem.h"
#include "kit/Message.h"
#include "kit/Messenger.h"
#include "kit/ScrollView.h"
#include "kit/TextView.h"
#include "kit/Window.h"
#include "kit_test_support.h"

namespace {

using kit_test::Signal;
using kit_test::WaitUntil;

// Records every update. While "busy" its own thread handles nothing, as a display thread
// stuck in a long paint would; then it answers each update by posting to the window.
class RecordingDisplay : public DisplayLink {
public:
	// Registers itself as the current display, so a test makes it before the windows whose updates
	// it is to record.
	RecordingDisplay() { SetCurrentDisplay(this); }
	~RecordingDisplay() override
	{
		// Unregistered first, then the thread is released and joined. Without Free() a test that
		// stopped early would sit in the join until the gate's wait timed out, and a thread still
		// joinable at destruction would end the process.
		SetCurrentDisplay(nullptr);
		Free();
		if (fThread.joinable())
			fThread.join();
	}

	void Run() override {}
	void Quit() override {}
	void WindowChanged(int64, std::shared_ptr<const WindowState> state) override
	{
		// Several windows may report at once from their own threads, hence the mutex. The update
		// is only stored here; answers come from the display thread alone.
		std::lock_guard guard(fMutex);
		fUpdates.push_back(std::move(state));
	}
	void WindowClosed(int64 id) override
	{
		std::lock_guard guard(fMutex);
		fClosed.push_back(id);
	}
	void OpenUrl(const std::string&) override {}
	float MenuBarHeight() const override { return 24; }

	// Starts the display thread, stuck until Free(); then it acknowledges every update.
	void StartBusy()
	{
		fThread = std::thread([this] {
			fFree.Wait();
			// Updates() hands over a copy, so the messages are sent without holding fMutex and a
			// window can report meanwhile. The copy is taken once, after the gate opens: updates
			// recorded later get no answer, so a test waits for all of them before it calls
			// Free().
			for (const auto& update : Updates())
				update->window.SendMessage(0x61636B21);
		});
	}
	void Free() { fFree.Set(); }

	std::vector<std::shared_ptr<const WindowState>> Updates() const
	{
		std::lock_guard guard(fMutex);
		return fUpdates;
	}
	std::vector<int64> Closed() const
	{
		std::lock_guard guard(fMutex);
		return fClosed;
	}

private:
	mutable std::mutex fMutex;
	std::vector<std::shared_ptr<const WindowState>> fUpdates;
	std::vector<int64> fClosed;
	Signal fFree;
	std::thread fThread;
};

constexpr uint32 kWriteReport = 0x72707274;
constexpr uint32 kRename = 0x6E616D65;

// A text view that writes a long report, line by line, for one message.
class ReportingView : public BTextView {
public:
	explicit ReportingView(BRect frame)
		: BTextView(frame, "report", BRect(3, 3, frame.Width() - 3, frame.Height() - 3),
			  B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kWriteReport) {
			BTextView::MessageReceived(message);
			return;
		}
		// Clearing, placing the insertion point at 0 and 2000 inserts all happen within one
		// message, under one hold of the window's lock. That is what lets the test expect a single
		// update for the whole report.
		Delete(0, TextLength());
		Select(0, 0);
		for (int i = 0; i < kLines; ++i)
			Insert(("line " + std::to_string(i) + "\n").c_str());
	}
	void FrameResized(float width, float height) override
	{
		resizes.emplace_back(width, height);
		BTextView::FrameResized(width, height);
	}
	static constexpr int kLines = 2000;
	std::vector<std::pair<float, float>> resizes;
};

class CountingWindow : public BWindow {
public:
	CountingWindow(BRect frame, std::atomic<int>* deleted, std::atomic<int>* acks)
		: BWindow(frame, "counting", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0),
		  fDeleted(deleted), fAcks(acks)
	{
	}
	// The kit deletes the window, so the counters live outside it and must outlast it; the test
	// reads them when the window pointer is no longer usable.
	~CountingWindow() override { ++*fDeleted; }
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kRename) {
			// The number makes each title differ from the last ("renamed 1", "renamed 2"), so
			// every rename is a real change that calls for an update.
			SetTitle(("renamed " + std::to_string(++renames)).c_str());
			return;
		}
		if (message->what == 0x61636B21) {
			++*fAcks;
			return;
		}
		BWindow::MessageReceived(message);
	}
	bool QuitRequested() override { return agree; }
	std::atomic<bool> agree{true};
	// Not atomic: it is written while the window handles a message, and tests read it under the
	// window's lock through WaitUntilLocked.
	int renames = 0;

private:
	std::atomic<int>* fDeleted;
	std::atomic<int>* fAcks;
};

const ViewState* FindView(const ViewState& root, ViewState::Kind kind)
{
	// Searches depth first and gives the first match, the root included, or null. The result
	// points into the tree it was given, so the update holding that tree must be kept while it is
	// used.
	if (root.kind == kind)
		return &root;
	for (const ViewState& child : root.children)
		if (const ViewState* found = FindView(child, kind); found != nullptr)
			return found;
	return nullptr;
}

// Waits until `done`, read under the window's lock, holds.
template <typename Done>
bool WaitUntilLocked(BWindow* window, Done done)
{
	return WaitUntil([&] {
		// A lock that fails counts as "not yet". The lock is released between polls, so the
		// window's thread can get on with the work being waited for.
		if (!window->Lock())
			return false;
		const bool result = done();
		window->Unlock();
		return result;
	});
}

// A shown window holding a report view, on a display that records what it is sent.
class ShownReportWindow : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The fixture's display exists before SetUp runs, so this window finds it. The view is
		// added before Show, so the first update already contains it.
		window = new CountingWindow(BRect(100, 100, 399, 399), &deleted, &acks);
		view = new ReportingView(window->Bounds());
		window->AddChild(view);
		window->Show();
	}
	// A test that stopped early leaves no window thread behind.
	void TearDown() override
	{
		// After a successful Close() the window pointer dangles; the counter, not the pointer,
		// decides whether there is still a window to post to.
		if (deleted == 0)
			Close();
	}
	// Closes the window; true once the kit has deleted it.
	bool Close()
	{
		window->PostMessage(B_QUIT_REQUESTED);
		return WaitUntil([&] { return deleted == 1; });
	}

	RecordingDisplay display;
	std::atomic<int> deleted{0};
	std::atomic<int> acks{0};
	CountingWindow* window = nullptr;
	ReportingView* view = nullptr;
};

TEST(Window, ChildrenFollowTheirResizingModes)
{
	BWindow window(BRect(100, 100, 399, 399), "w", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	auto* all = new ReportingView(BRect(0, 20, 285, 299));
	auto* bar = new BView(BRect(0, 0, 299, 19), "bar", B_FOLLOW_LEFT_RIGHT_TOP, 0);
	auto* corner = new BView(BRect(10, 10, 20, 20), "corner", B_FOLLOW_LEFT_TOP, 0);
	window.AddChild(all);
	window.AddChild(bar);
	window.AddChild(corner);

	// The width grows from 299 to 399 and the height shrinks from 299 to 249. A view following all
	// sides moves its right edge by +100 to 385 and its bottom by -50 to 249, the bar only its
	// right edge to 399, and the corner view stays.
	window.ResizeTo(399, 249);

	EXPECT_EQ(window.Frame(), BRect(100, 100, 499, 349));
	EXPECT_EQ(window.Bounds(), BRect(0, 0, 399, 249));
	EXPECT_EQ(all->Frame(), BRect(0, 20, 385, 249));
	EXPECT_EQ(bar->Frame(), BRect(0, 0, 399, 19));
	EXPECT_EQ(corner->Frame(), BRect(10, 10, 20, 20));
	ASSERT_EQ(all->resizes.size(), 1u);
	// Sizes are differences of the edges: 385 - 0 wide and 249 - 20 high.
	EXPECT_EQ(all->resizes[0], std::make_pair(385.0f, 229.0f));
}

TEST(Window, MenuBarFitsItsWindowAndScrollViewAddsTheBarRightOfItsTarget)
{
	RecordingDisplay display;  // its menu height is 24
	BWindow window(BRect(100, 100, 399, 399), "w", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	auto* menuBar = new BMenuBar(BRect(0, 0, -1, -1), "menubar");
	window.AddChild(menuBar);
	// The empty frame is replaced on attaching: the full width of the window, and a height of 24
	// that covers rows 0 to 23, as edges are inclusive.
	EXPECT_EQ(menuBar->Frame(), BRect(0, 0, 299, 23));

	auto* target = new BTextView(BRect(0, 24, 285, 299), "", BRect(3, 3, 282, 272), B_FOLLOW_ALL_SIDES, 0);
	auto* scroll = new BScrollView("", target, B_FOLLOW_ALL_SIDES, 0, false, true, B_NO_BORDER);
	window.AddChild(scroll);
	// The scroll view takes the target's place in the window and reaches 14 further right, from
	// 285 to 299, for the bar. The target moves to the scroll view's origin and keeps its size, so
	// its bottom becomes 299 - 24 = 275.
	EXPECT_EQ(scroll->Frame(), BRect(0, 24, 299, 299));
	EXPECT_EQ(target->Frame(), BRect(0, 0, 285, 275));
	EXPECT_EQ(target->Parent(), scroll);
}

TEST(Window, ItemsWithoutATargetSendToTheirWindow)
{
	BWindow window(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	BLooper elsewhere("elsewhere");
	auto* menuBar = new BMenuBar(BRect(0, 0, -1, -1), "menubar");
	auto* menu = new BMenu("File");
	auto* own = new BMenuItem("Close", new BMessage(B_QUIT_REQUESTED), 'W');
	auto* targeted = new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q');
	// Set before the item joins a menu or a window, so the check below also shows that attaching
	// leaves a chosen target alone.
	ASSERT_EQ(targeted->SetTarget(&elsewhere), B_OK);
	menu->AddItem(own);
	menu->AddItem(targeted);
	menuBar->AddItem(menu);
	window.AddChild(menuBar);

	const auto items = menuBar->DescribeItems(&window);
	ASSERT_EQ(items.size(), 1u);
	ASSERT_EQ(items[0].submenu.size(), 2u);
	EXPECT_EQ(items[0].label, "File");
	EXPECT_EQ(items[0].submenu[0].invoke.target, BMessenger(&window));
	EXPECT_EQ(items[0].submenu[0].shortcut, 'W');
	EXPECT_EQ(items[0].submenu[1].invoke.target, BMessenger(&elsewhere));
	EXPECT_EQ(items[0].submenu[1].invoke.message->what, B_QUIT_REQUESTED);
}

TEST_F(ShownReportWindow, ALongReportReachesTheDisplayAsOneCompleteUpdate)
{
	// Show's own update must be in first, so that index 0 is the empty view and index 1 the
	// report.
	ASSERT_TRUE(WaitUntil([&] { return display.Updates().size() == 1; }));

	ASSERT_EQ(window->PostMessage(new BMessage(kWriteReport), view), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return display.Updates().size() == 2; }));

	const auto updates = display.Updates();
	const ViewState* shown = FindView(updates[0]->root, ViewState::Kind::Text);
	const ViewState* report = FindView(updates[1]->root, ViewState::Kind::Text);
	ASSERT_NE(shown, nullptr);
	ASSERT_NE(report, nullptr);
	EXPECT_TRUE(updates[0]->visible);
	EXPECT_TRUE(shown->hasText);
	ASSERT_TRUE(report->hasText);
	EXPECT_EQ(std::count(report->text.begin(), report->text.end(), '\n'), ReportingView::kLines);
	EXPECT_EQ(report->text.substr(report->text.size() - 10), "line 1999\n");

	// Nothing changed: unlocking sends nothing, and an unchanged text is not sent again.
	ASSERT_TRUE(window->Lock());
	window->Unlock();
	ASSERT_TRUE(window->Lock());
	window->SetTitle("report");
	window->Unlock();
	ASSERT_TRUE(WaitUntil([&] { return display.Updates().size() == 3; }));
	// Had the empty lock and unlock sent an update, it would stand at index 2 with the old title.
	EXPECT_EQ(display.Updates()[2]->title, "report");
	EXPECT_FALSE(FindView(display.Updates()[2]->root, ViewState::Kind::Text)->hasText);

	ASSERT_TRUE(Close());
}

TEST(Window, WindowsKeepWorkingWhileTheDisplayIsBusy)
{
	RecordingDisplay display;
	display.StartBusy();
	std::atomic<int> deleted{0};
	std::atomic<int> acks{0};
	constexpr int kWindows = 3;
	constexpr int kRenames = 50;
	std::vector<CountingWindow*> windows;
	for (int i = 0; i < kWindows; ++i) {
		windows.push_back(new CountingWindow(BRect(0, 0, 99, 99), &deleted, &acks));
		windows.back()->Show();
	}
	for (int n = 0; n < kRenames; ++n)
		for (auto* window : windows)
			ASSERT_EQ(window->PostMessage(kRename), B_OK);

	// Every window handles every message and sends an update for each, though the display
	// handles nothing meanwhile.
	for (auto* window : windows) {
		ASSERT_TRUE(WaitUntilLocked(window, [&] { return window->renames == kRenames; }));
	}
	// One update from Show and one for each rename: 3 * 51 = 153. There is no wait here, so the
	// test relies on a window handing over its update before it releases its lock.
	EXPECT_EQ(display.Updates().size(), static_cast<size_t>(kWindows * (kRenames + 1)));

	// Once free, the display's answers reach the windows.
	display.Free();
	EXPECT_TRUE(WaitUntil([&] { return acks == kWindows * (kRenames + 1); }));
	for (auto* window : windows)
		window->PostMessage(B_QUIT_REQUESTED);
	EXPECT_TRUE(WaitUntil([&] { return deleted == kWindows; }));
	// `deleted` is raised in the derived destructor, before BWindow's own runs, and this check
	// does not wait. So the display must have been told of the closing before destruction began.
	EXPECT_EQ(display.Closed().size(), static_cast<size_t>(kWindows));
}

TEST_F(ShownReportWindow, TheDisplaysFrameReachesTheWindowAndItsViews)
{
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddRect("frame", BRect(100, 100, 499, 299));
	ASSERT_EQ(window->PostMessage(new BMessage(resized)), B_OK);
	ASSERT_TRUE(
		WaitUntilLocked(window, [&] { return window->Frame() == BRect(100, 100, 499, 299); }));
	ASSERT_TRUE(window->Lock());
	// The new frame is 399 wide and 199 high, and the view filled the window and follows all
	// sides, so it gets exactly that size. The lock keeps the window's thread from changing the
	// view or `resizes` while they are read.
	EXPECT_EQ(view->Frame(), BRect(0, 0, 399, 199));
	ASSERT_FALSE(view->resizes.empty());
	EXPECT_EQ(view->resizes.back(), std::make_pair(399.0f, 199.0f));
	window->Unlock();

	ASSERT_TRUE(Close());
}

TEST(Window, ARefusedQuitRequestKeepsTheWindowAndAnAgreedOneDeletesIt)
{
	std::atomic<int> deleted{0};
	std::atomic<int> acks{0};
	auto* window = new CountingWindow(BRect(0, 0, 99, 99), &deleted, &acks);
	window->agree = false;
	window->Show();
	// Made while the window lives; after the deletion only the messenger can still be asked.
	const BMessenger messenger(window);
	ASSERT_EQ(window->PostMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_EQ(window->PostMessage(kRename), B_OK);
	// The rename was queued behind the quit request, so once it has been handled the refusal has
	// been too, and the check that nothing was deleted means something.
	ASSERT_TRUE(WaitUntilLocked(window, [&] { return window->renames == 1; }));
	EXPECT_EQ(deleted, 0);

	window->agree = true;
	ASSERT_EQ(window->PostMessage(B_QUIT_REQUESTED), B_OK);
	EXPECT_TRUE(WaitUntil([&] { return deleted == 1; }));
	EXPECT_FALSE(messenger.IsValid());
}

TEST(TextView, EditsFromTheDisplayReplaceTheTextOfAnEditableViewOnly)
{
	BWindow window(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	auto* view = new BTextView(BRect(0, 0, 99, 99), "", BRect(3, 3, 96, 96), B_FOLLOW_ALL_SIDES, 0);
	window.AddChild(view);
	view->SetText("old");
	BMessage edited(B_TEXT_EDITED);
	edited.AddString("text", "typed");
	edited.AddInt32("selection_start", 5);
	edited.AddInt32("selection_end", 5);

	// The window is never shown, so this thread takes the lock and dispatches itself; each
	// dispatch is complete when it returns.
	ASSERT_TRUE(window.Lock());
	view->MakeEditable(false);
	window.DispatchMessage(&edited, view);
	EXPECT_STREQ(view->Text(), "old");
	view->MakeEditable(true);
	window.DispatchMessage(&edited, view);
	EXPECT_STREQ(view->Text(), "typed");
	int32 start = -1;
	int32 end = -1;
	view->GetSelection(&start, &end);
	// The caret stands behind the five characters of "typed". Starting both values at -1 makes a
	// GetSelection that wrote nothing fail here.
	EXPECT_EQ(start, 5);
	EXPECT_EQ(end, 5);
	window.Unlock();
}

}  // namespace
