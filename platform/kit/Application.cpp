#include "kit/Application.h"

#include <algorithm>

#include "kit/AppDefs.h"
#include "kit/DisplayLink.h"
#include "kit/GraphicsDefs.h"
#include "kit/LooperPort.h"
#include "kit/Message.h"
#include "kit/Window.h"

BApplication* be_app = nullptr;

BApplication::BApplication(const char* signature)
	: BLooper(signature), fSignature(signature != nullptr ? signature : "")
{
	fInitStatus = fSignature.empty() ? B_BAD_VALUE : B_OK;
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
	JoinThread();
	DeleteAllWindows();
}

void BApplication::Quit()
{
	BLooper::Quit();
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
	// Work a window waits for (a report's parser) is cut short, so the quit does not wait.
	for (BWindow* window : windows)
		window->Port()->Interrupt();
	for (BWindow* window : windows) {
		// One that cannot be locked is closing already.
		if (!window->Lock())
			continue;
		const bool agreed = window->QuitRequested();
		if (agreed)
			window->Quit();
		window->Unlock();
		if (!agreed) {
			for (BWindow* other : windows)
				other->Port()->ClearInterrupt();
			return false;
		}
	}
	return true;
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
				if (message->FindPointer("window", &window) == B_OK)
					DeleteWindow(static_cast<BWindow*>(window));
				return;
			}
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
		if (std::find(fWindows.begin(), fWindows.end(), window) == fWindows.end())
			return;
	}
	window->JoinThread();
	delete window;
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
		delete window;
	}
}
