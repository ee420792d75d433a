// The files to report, one at a time and in order: each FILE as given, each folder walked
// (every regular file below it, in byte order of the paths), each list read. Lazy, so that
// memory does not grow with the number of files: a walk holds the names of the folders it
// is in, a list one name. Only the folders walked and the lists are opened, never a file
// (the reader opens those, and tells a named folder from a file: NamesAFolder); the folders
// are opened and listed by an opener (media/FileOpener.h), which a stalled mount may hold
// but never this process. Symbolic links inside a walk are left out unless followed.
// Used by one thread at a time.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Options.h"
#include "media/UniqueFd.h"

// Whether a FILE given (or listed) names a folder, looked at apart from the program by an
// opener already started (a stalled mount holds that look a second at most), the FILEs given
// once each. Any thread.
bool NamesAFolder(const std::string& path);

// A file to report, or a line for standard error about a folder or list.
struct Input {
	std::string path;     // empty for a problem
	std::string problem;  // the whole line, in the escape form
	bool failed = false;  // the problem makes the exit status 1
};

class Inputs {
public:
	Inputs(std::vector<Source> sources, bool followLinks, bool nulSeparated);
	~Inputs();

	Inputs(const Inputs&) = delete;
	Inputs& operator=(const Inputs&) = delete;

	// The next input; nothing once all are given.
	std::optional<Input> Next();

private:
	struct Entry {
		std::string key;  // the name, with a '/' after a folder's: byte order of the paths
		bool folder;
	};
	struct Folder {
		UniqueFd fd;
		std::string path;
		dev_t device;
		ino_t inode;
		std::vector<Entry> entries;
		size_t next = 0;
	};

	// Walks `path` when it names a folder (opened from `parent`), else gives it.
	std::optional<Input> Named(const std::string& path);
	std::optional<Input> EnterFolder(int parent, const std::string& name, const std::string& path);
	std::optional<Input> NextListed();
	void CloseList();

	std::vector<Source> fSources;
	size_t fNextSource = 0;
	const bool fFollowLinks;
	const bool fNulSeparated;

	std::vector<Folder> fFolders;  // the walk's open folders, outermost first
	std::FILE* fList = nullptr;
	std::string fListName;
	char* fLine = nullptr;
	size_t fLineSize = 0;
};
