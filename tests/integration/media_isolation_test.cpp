// Only the dropped file is read. Lists that name other files (an HLS playlist, one named
// .avi, an ffconcat list) are watched with inotify, from their own directory so that
// relative names would resolve there too: the list itself is opened, nothing it names is.
// Lists that name URLs are pointed at a listening socket: nobody connects.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <ostream>
#include <string>

#include "media_support.h"

namespace {

using namespace media_test;
namespace fs = std::filesystem;

// The names of the files in one directory that anyone opens while it lives.
class OpenWatch {
public:
	explicit OpenWatch(const fs::path& directory)
	{
		fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (fInotify >= 0)
			fWatch = inotify_add_watch(fInotify, directory.c_str(), IN_OPEN | IN_ACCESS);
	}
	~OpenWatch()
	{
		if (fInotify >= 0)
			close(fInotify);
	}
	OpenWatch(const OpenWatch&) = delete;
	OpenWatch& operator=(const OpenWatch&) = delete;

	bool Watching() const { return fWatch >= 0; }

	std::set<std::string> Touched()
	{
		std::set<std::string> names;
		alignas(inotify_event) char buffer[64 * 1024];
		for (;;) {
			const ssize_t length = read(fInotify, buffer, sizeof(buffer));
			if (length <= 0)
				break;
			for (ssize_t at = 0; at < length;) {
				const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
				if (event->len > 0)  // events on the directory itself carry no name
					names.insert(event->name);
				at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
			}
		}
		return names;
	}

private:
	int fInotify = -1;
	int fWatch = -1;
};

struct ReferencingList {
	const char* directory;
	const char* list;
};

void PrintTo(const ReferencingList& value, std::ostream* out)
{
	*out << value.list;
}

const ReferencingList kLists[] = {
	{"hls", "playlist.m3u8"},
	{"hls-named-avi", "playlist.avi"},
	{"concat", "list.ffconcat"},
};

class ReferencingListTest : public ::testing::TestWithParam<ReferencingList> {};

TEST_P(ReferencingListTest, OpensTheListAndNothingItNames)
{
	const fs::path directory = Fixture(GetParam().directory);
	ASSERT_GT(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1)
		<< "the list should sit beside the files it names";
	OpenWatch watch(directory);
	ASSERT_TRUE(watch.Watching());

	const fs::path before = fs::current_path();
	fs::current_path(directory);
	const std::string report = ReportFile((directory / GetParam().list).string());
	fs::current_path(before);
	EXPECT_EQ(report, "Not a valid media file\n");
	// The list's own open shows the watch works.
	EXPECT_EQ(watch.Touched(), std::set<std::string>{GetParam().list});
}

std::string ListName(const ::testing::TestParamInfo<ReferencingList>& info)
{
	std::string name = info.param.directory;
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferencingListTest, ::testing::ValuesIn(kLists), ListName);

class NetworkListTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/vantora-network-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;

		fListener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		ASSERT_GE(fListener, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		ASSERT_EQ(bind(fListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
		ASSERT_EQ(listen(fListener, 4), 0);
		socklen_t size = sizeof(address);
		ASSERT_EQ(getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &size), 0);
		fUrl = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/segment.ts";
	}
	void TearDown() override
	{
		if (fListener >= 0)
			close(fListener);
		fs::remove_all(fDir);
	}

	fs::path Write(const std::string& name, const std::string& text)
	{
		const fs::path path = fDir / name;
		std::ofstream(path) << text;
		return path;
	}

	// Whether a connection is waiting; takes it.
	bool SomeoneConnected()
	{
		const int connection = accept(fListener, nullptr, nullptr);
		if (connection < 0)
			return false;
		close(connection);
		return true;
	}

	// Shows that SomeoneConnected would have seen a connection.
	void ExpectListenerWorks()
	{
		const int client = socket(AF_INET, SOCK_STREAM, 0);
		ASSERT_GE(client, 0);
		sockaddr_in address{};
		socklen_t size = sizeof(address);
		getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &size);
		ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
		EXPECT_TRUE(SomeoneConnected());
		close(client);
	}

	fs::path fDir;
	int fListener = -1;
	std::string fUrl;
};

TEST_F(NetworkListTest, HlsPlaylistNamingAUrlReachesNoNetwork)
{
	const fs::path playlist = Write("remote.m3u8",
		"#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + fUrl
			+ "\n#EXT-X-ENDLIST\n");
	EXPECT_EQ(ReportFile(playlist.string()), "Not a valid media file\n");
	EXPECT_FALSE(SomeoneConnected());
	ExpectListenerWorks();
}

TEST_F(NetworkListTest, ConcatListNamingAUrlReachesNoNetwork)
{
	const fs::path list = Write("remote.ffconcat", "ffconcat version 1.0\nfile '" + fUrl + "'\n");
	EXPECT_EQ(ReportFile(list.string()), "Not a valid media file\n");
	EXPECT_FALSE(SomeoneConnected());
	ExpectListenerWorks();
}

}  // namespace
