#include "media/FileOpener.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "media/ChildProcess.h"
#include "media/IsolatedReader.h"
#include "media/ReaderStatus.h"
#include "wire/Messages.h"

namespace {

// Openers kept for later files, at the least: one for each report that may run at once is
// plenty (StartOpeners keeps more).
constexpr size_t kKeptOpeners = 2;

struct Opener {
	std::unique_ptr<ChildProcess> process;
	UniqueFd channel;

	~Opener()
	{
		// The channel closes first: an opener that waits for a path ends by itself.
		channel.Reset();
		process.reset();
	}
	Opener() = default;
	Opener(Opener&&) = default;
	Opener& operator=(Opener&&) = default;
};

// Made on first use and never destroyed: reports may still run while the program ends.
struct Openers {
	std::mutex mutex;
	std::string program;  // empty: InstalledOpenerPath()
	std::vector<Opener> idle;
	size_t kept = kKeptOpeners;
};

Openers& TheOpeners()
{
	static auto* openers = new Openers;
	return *openers;
}

}  // namespace

std::string OpenerPath()
{
	Openers& openers = TheOpeners();
	{
		std::lock_guard guard(openers.mutex);
		if (!openers.program.empty())
			return openers.program;
	}
	return InstalledOpenerPath();
}

namespace {

// A kept opener that is still waiting quietly; none when there is none.
Opener TakeIdle()
{
	Openers& openers = TheOpeners();
	for (;;) {
		Opener opener;
		{
			std::lock_guard guard(openers.mutex);
			if (openers.idle.empty())
				return {};
			opener = std::move(openers.idle.back());
			openers.idle.pop_back();
		}
		pollfd quiet{opener.channel.Get(), POLLIN, 0};
		if (poll(&quiet, 1, 0) == 0)
			return opener;
	}
}

void Keep(Opener opener)
{
	Openers& openers = TheOpeners();
	std::lock_guard guard(openers.mutex);
	if (openers.idle.size() < openers.kept)
		openers.idle.push_back(std::move(opener));
}

OpenedFile Failed(status_t status, std::string* reason = nullptr, std::string why = {})
{
	OpenedFile file;
	file.status = status;
	if (reason != nullptr)
		*reason = std::move(why);
	return file;
}

}  // namespace

namespace {

// The opener's answer for `path`: the file opened, or only looked at.
OpenedFile AskOpener(const std::string& path, bool lookOnly, const wire::Wait& wait, std::string* reason)
{
	// What no open would take, said as the system would say it.
	if (path.size() > wire::kMaxPath)
		return Failed(ENAMETOOLONG);
	if (path.empty() || path.find('\0') != std::string::npos)
		return Failed(ENOENT);

	Opener opener = TakeIdle();
	const std::string program = opener.process ? std::string() : OpenerPath();
	const auto fault = [&](const std::string& what) {
		return Failed(kStatusNotInstalled, reason, "installation fault: " + what);
	};
	if (!opener.process) {
		if (ChildProcess::Stuck(ChildProcess::Kind::Opener) >= kMostStuckOpeners)
			return Failed(kStatusStuck, reason, "the opening of an earlier file is still stuck in the system");
		if (program.empty() || program.front() != '/')
			return fault("the opener's path " + program + " is not absolute");
		int error = 0;
		opener.process = ChildProcess::StartWithChannel(program, ChildProcess::Kind::Opener, &opener.channel, &error);
		if (!opener.process)
			return fault("cannot start the opener " + program + " (" + std::strerror(error) + ")");
	}

	std::vector<uint8> message;
	OpenedFile file;
	wire::Outcome outcome = wire::Send(opener.channel.Get(), wire::EncodeOpen({path, lookOnly}), -1, wait);
	if (outcome == wire::Outcome::Done)
		outcome = wire::Receive(opener.channel.Get(), wire::Kind::Opened, &message, &file.fd, wait);
	switch (outcome) {
		case wire::Outcome::Done:
			break;
		case wire::Outcome::TimedOut:
			return Failed(kStatusTimedOut);
		case wire::Outcome::Cancelled:
			return Failed(kStatusCancelled);
		default:
			// A kept one that went wrong since is the opener's own trouble, not the file's.
			return program.empty() ? Failed(EIO) : fault("the opener " + program + " did not answer as an opener");
	}
	const auto opened = wire::DecodeOpened(message);
	if (!opened || (opened->status == B_OK) != file.fd.IsValid())
		return program.empty() ? Failed(EIO) : fault("the opener " + program + " did not answer as an opener");
	file.status = opened->status;
	file.size = opened->size;
	Keep(std::move(opener));
	return file;
}

}  // namespace

OpenedFile OpenMediaFileApart(const std::string& path, const wire::Wait& wait, std::string* reason)
{
	return AskOpener(path, false, wait, reason);
}

bool IsFolderApart(const std::string& path, std::chrono::milliseconds limit)
{
	std::string why;
	return AskOpener(path, true, wire::Wait{std::chrono::steady_clock::now() + limit}, &why).status == EISDIR;
}

std::string StartOpeners(size_t count)
{
	{
		Openers& openers = TheOpeners();
		std::lock_guard guard(openers.mutex);
		openers.kept = std::max(openers.kept, count);
	}
	// Each asked for "/" while the others are held, so that each is a new one, then kept.
	std::vector<Opener> started;
	std::string fault;
	for (size_t i = 0; i < count && fault.empty(); ++i) {
		std::string why;
		const OpenedFile root = OpenMediaFileApart("/", wire::Wait{std::chrono::steady_clock::now() + kReadyDeadline}, &why);
		if (root.status == kStatusNotInstalled)
			fault = why;
		else if (root.status == kStatusTimedOut)
			fault = "installation fault: the opener " + OpenerPath() + " did not answer within "
				+ std::to_string(kReadyDeadline.count()) + " ms";
		else if (Opener opener = TakeIdle(); opener.process)
			started.push_back(std::move(opener));
	}
	for (Opener& opener : started)
		Keep(std::move(opener));
	return fault;
}

void SetDefaultOpenerPath(std::string program)
{
	Openers& openers = TheOpeners();
	std::lock_guard guard(openers.mutex);
	openers.program = std::move(program);
	openers.idle.clear();
}
