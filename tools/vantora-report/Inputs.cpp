#include "Inputs.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "kit/PrintableText.h"
#include "media/FileOpener.h"
#include "media/IsolatedReader.h"

namespace {

Input Problem(const std::string& path, const std::string& what, bool failed)
{
	return {{}, "vantora-report: " + PrintableText(path) + ": " + what + "\n", failed};
}

// With `why` when the openers said why (stuck, or a broken installation).
Input Unreadable(const std::string& path, const char* kind, int error, const std::string& why = {})
{
	const std::string reason = why.empty() ? std::strerror(error) : why;
	return Problem(path, std::string("cannot read the ") + kind + " (" + reason + ")", true);
}

std::string Join(const std::string& folder, const std::string& name)
{
	return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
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

// A folder whose opening or listing makes no progress for this long is held by a stalled
// mount: the walk goes on without it, as a report gives up on a file then.
constexpr auto kFolderStall = kAnswerDeadline;

std::optional<Input> Inputs::EnterFolder(int parent, const std::string& name, const std::string& path)
{
	// A folder found in a walk is opened as the folder it was listed as, never through a
	// link put in its place since, unless links are followed. The opener opens and lists
	// it: a stalled mount holds the opener then, never this process.
	const bool inWalk = parent != AT_FDCWD;
	std::optional<Folder> folder;
	std::optional<Input> loop;
	std::string why;
	const status_t status = ListFolderApart(parent, name, !inWalk || fFollowLinks, fFollowLinks, kFolderStall,
		[&](OpenedFolder& opened) {
			for (const Folder& outer : fFolders) {
				if (outer.device == opened.device && outer.inode == opened.inode) {
					loop = Problem(path, "leads back to a folder being walked; not walked again", false);
					return false;
				}
			}
			folder.emplace(Folder{std::move(opened.fd), path, opened.device, opened.inode, {}, 0});
			return true;
		},
		[&folder](wire::FolderEntry& entry) {
			folder->entries.push_back({entry.folder ? entry.name + "/" : std::move(entry.name), entry.folder});
		},
		&why);
	if (loop)
		return loop;
	if (status != B_OK)
		return Unreadable(path, "folder", status, why);
	// std::string compares bytes as unsigned values: byte order of the whole paths.
	std::sort(folder->entries.begin(), folder->entries.end(),
		[](const Entry& a, const Entry& b) { return a.key < b.key; });
	fFolders.push_back(std::move(*folder));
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
