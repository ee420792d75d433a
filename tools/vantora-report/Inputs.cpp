#include "Inputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kit/PrintableText.h"
#include "media/FileOpener.h"
#include "media/IsolatedReader.h"

namespace {

Input Problem(const std::string& path, const std::string& what, bool failed)
{
	return {{}, "vantora-report: " + PrintableText(path) + ": " + what + "\n", failed};
}

Input Unreadable(const std::string& path, const char* kind, int error)
{
	return Problem(path, std::string("cannot read the ") + kind + " (" + std::strerror(error) + ")", true);
}

std::string Join(const std::string& folder, const std::string& name)
{
	return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

enum class Kind { File, Folder, Other };

Kind KindOf(mode_t mode)
{
	if (S_ISREG(mode))
		return Kind::File;
	return S_ISDIR(mode) ? Kind::Folder : Kind::Other;
}

}  // namespace

// The opener is running by then (main.cpp starts it first) and answers a look within
// milliseconds: longer, the lookup is held by a stalled mount, which the report will meet too.
constexpr std::chrono::milliseconds kFolderLook{1000};

bool NamesAFolder(const std::string& path)
{
	static std::mutex mutex;
	static std::map<std::string, bool> known;
	{
		std::lock_guard guard(mutex);
		if (const auto found = known.find(path); found != known.end())
			return found->second;
	}
	const bool folder = IsFolderApart(path, kFolderLook);
	// The FILEs given are asked for more than once, the names of a list once each.
	constexpr size_t kMostKnown = 64;
	std::lock_guard guard(mutex);
	if (known.size() < kMostKnown)
		known.emplace(path, folder);
	return folder;
}

Inputs::Inputs(std::vector<Source> sources, bool followLinks, bool nulSeparated)
	: fSources(std::move(sources)), fFollowLinks(followLinks), fNulSeparated(nulSeparated)
{
}

Inputs::~Inputs()
{
	CloseList();
	std::free(fLine);
}

std::optional<Input> Inputs::Next()
{
	for (;;) {
		if (!fFolders.empty()) {
			Folder& folder = fFolders.back();
			if (folder.next == folder.entries.size()) {
				fFolders.pop_back();
				continue;
			}
			const Entry& entry = folder.entries[folder.next++];
			const std::string name = entry.folder ? entry.key.substr(0, entry.key.size() - 1) : entry.key;
			const std::string path = Join(folder.path, name);
			if (!entry.folder)
				return Input{path, {}, false};
			if (auto problem = EnterFolder(folder.fd.Get(), name, path))
				return problem;
			continue;
		}
		if (fList != nullptr) {
			if (auto listed = NextListed())
				return listed;
			continue;
		}
		if (fNextSource == fSources.size())
			return std::nullopt;
		const Source& source = fSources[fNextSource++];
		if (source.kind == Source::Kind::Name) {
			if (auto named = Named(source.text))
				return named;
			continue;
		}
		fListName = source.text;
		fList = fListName == "-" ? stdin : std::fopen(fListName.c_str(), "re");
		if (fList == nullptr)
			return Unreadable(fListName, "list", errno);
	}
}

std::optional<Input> Inputs::Named(const std::string& path)
{
	// A named FILE is what it names, through links; one that is no folder is reported as it
	// is, whatever it is, and the reader says why it is not a media file.
	if (!NamesAFolder(path))
		return Input{path, {}, false};
	return EnterFolder(AT_FDCWD, path, path);
}

namespace {

// A folder opened and listed, or why not: on a thread of its own, as a stalled mount may hold
// either for ever.
struct Listing {
	std::mutex mutex;
	std::condition_variable changed;
	bool done = false;
	uint64_t progress = 0;  // entries read so far
	UniqueFd fd;
	struct stat info {};
	std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
	int error = 0;
};

void List(Listing& listing, int parent, const std::string& name, int noFollow, bool followLinks)
{
	const auto failed = [&listing](int error) {
		std::lock_guard guard(listing.mutex);
		listing.error = error;
	};
	UniqueFd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow));
	struct stat info {};
	if (!fd.IsValid() || fstat(fd.Get(), &info) != 0)
		return failed(errno);
	// The listing reads through a descriptor of its own; `fd` stays for what lies below.
	const int reading = fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0);
	DIR* directory = reading >= 0 ? fdopendir(reading) : nullptr;
	if (directory == nullptr) {
		const int error = errno;
		if (reading >= 0)
			close(reading);
		return failed(error);
	}
	errno = 0;
	while (const dirent* found = readdir(directory)) {
		const std::string entryName = found->d_name;
		if (entryName == "." || entryName == "..")
			continue;
		Kind kind = Kind::Other;
		bool link = found->d_type == DT_LNK;
		if (found->d_type == DT_REG)
			kind = Kind::File;
		else if (found->d_type == DT_DIR)
			kind = Kind::Folder;
		else if (found->d_type == DT_UNKNOWN) {
			struct stat entry {};
			if (fstatat(fd.Get(), found->d_name, &entry, AT_SYMLINK_NOFOLLOW) == 0) {
				link = S_ISLNK(entry.st_mode);
				kind = KindOf(entry.st_mode);
			}
		}
		if (link && followLinks) {
			struct stat target {};
			kind = fstatat(fd.Get(), found->d_name, &target, 0) == 0 ? KindOf(target.st_mode) : Kind::Other;
		}
		{
			std::lock_guard guard(listing.mutex);
			if (kind != Kind::Other)
				listing.entries.emplace_back(entryName, kind == Kind::Folder);
			++listing.progress;
		}
		errno = 0;
	}
	const int error = errno;
	closedir(directory);
	std::lock_guard guard(listing.mutex);
	listing.error = error;
	listing.fd = std::move(fd);
	listing.info = info;
}

