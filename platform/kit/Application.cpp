/*
 * Runs the application's message loop beside the display's and carries a quit through its windows.
 * Run starts the looper, stays in the display's loop until LoopEnded stops it, then joins and
 * deletes. A quit may take several rounds: QuitRequested asks the windows it can lock, posts a
 * request to the busy ones, and answers false while any of those is still awaited. fWindowsMutex
 * guards the window list and is released before a window is called.
 */
#include "kit/Application.h"

#include <algorithm>
#include <memory>

#include "kit/AppDefs.h"
#include "kit/DisplayLink.h"
#include "kit/LooperPort.h"
#include "kit/Message.h"
#include "kit/Window.h"

BApplication* be_app = nullptr;

BApplication::BApplication(const char* signature)
	: BLooper(signature),
	  fInitStatus(signature != nullptr && signature[0] != '\0' ? B_OK : B_BAD_VALUE)
{
	// The first application keeps be_app; a second gets B_BAD_VALUE even with a good signature,
	// and its destructor leaves be_app alone.
	if (be_app == nullptr)
		be_app = this;
	else
		fInitStatus = B_BAD_VALUE;  // one application per process
}

BApplication::~BApplication()
{
	Quit();
	DeleteAllWindows();
	if (be_app == this)
		be_app = nullptr;
}

void BApplication::Run()
{
	PostMessage(B_READY_TO_RUN);
	BLooper::Run();
	if (DisplayLink* display = CurrentDisplay(); display != nullptr)
		display->Run();
	// Windows are deleted only after the application's own thread has ended, so DispatchMessage
	// cannot be deleting one at the same time.
	JoinThread();
	DeleteAllWindows();
}

void BApplication::LoopEnded()
{
	if (DisplayLink* display = CurrentDisplay(); display != nullptr)
		display->Quit();
}

bool BApplication::QuitRequested()
{
	std::vector<BWindow*> windows;
	{
		std::lock_guard guard(fWindowsMutex);
		windows = fWindows;
	}
	std::vector<BWindow*> busy;
	for (BWindow* window : windows) {
		// Asked already, while busy: its answer is on the way.
		if (std::find(fQuitWaiting.begin(), fQuitWaiting.end(), window) != fQuitWaiting.end())
			continue;
		const status_t locked = window->LockWithTimeout(0);
		if (locked == B_TIMED_OUT) {
			busy.push_back(window);
			continue;
		}
		// One that cannot be locked otherwise is closing already.
		if (locked != B_OK)
			continue;
		const bool agreed = window->QuitRequested();
		if (agreed)
			window->Quit();
		window->Unlock();
		if (!agreed)
			return false;
	}
	// The busy ones are asked only once every other window has agreed, so that a refusal
	// leaves them as they were. The work each is doing (a report's parser) is cut short, so
	// the quit does not wait for it.
	for (BWindow* window : busy) {
		window->Port()->Interrupt();
		auto request = std::make_unique<BMessage>(kQuitForApplication);
		if (window->Port()->PostFirst(std::move(request), 0) == B_OK)
			fQuitWaiting.push_back(window);
	}
	// False here means "not yet": QuitWaitOver posts the quit again later. A window whose port did
	// not take the request is not waited for.
	return fQuitWaiting.empty();
}

void BApplication::ReadyToRun() {}

void BApplication::AboutRequested() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* target)
{
	if (message != nullptr && (target == nullptr || target == this)) {
		switch (message->what) {
			case B_READY_TO_RUN:
				ReadyToRun();
				return;
			case B_ABOUT_REQUESTED:
				AboutRequested();
				return;
			case kDeleteWindow: {
				void* window = nullptr;
				if (message->FindPointer("window", &window) == B_OK) {
					DeleteWindow(static_cast<BWindow*>(window));
					QuitWaitOver(static_cast<BWindow*>(window));
				}
				return;
			}
			case kQuitRefused:
				// With the list empty, deleting a window that had been asked no longer restarts
				// the quit.
				fQuitWaiting.clear();
				return;
			default:
				break;
		}
	}
	BLooper::DispatchMessage(message, target);
}

int32 BApplication::CountWindows() const
{
	std::lock_guard guard(fWindowsMutex);
	return static_cast<int32>(fWindows.size());
}

BWindow* BApplication::WindowAt(int32 index) const
{
	std::lock_guard guard(fWindowsMutex);
	if (index < 0 || static_cast<size_t>(index) >= fWindows.size())
		return nullptr;
	return fWindows[static_cast<size_t>(index)];
}

void BApplication::AddWindow(BWindow* window)
{
	std::lock_guard guard(fWindowsMutex);
	if (std::find(fWindows.begin(), fWindows.end(), window) == fWindows.end())
		fWindows.push_back(window);
}

void BApplication::RemoveWindow(BWindow* window)
{
	std::lock_guard guard(fWindowsMutex);
	std::erase(fWindows, window);
}

void BApplication::DeleteWindow(BWindow* window)
{
	{
		std::lock_guard guard(fWindowsMutex);
		// The pointer is only compared until it is found, so a message about a window no longer
		// listed does nothing.
		if (std::find(fWindows.begin(), fWindows.end(), window) == fWindows.end())
			return;
	}
	window->JoinThread();
	delete window;
}

void BApplication::QuitWaitOver(BWindow* window)
{
	// The window may be deleted by now; only its address is compared. With two awaited, the first
	// deletion leaves one and posts nothing; the second empties the list and asks again.
	if (std::erase(fQuitWaiting, window) > 0 && fQuitWaiting.empty())
		PostMessage(B_QUIT_REQUESTED);
}

void BApplication::DeleteAllWindows()
{
	for (;;) {
		BWindow* window = nullptr;
		{
			std::lock_guard guard(fWindowsMutex);
			if (fWindows.empty())
				return;
			window = fWindows.back();
		}
		window->Quit();
		window->JoinThread();
		// The loop ends only if destroying a window takes it off fWindows; RemoveWindow needs the
		// mutex, so it is free here.
		delete window;
	}
}
