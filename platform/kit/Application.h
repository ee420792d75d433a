// BApplication: the application's looper, and the owner of the program's run.
// Run() runs the display's event loop on the calling (main) thread and the application's
// looper on a thread of its own; it returns once the application has quit and all of its
// windows are gone. The hooks (ReadyToRun, AboutRequested, MessageReceived, QuitRequested)
// run on the application's thread. CountWindows and WindowAt may be called from any
// thread; a window pointer they give stays valid while the caller holds the application's
// lock (the application's own thread always does), because windows are deleted there.
#pragma once

#include <mutex>
#include <vector>

#include "kit/Looper.h"

class BWindow;

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	~BApplication() override;

	status_t InitCheck() const { return fInitStatus; }

	void Run() override;

	// Asks every window, each under its lock, whether it may close, and closes those that
	// agree; true when all agreed. It never waits for a window that is busy with a message:
	// such a window is asked right after that message, ahead of what is queued behind it,
	// and the quit goes on once it has closed (and stops if it refuses).
	bool QuitRequested() override;
	// Called once, first thing on the application's thread.
	virtual void ReadyToRun();
	// Called for '_ABR'.
	virtual void AboutRequested();

	void DispatchMessage(BMessage* message, BHandler* target) override;

	// The shown windows, in the order they were shown.
	int32 CountWindows() const;
	BWindow* WindowAt(int32 index) const;

protected:
	void LoopEnded() override;

private:
	friend class BWindow;
	void AddWindow(BWindow* window);
	void RemoveWindow(BWindow* window);
	void DeleteWindow(BWindow* window);
	// A window asked to quit while busy has gone: the quit goes on once none is left.
	void QuitWaitOver(BWindow* window);
	// Closes, waits for and deletes every window left.
	void DeleteAllWindows();

	status_t fInitStatus;
	mutable std::mutex fWindowsMutex;
	std::vector<BWindow*> fWindows;
	// Busy windows asked to quit, whose answer the quit waits for. Application thread only.
	std::vector<BWindow*> fQuitWaiting;
};

extern BApplication* be_app;