// A folder whose listing makes no progress for this long is held by a stalled mount: the
// walk goes on without it, as a report gives up on a file then.
constexpr auto kListingStall = kAnswerDeadline;

}  // namespace

std::optional<Input> Inputs::EnterFolder(int parent, const std::string& name, const std::string& path)
{
	// A folder found in a walk is opened as the folder it was listed as, never through a
	// link put in its place since, unless links are followed.
	const bool inWalk = parent != AT_FDCWD;
	const int noFollow = inWalk && !fFollowLinks ? O_NOFOLLOW : 0;
	// The lister has a descriptor of the parent of its own: one left stalled may outlive
	// the walk's.
	UniqueFd parentCopy(inWalk ? fcntl(parent, F_DUPFD_CLOEXEC, 0) : -1);
	if (inWalk && !parentCopy.IsValid())
		return Unreadable(path, "folder", errno);
	auto listing = std::make_shared<Listing>();
	std::thread([listing, parent = std::move(parentCopy), name, noFollow, followLinks = fFollowLinks] {
		List(*listing, parent.IsValid() ? parent.Get() : AT_FDCWD, name, noFollow, followLinks);
		std::lock_guard guard(listing->mutex);
		listing->done = true;
		listing->changed.notify_all();
	}).detach();
	{
		std::unique_lock lock(listing->mutex);
		for (;;) {
			const uint64_t before = listing->progress;
			if (listing->changed.wait_for(lock, kListingStall, [&] { return listing->done; }))
				break;
			if (listing->progress == before)
				return Unreadable(path, "folder", ETIME);
		}
	}
	if (listing->error != 0)
		return Unreadable(path, "folder", listing->error);
	for (const Folder& outer : fFolders) {
		if (outer.device == listing->info.st_dev && outer.inode == listing->info.st_ino)
			return Problem(path, "leads back to a folder being walked; not walked again", false);
	}
	Folder folder{std::move(listing->fd), path, listing->info.st_dev, listing->info.st_ino, {}, 0};
	folder.entries.reserve(listing->entries.size());
	for (auto& [entryName, isFolder] : listing->entries)
		folder.entries.push_back({isFolder ? entryName + "/" : std::move(entryName), isFolder});
	// std::string compares bytes as unsigned values: byte order of the whole paths.
	std::sort(folder.entries.begin(), folder.entries.end(),
		[](const Entry& a, const Entry& b) { return a.key < b.key; });
	fFolders.push_back(std::move(folder));
	return std::nullopt;
}

std::optional<Input> Inputs::NextListed()
{
	const int separator = fNulSeparated ? '\0' : '\n';
	for (;;) {
		errno = 0;
		const ssize_t length = getdelim(&fLine, &fLineSize, separator, fList);
		if (length < 0) {
			const bool failed = std::ferror(fList) != 0;
			const int error = errno;
			CloseList();
			if (failed)
				return Unreadable(fListName, "list", error != 0 ? error : EIO);
			return std::nullopt;
		}
		std::string name(fLine, static_cast<size_t>(length));
		if (!name.empty() && name.back() == static_cast<char>(separator))
			name.pop_back();
		if (name.empty())
			continue;
		// Nothing: a listed folder, whose walk comes first.
		return Named(name);
	}
}

void Inputs::CloseList()
{
	if (fList != nullptr && fList != stdin)
		std::fclose(fList);
	fList = nullptr;
}
