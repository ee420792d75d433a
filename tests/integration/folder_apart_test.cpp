// A walk's folders, opened and listed by the opener: a folder is opened as a walk opens it
// (through a link in its place only when asked), and a listing of any length comes whole,
// part by part, with only the regular files and folders in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "media/FileOpener.h"
#include "media/IsolatedReader.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a fresh directory of its own, removed with all its content afterwards, so a
// listing of fDir can hold only what that test made.
class FolderApart : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/vantora-folders-XXXXXX";
		// mkdtemp writes the final name over the X's, so the pattern has to be a writable array. A
		// fatal failure here keeps the test body from running.
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
	}
	void TearDown() override { fs::remove_all(fDir); }

	// The listing of `folder` as the walk takes it: each name, and whether it is a folder.
	std::map<std::string, bool> Listed(const fs::path& folder, bool followLinks, status_t* status)
	{
		std::string why;
		// Sorted by name, so the order in which entries arrive has no effect on a comparison.
		std::map<std::string, bool> listed;
		*status = ListFolderApart(AT_FDCWD, folder.string(), true, followLinks, kAnswerDeadline,
			[](OpenedFolder& opened) { return opened.fd.IsValid(); },
			[&](wire::FolderEntry& entry) {
				// emplace reports false for a name already present, which catches an entry
				// delivered twice, for instance in two parts.
				EXPECT_TRUE(listed.emplace(entry.name, entry.folder).second) << entry.name << " twice";
			},
			&why);
		// An explanation counts as a failure here, so this helper suits only listings that should
		// succeed; the status is left for the caller to check.
		EXPECT_TRUE(why.empty()) << why;
		return listed;
	}

	fs::path fDir;
};

TEST_F(FolderApart, OpensAFolderThroughALinkOnlyWhenAskedAndListsOnlyWhatIsWanted)
{
	fs::create_directory(fDir / "real");
	std::ofstream(fDir / "real/a.wav");
	fs::create_directory_symlink("real", fDir / "link");
	std::ofstream(fDir / "file");
	struct stat real {};
	// Device and inode together identify the folder, whether it is reached as "real" or through
	// "link".
	ASSERT_EQ(stat((fDir / "real").c_str(), &real), 0);
	const UniqueFd parent(open(fDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	ASSERT_TRUE(parent.IsValid());
	struct Case {
		const char* name;
		bool throughLink;
		bool wanted;
		status_t status;
	};
	// Turning a folder down is no error: the third case expects B_OK with nothing listed. A link
	// that may not be followed gives ENOTDIR, the same as a plain file.
	const Case cases[] = {
		{"real", false, true, B_OK},
		{"link", true, true, B_OK},
		{"real", false, false, B_OK},
		{"link", false, true, ENOTDIR},
		{"file", true, true, ENOTDIR},
		{"gone", true, true, ENOENT},
	};
	for (const Case& folder : cases) {
		SCOPED_TRACE(std::string(folder.name) + (folder.throughLink ? ", through a link" : "")
			+ (folder.wanted ? "" : ", not wanted"));
		std::string why;
		bool opened = false;
		std::vector<std::string> taken;
		const status_t status = ListFolderApart(parent.Get(), folder.name, folder.throughLink, false, kAnswerDeadline,
			[&](OpenedFolder& found) {
				opened = true;
				EXPECT_EQ(found.device, real.st_dev);
				EXPECT_EQ(found.inode, real.st_ino);
				struct stat info {};
				EXPECT_EQ(fstat(found.fd.Get(), &info), 0);
				EXPECT_EQ(info.st_ino, real.st_ino) << "the descriptor handed over is the folder's";
				return folder.wanted;
			},
			[&](wire::FolderEntry& entry) { taken.push_back(entry.name); }, &why);
		EXPECT_EQ(status, folder.status) << why;
		// The first callback must run exactly when the opening succeeds, even if it then declines
		// the listing.
		EXPECT_EQ(opened, folder.status == B_OK);
		EXPECT_EQ(taken, folder.wanted && folder.status == B_OK ? std::vector<std::string>{"a.wav"}
																 : std::vector<std::string>{});
	}
	// The opener that let a listing pass is ready for the next.
	status_t status = B_NO_INIT;
	EXPECT_EQ(Listed(fDir / "real", false, &status), (std::map<std::string, bool>{{"a.wav", false}}));
	EXPECT_EQ(status, B_OK);
}

TEST_F(FolderApart, ListsOnlyFilesAndFoldersAndLinksOnlyWhenFollowed)
{
	std::ofstream(fDir / "a.wav");
	fs::create_directory(fDir / "sub");
	fs::create_symlink("a.wav", fDir / "to-file");
	fs::create_directory_symlink("sub", fDir / "to-folder");
	// With no target to take a kind from, this link is missing from both listings below, as is the
	// pipe.
	fs::create_symlink("gone", fDir / "dangling");
	ASSERT_EQ(mkfifo((fDir / "pipe").c_str(), 0644), 0);
	status_t status = B_NO_INIT;
	EXPECT_EQ(Listed(fDir, false, &status), (std::map<std::string, bool>{{"a.wav", false}, {"sub", true}}));
	EXPECT_EQ(status, B_OK);
	// A followed link keeps its own name and takes its target's kind, so "to-folder" counts as a
	// folder.
	EXPECT_EQ(Listed(fDir, true, &status),
		(std::map<std::string, bool>{{"a.wav", false}, {"sub", true}, {"to-file", false}, {"to-folder", true}}));
	EXPECT_EQ(status, B_OK);
}

TEST_F(FolderApart, ListsAHundredThousandEntriesWhole)
{
	constexpr int kEntries = 100000;
	std::map<std::string, bool> made;
	for (int i = 0; i < kEntries; ++i) {
		// Multiples of 1000 become folders, the rest files: "0" and "1000" are folders, "1.wav" is
		// a file, which makes 100 folders and 99,900 files.
		const std::string name = std::to_string(i) + (i % 1000 == 0 ? "" : ".wav");
		if (i % 1000 == 0)
			ASSERT_EQ(mkdir((fDir / name).c_str(), 0755), 0);
		else
			ASSERT_GE(UniqueFd(open((fDir / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)).Get(), 0);
		made.emplace(name, i % 1000 == 0);
	}
	status_t status = B_NO_INIT;
	// Compared inside EXPECT_TRUE, so a mismatch prints one sentence and not the contents of two
	// huge maps.
	EXPECT_TRUE(Listed(fDir, false, &status) == made) << "the listing differs from what is in the folder";
	EXPECT_EQ(status, B_OK);
}

}  // namespace
