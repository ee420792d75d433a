// A dropped name switched between a WAV file and a FIFO while it is opened: the FIFO is
// never opened, however the switches fall (inotify sees every open of it), and each open
// gives either the WAV file or a refusal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "report/FileReport.h"
#include "media/FileOpening.h"
#include "media/ReaderStatus.h"
#include "media_support.h"

namespace {

namespace fs = std::filesystem;

class SwappedName : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/vantora-race-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
		fs::copy_file(media_test::Fixture("wav-s16-stereo-44100.wav"), fDir / "song.wav");
		ASSERT_EQ(mkfifo((fDir / "pipe").c_str(), 0600), 0);
		fs::create_symlink("song.wav", fDir / "dropped.wav");
		fInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		ASSERT_GE(fInotify, 0);
		ASSERT_GE(inotify_add_watch(fInotify, fDir.c_str(), IN_OPEN), 0);
	}
	void TearDown() override
	{
		if (fInotify >= 0)
			close(fInotify);
		fs::remove_all(fDir);
	}

	// Opens of the FIFO since the last call.
	int PipeOpens()
	{
		int opens = 0;
		alignas(inotify_event) char buffer[64 * 1024];
		for (;;) {
			const ssize_t length = read(fInotify, buffer, sizeof(buffer));
			if (length <= 0)
				return opens;
			for (ssize_t at = 0; at < length;) {
				const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
				if (event->len > 0 && std::string(event->name) == "pipe")
					++opens;
				at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
			}
		}
	}

	// Points dropped.wav at the WAV file and at the FIFO in turn, atomically, until stopped.
	std::thread Flipper(std::atomic<bool>& stop)
	{
		return std::thread([this, &stop] {
			const fs::path link = fDir / "dropped.wav", next = fDir / "next";
			for (bool toPipe = true; !stop; toPipe = !toPipe) {
				fs::remove(next);
				fs::create_symlink(toPipe ? "pipe" : "song.wav", next);
				std::rename(next.c_str(), link.c_str());
			}
		});
	}

	fs::path fDir;
	int fInotify = -1;
};

TEST_F(SwappedName, NeverOpensTheFifo)
{
	std::atomic<bool> stop{false};
	std::thread flipper = Flipper(stop);
	int regular = 0, refused = 0, tries = 0;
	const std::string dropped = (fDir / "dropped.wav").string();
	while (tries < 20000 && (tries < 1500 || regular == 0 || refused == 0)) {
		++tries;
		const OpenedFile file = OpenMediaFile(dropped);
		if (file.status == B_OK)
			++regular;
		else if (file.status == kStatusNotRegularFile)
			++refused;
		else
			EXPECT_EQ(file.status, ENOENT) << "between the flipper's two steps at most";
	}
	// Whole reports through the helper, in the same race.
	for (int i = 0; i < 20; ++i) {
		const FileReport report = MakeFileReport(dropped);
		EXPECT_TRUE(report.status == B_OK || report.status == kStatusNotRegularFile
			|| report.status == ENOENT) << report.status;
	}
	stop = true;
	flipper.join();
	EXPECT_GT(regular, 0) << "the race was never lost to the WAV file";
	EXPECT_GT(refused, 0) << "the race was never lost to the FIFO";
	EXPECT_EQ(PipeOpens(), 0);

	// The watch does see an open of the FIFO.
	const int reader = open((fDir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	ASSERT_GE(reader, 0);
	close(reader);
	EXPECT_EQ(PipeOpens(), 1);
}

}  // namespace
