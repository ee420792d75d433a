// stalled-fuse MOUNTPOINT [FUSE options]: a FUSE file system that takes some requests and
// never answers them, as a stalled network or FUSE mount does. Every name beginning with
// "stalled-lookup" hangs the lookup of that name; "stalled-read.wav" is a 1 MB file whose
// reads hang; "stalled-list" is a folder whose listing hangs, "stalled-entries" one whose
// listing gives an entry without its kind, whose lookup hangs. Nothing else is in it. It
// runs until it is killed; its requests then fail, and whatever waited on them goes on.
// For the tests of the programs' own deadlines.
#define FUSE_USE_VERSION 31
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kStalledLookup[] = "/stalled-lookup";
constexpr char kStalledRead[] = "/stalled-read.wav";
constexpr char kStalledList[] = "/stalled-list";
constexpr char kStalledEntries[] = "/stalled-entries";
constexpr char kStalledEntry[] = "/stalled-entries/";

[[noreturn]] void NeverAnswer()
{
	for (;;)
		pause();
}

int GetAttributes(const char* path, struct stat* info, fuse_file_info*)
{
	std::memset(info, 0, sizeof(*info));
	if (std::strcmp(path, "/") == 0) {
		info->st_mode = S_IFDIR | 0755;
		info->st_nlink = 2;
		return 0;
	}
	if (std::strncmp(path, kStalledLookup, sizeof(kStalledLookup) - 1) == 0)
		NeverAnswer();
	if (std::strncmp(path, kStalledEntry, sizeof(kStalledEntry) - 1) == 0)
		NeverAnswer();
	if (std::strcmp(path, kStalledList) == 0 || std::strcmp(path, kStalledEntries) == 0) {
		info->st_mode = S_IFDIR | 0755;
		info->st_nlink = 2;
		return 0;
	}
	if (std::strcmp(path, kStalledRead) != 0)
		return -ENOENT;
	info->st_mode = S_IFREG | 0644;
	info->st_nlink = 1;
	info->st_size = 1 << 20;
	return 0;
}

int Open(const char*, fuse_file_info*)
{
	return 0;
}

int Read(const char*, char*, size_t, off_t, fuse_file_info*)
{
	NeverAnswer();
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
	if (std::strcmp(path, kStalledList) == 0)
		NeverAnswer();
	if (std::strcmp(path, kStalledEntries) == 0) {
		// No attributes: the entry's kind is unknown until it is looked up.
		fill(buffer, "entry.wav", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
		return 0;
	}
	return -ENOSYS;
}

}  // namespace

int main(int argc, char** argv)
{
	fuse_operations operations{};
	operations.getattr = GetAttributes;
	operations.open = Open;
	operations.read = Read;
	operations.readdir = ReadFolder;
	return fuse_main(argc, argv, &operations, nullptr);
}
