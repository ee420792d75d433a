// Load and lifetime: many drops, many windows, reports held open while windows close and the
// program quits. The reports read real files made by the ffmpeg tool (the media fixtures);
// a gate in front of the FFmpeg reader holds the reports of chosen files open, so that they
// are "under way" for as long as a test needs, and a ledger counts every reader made and
// destroyed, so that a test can tell that each report ran to its end and freed its file.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ui/MessageCodes.h"
#include "app_test_support.h"
#include "kit/Entry.h"
#include "media/MediaReader.h"

namespace load_test {

using namespace app_test;

// Waits that cover many reports get more time than a single one.
constexpr int kLoadTimeoutMs = 60000;

inline std::string Fixture(const std::string& name)
{
	return std::string(VANTORA_FIXTURE_DIR) + "/" + name;
}

// What the readers did: made, destroyed, and told that the report released its tracks
// (the last step of a report of a media file).
struct ReaderLedger {
	std::atomic<int> opened{0};
	std::atomic<int> destroyed{0};
	std::atomic<int> released{0};
	std::atomic<int> held{0};  // reports waiting at the gate right now
	std::atomic<bool> gateTimedOut{false};
};

// The FFmpeg reader, counted.
class CountedReader final : public MediaReader {
public:
	CountedReader(std::unique_ptr<MediaReader> reader, ReaderLedger* ledger)
		: fReader(std::move(reader)), fLedger(ledger)
	{
		++fLedger->opened;
	}
	~CountedReader() override
	{
		fReader.reset();
		++fLedger->destroyed;
	}
	status_t InitCheck() const override { return fReader->InitCheck(); }
	const char* Copyright() const override { return fReader->Copyright(); }
	int32 CountTracks() const override { return fReader->CountTracks(); }
	status_t GetFileFormatInfo(media_file_format* info) const override
	{
		return fReader->GetFileFormatInfo(info);
	}
	std::unique_ptr<TrackReader> OpenTrack(int32 index) override
	{
		return fReader->OpenTrack(index);
	}
	status_t ReleaseAllTracks() override
	{
		++fLedger->released;
		return fReader->ReleaseAllTracks();
	}

private:
	std::unique_ptr<MediaReader> fReader;
	ReaderLedger* fLedger;
};

// Installs the counted (isolated) reader for its lifetime. Files whose leaf name starts with
// `heldPrefix` wait at the gate before they are opened, until Release() (or a minute, which
// a test reports as a failure: the gate never hangs a run).
class GatedReaders {
public:
	explicit GatedReaders(std::string heldPrefix = "held-") : fPrefix(std::move(heldPrefix))
	{
		SetMediaReaderFactory([this](const entry_ref& ref) -> std::unique_ptr<MediaReader> {
			if (!fPrefix.empty() && ref.name().rfind(fPrefix, 0) == 0)
				Wait();
			return std::make_unique<CountedReader>(OpenIsolatedReader(ref), &ledger);
		});
	}
	~GatedReaders()
	{
		Release();
		SetMediaReaderFactory({});
	}
	GatedReaders(const GatedReaders&) = delete;
	GatedReaders& operator=(const GatedReaders&) = delete;

	void Release()
	{
		{
			std::lock_guard guard(fMutex);
			fOpen = true;
		}
		fOpened.notify_all();
	}

	// Releases the gate when it goes out of scope: a scenario that stops at a failed
	// assertion must not leave reports held while the application quits.
	struct ReleaseOnExit {
		GatedReaders* gate;
		~ReleaseOnExit() { gate->Release(); }
	};
	ReleaseOnExit ReleasedOnExit() { return ReleaseOnExit{this}; }

	bool WaitUntilHeld(int count)
	{
		return WaitFor([&] { return ledger.held.load() == count; }, kLoadTimeoutMs);
	}

	ReaderLedger ledger;

private:
	void Wait()
	{
		++ledger.held;
		std::unique_lock guard(fMutex);
		if (!fOpened.wait_for(guard, std::chrono::seconds(60), [this] { return fOpen; }))
			ledger.gateTimedOut = true;
		--ledger.held;
	}

	const std::string fPrefix;
	std::mutex fMutex;
	std::condition_variable fOpened;
	bool fOpen = false;
};

// Copies of real fixtures under names of the test's choosing, in a directory that goes
// with the object.
class NamedCopies {
public:
	// The copy's path, or empty when the copy failed.
	std::string Copy(const std::string& fixture, const std::string& name) const
	{
		if (fDir.Path().empty())
			return {};
		const std::string path = fDir.Path() + "/" + name;
		std::error_code error;
		std::filesystem::copy_file(Fixture(fixture), path,
			std::filesystem::copy_options::overwrite_existing, error);
		return error ? std::string() : path;
	}

private:
	TempDir fDir;
};

// Opens main windows through the application, as "New Window" does, until it lists
// `count` windows on screen.
inline bool OpenMainWindows(size_t count)
{
	const size_t listed = Windows().size();
	for (size_t i = listed; i < count; ++i)
		if (be_app->PostMessage(MSG_NEW_WINDOW) != B_OK)
			return false;
	return WaitForWindows(count, kLoadTimeoutMs);
}

// True while the looper is busy with a message: its lock cannot be had at once.
inline bool IsBusy(const BMessenger& looper)
{
	const status_t status = looper.LockTargetWithTimeout(20000);
	if (status == B_OK) {
		looper.Target()->Unlock();
		return false;
	}
	return status == B_TIMED_OUT;
}

inline bool IsBusy(const WindowRef& window)
{
	return IsBusy(window.messenger);
}

// The info view's text as the screen shows it.
inline std::string ShownText(const WindowRef& window)
{
	TextViewWidget* view = window.InfoView();
	return view != nullptr ? view->toPlainText().toStdString() : std::string();
}

inline std::string ShownTitle(const WindowRef& window)
{
	NativeWindow* native = window.Native();
	return native != nullptr ? native->windowTitle().toStdString() : std::string();
}

// Activates the native window without touching its looper, which may be busy.
inline bool ActivateNative(const WindowRef& window)
{
	NativeWindow* native = window.Native();
	if (native == nullptr)
		return false;
	native->activateWindow();
	return QTest::qWaitForWindowActive(native, kTimeoutMs);
}

// The application's count of main windows, read under its lock.
inline int32 MainWindowCount(const VantoraApp& app)
{
	auto& looper = const_cast<VantoraApp&>(app);
	if (!looper.Lock())
		return -1;
	const int32 count = app.WindowCount();
	looper.Unlock();
	return count;
}

}  // namespace load_test
