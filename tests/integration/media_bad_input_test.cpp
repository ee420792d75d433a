// Files that are not media files: each gives the one line "Not a valid media file", a
// status whose text says why, and the window still takes the file's name.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "media_support.h"

namespace {

using namespace media_test;
namespace fs = std::filesystem;

constexpr const char* kNotValid = "Not a valid media file\n";

void ExpectRefused(const FileReport& report, const std::string& path, status_t status)
{
	EXPECT_EQ(report.text, kNotValid);
	EXPECT_EQ(report.title, fs::path(path).filename().string());
	EXPECT_EQ(report.status, status) << "got \"" << std::strerror(report.status) << "\", expected \""
									 << std::strerror(status) << "\"";
}

struct BadInput {
	const char* file;
	status_t status;
	// For a list that names other files: the demuxer that would read it. An FFmpeg built
	// without it cannot even recognise the list, which is then of no known format.
	const char* demuxer = nullptr;
};

status_t ExpectedStatus(const BadInput& input)
{
	if (input.demuxer != nullptr && av_find_input_format(input.demuxer) == nullptr)
		return EMEDIUMTYPE;
	return input.status;
}

void PrintTo(const BadInput& value, std::ostream* out)
{
	*out << value.file;
}

// Statuses read as their strerror() texts: "No data available", "Wrong medium type" (no
// demuxer recognises the file, or only guessed at it), "Bad message" (damaged),
// "Operation not permitted" (a list of other files, where FFmpeg has its demuxer), "No such
// file or directory".
const BadInput kBadInputs[] = {
	{"empty.wav", ENODATA},
	{"random.bin", EMEDIUMTYPE},
	{"truncated-header.wav", EMEDIUMTYPE},
	{"truncated-no-index.mp4", EBADMSG},
	{"notes.txt", EMEDIUMTYPE},
	{"metadata.txt", EMEDIUMTYPE},
	// Known as a list by its first bytes, whether or not FFmpeg has the demuxer.
	{"hls/playlist.m3u8", EPERM},
	{"hls-named-avi/playlist.avi", EPERM},
	{"concat/list.ffconcat", EPERM, "concat"},
	{"no-such-file.wav", ENOENT},
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, IsNotAValidMediaFile)
{
	const std::string path = Fixture(GetParam().file);
	ExpectRefused(MakeFileReport(path), path, ExpectedStatus(GetParam()));
}

std::string BadInputName(const ::testing::TestParamInfo<BadInput>& info)
{
	std::string name = info.param.file;
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BadInputTest, ::testing::ValuesIn(kBadInputs), BadInputName);

// Things on disk that are not regular files. None may be opened in a way that waits: a
// FIFO without a writer, in particular, must not hold the window.
class SpecialFileTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/vantora-special-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
	}
	void TearDown() override { fs::remove_all(fDir); }

	// The report, or a failure if it has not come after a generous wait (then `unblock`
	// is run so the test can end).
	FileReport ReportWithoutWaiting(const std::string& path, const std::function<void()>& unblock)
	{
		auto report = std::async(std::launch::async, [path] { return MakeFileReport(path); });
		if (report.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
			ADD_FAILURE() << path << " blocked the report";
			unblock();
		}
		return report.get();
	}

	fs::path fDir;
};

TEST_F(SpecialFileTest, DirectoryIsADirectory)
{
	const fs::path dir = fDir / "album.wav";
	fs::create_directory(dir);
	ExpectRefused(ReportWithoutWaiting(dir, [] {}), dir, EISDIR);
}

TEST_F(SpecialFileTest, FifoWithoutAWriterReturnsAtOnce)
{
	const fs::path fifo = fDir / "stream.wav";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const auto unblock = [&fifo] {
		const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
		if (writer >= 0)
			close(writer);
	};
	ExpectRefused(ReportWithoutWaiting(fifo, unblock), fifo, ENOTSUP);
}

TEST_F(SpecialFileTest, SocketIsNotAFile)
{
	const fs::path path = fDir / "socket.wav";
	const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
	ASSERT_GE(listener, 0);
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
	ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
	ASSERT_EQ(listen(listener, 1), 0);
	ExpectRefused(ReportWithoutWaiting(path, [] {}), path, ENOTSUP);
	close(listener);
}

TEST_F(SpecialFileTest, DeviceIsNotAFile)
{
	ExpectRefused(ReportWithoutWaiting("/dev/zero", [] {}), "/dev/zero", ENOTSUP);
}

// Root reads every file, so as root the report is made by a child that has become nobody.
TEST_F(SpecialFileTest, UnreadableFileIsPermissionDenied)
{
	const fs::path path = fDir / "locked.wav";
	fs::copy_file(Fixture("wav-s16-stereo-44100.wav"), path);
	ASSERT_EQ(chmod(path.c_str(), 0), 0);
	if (geteuid() != 0) {
		ExpectRefused(MakeFileReport(path), path, EACCES);
		return;
	}
	ASSERT_EQ(chmod(fDir.c_str(), 0755), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		constexpr uid_t kNobody = 65534;
		if (setgid(kNobody) != 0 || setuid(kNobody) != 0)
			_exit(2);
		const FileReport report = MakeFileReport(path);
		_exit(report.status == EACCES && report.text == kNotValid ? 0 : 1);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused with EACCES, 2: could not become nobody";
}

// A link to a media file is that file.
TEST_F(SpecialFileTest, SymbolicLinkToAMediaFileIsReported)
{
	const fs::path link = fDir / "link.wav";
	fs::create_symlink(Fixture("wav-s16-stereo-44100.wav"), link);
	const FileReport report = MakeFileReport(link);
	EXPECT_EQ(report.status, B_OK);
	EXPECT_EQ(ValueOf(report.text, "BMediaTrack length"), "44100 frames");
}

}  // namespace
