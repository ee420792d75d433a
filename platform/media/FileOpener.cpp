#include "media/FileOpener.h"

#include <fcntl.h>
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

// A kept opener, or a new one with `*program` its path; none, with `*status` and `*reason`,
// while earlier ones are stuck or when it cannot start.
Opener ReadyOpener(std::string* program, status_t* status, std::string* reason)
{
	Opener opener = TakeIdle();
	*program = opener.process ? std::string() : OpenerPath();
	if (opener.process)
		return opener;
	const auto fault = [&](const std::string& what) {
		*status = kStatusNotInstalled;
		if (reason != nullptr)
			*reason = "installation fault: " + what;
		return Opener();
	};
	if (ChildProcess::Stuck(ChildProcess::Kind::Opener) >= kMostStuckOpeners) {
		*status = kStatusStuck;
		if (reason != nullptr)
			*reason = "the opening of an earlier file is still stuck in the system";
		return {};
	}
	if (program->empty() || program->front() != '/')
		return fault("the opener's path " + *program + " is not absolute");
	int error = 0;
	opener.process = ChildProcess::StartWithChannel(*program, ChildProcess::Kind::Opener, &opener.channel, &error);
	if (!opener.process)
		return fault("cannot start the opener " + *program + " (" + std::strerror(error) + ")");
	return opener;
}

// The status for an exchange with an opener that did not end in Done, or for an answer not
// an opener's. The opener is then dropped, killed if it still runs.
status_t Unanswered(wire::Outcome outcome, const std::string& program, std::string* reason)
{
	switch (outcome) {
		case wire::Outcome::TimedOut:
			return kStatusTimedOut;
		case wire::Outcome::Cancelled:
			return kStatusCancelled;
		default:
			// A kept one that went wrong since is the opener's own trouble, not the file's.
			if (program.empty())
				return EIO;
			if (reason != nullptr)
				*reason = "installation fault: the opener " + program + " did not answer as an opener";
			return kStatusNotInstalled;
	}
}

// What no open would take, said as the system would say it; B_OK for any other path.
status_t RefusedPath(const std::string& path)
{
	if (path.size() > wire::kMaxPath)
		return ENAMETOOLONG;
	if (path.empty() || path.find('\0') != std::string::npos)
		return ENOENT;
	return B_OK;
}

// The opener's answer for `path`: the file opened, or only looked at.
OpenedFile AskOpener(const std::string& path, bool lookOnly, const wire::Wait& wait, std::string* reason)
{
	if (const status_t refused = RefusedPath(path); refused != B_OK)
		return Failed(refused);
	std::string program;
	status_t status = B_OK;
	Opener opener = ReadyOpener(&program, &status, reason);
	if (!opener.process)
		return Failed(status);

	std::vector<uint8> message;
	OpenedFile file;
	const wire::Open open{path, lookOnly ? wire::Ask::Look : wire::Ask::Open, false};
	wire::Outcome outcome = wire::Send(opener.channel.Get(), wire::EncodeOpen(open), -1, wait);
	if (outcome == wire::Outcome::Done)
		outcome = wire::Receive(opener.channel.Get(), wire::Kind::Opened, &message, &file.fd, wait);
	if (outcome != wire::Outcome::Done)
		return Failed(Unanswered(outcome, program, reason));
	const auto opened = wire::DecodeOpened(message);
	if (!opened || (opened->status == B_OK) != file.fd.IsValid())
		return Failed(Unanswered(wire::Outcome::Malformed, program, reason));
	file.status = opened->status;
	file.size = opened->size;
	Keep(std::move(opener));
	return file;
}

wire::Wait StallWait(std::chrono::milliseconds stall)
{
	return wire::Wait{std::chrono::steady_clock::now() + stall};
}

}  // namespace

status_t ListFolderApart(int parent, const std::string& name, bool throughLink, bool followLinks,
	std::chrono::milliseconds stall, const std::function<bool(OpenedFolder&)>& opened,
	const std::function<void(wire::FolderEntry&)>& take, std::string* reason)
{
	if (const status_t refused = RefusedPath(name); refused != B_OK)
		return refused;
	std::string program;
	status_t status = B_OK;
	Opener opener = ReadyOpener(&program, &status, reason);
	if (!opener.process)
		return status;
	const wire::Open open{name, wire::Ask::ListFolder, throughLink, followLinks};
	std::vector<uint8> message;
	OpenedFolder folder;
	wire::Outcome outcome
		= wire::Send(opener.channel.Get(), wire::EncodeOpen(open), parent == AT_FDCWD ? -1 : parent, StallWait(stall));
	if (outcome == wire::Outcome::Done)
		outcome = wire::Receive(opener.channel.Get(), wire::Kind::Folder, &message, &folder.fd, StallWait(stall));
	if (outcome != wire::Outcome::Done)
		return Unanswered(outcome, program, reason);
	const auto answer = wire::DecodeFolderOpened(message);
	if (!answer || (answer->status == B_OK) != folder.fd.IsValid())
		return Unanswered(wire::Outcome::Malformed, program, reason);
	if (answer->status != B_OK) {
		Keep(std::move(opener));
		return answer->status;
	}
	folder.status = B_OK;
	folder.device = static_cast<dev_t>(answer->device);
	folder.inode = static_cast<ino_t>(answer->inode);
	// A folder not wanted still has its listing come: it is let pass.
	const bool wanted = opened(folder);
	// Each part is waited for from the last: a long listing goes on while it makes progress.
	for (;;) {
		outcome = wire::Receive(opener.channel.Get(), wire::Kind::Entries, &message, nullptr, StallWait(stall));
		if (outcome != wire::Outcome::Done)
			return wanted ? Unanswered(outcome, program, reason) : B_OK;
		auto part = wire::DecodeEntries(message);
		if (!part)
			return wanted ? Unanswered(wire::Outcome::Malformed, program, reason) : B_OK;
		for (wire::FolderEntry& entry : part->entries) {
			if (wanted)
				take(entry);
		}
		if (part->last) {
			Keep(std::move(opener));
			return wanted ? part->status : B_OK;
		}
	}
}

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
