// What vantora-report reports when it is given folders and lists: every regular file below a
// folder, in byte order of the paths, each as if named; links left out unless -L follows
// them, loops walked once; what is neither file nor folder left out of a walk and reported as
// before when named; an unreadable folder said once, the walk going on; names read from a
// list, by lines or NUL-separated, from a file or standard input.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostile_support.h"

namespace {

using namespace hostile_test;

const fs::path kWav = fs::path(VANTORA_FIXTURE_DIR) / "wav-u8-mono-11025.wav";

class ReportInputs : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/vantora-inputs-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDir = pattern;
		// Readable by anyone: the unreadable-folder case runs the tool as another user.
		fs::permissions(fDir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
			| fs::perms::others_read | fs::perms::others_exec);
	}
	void TearDown() override
	{
		std::error_code ignored;
		for (const auto& entry : fs::recursive_directory_iterator(fDir, ignored))
			fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
		fs::remove_all(fDir);
	}

	fs::path Media(const std::string& name)
	{
		const fs::path path = fDir / name;
		fs::create_directories(path.parent_path());
		fs::copy_file(kWav, path, fs::copy_options::overwrite_existing);
		return path;
	}
	fs::path Text(const std::string& name, const std::string& content = "not media\n")
	{
		const fs::path path = fDir / name;
		fs::create_directories(path.parent_path());
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

	ToolRun Run(const std::vector<std::string>& args, const fs::path& input = {})
	{
		ToolOptions options;
		options.directory = fDir;
		options.input = input;
		return RunReportTool(args, options);
	}

	fs::path fDir;
};

// The "==> FILE <==" lines of a text run, in order.
std::vector<std::string> Headers(const std::string& out)
{
	std::vector<std::string> headers;
	for (size_t at = out.find("==> "); at != std::string::npos; at = out.find("\n==> ", at + 1)) {
		const size_t start = out[at] == '\n' ? at + 5 : at + 4;
		headers.push_back(out.substr(start, out.find(" <==\n", start) - start));
	}
	return headers;
}

TEST_F(ReportInputs, FolderIsEveryRegularFileBelowItInByteOrderAsIfNamed)
{
	// '-' < '.' < '/' < 'B' < 'a': the order of the whole paths, not of each folder's names.
	Media("lib/a/x.wav");
	Media("lib/a/b/y.wav");
	Text("lib/a.txt");
	Media("lib/a-c.wav");
	Media("lib/B.wav");
	fs::create_directories(fDir / "lib/empty");
	fs::create_symlink("a/x.wav", fDir / "lib/link.wav");
	fs::create_directory_symlink("a", fDir / "lib/linked");
	ASSERT_EQ(mkfifo((fDir / "lib/pipe").c_str(), 0644), 0);
	const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	const std::string socketPath = (fDir / "lib/socket").string();
	ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
	socketPath.copy(address.sun_path, socketPath.size());
	ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

	const std::vector<std::string> expected = {"lib/B.wav", "lib/a-c.wav", "lib/a.txt", "lib/a/b/y.wav", "lib/a/x.wav"};
	for (const std::string folder : {"lib", "lib/"}) {
		const ToolRun walked = Run({folder});
		EXPECT_EQ(Headers(walked.out), expected) << folder;
		std::vector<std::string> named = expected;
		const ToolRun direct = Run(named);
		EXPECT_EQ(walked.out, direct.out) << "a walked file is reported as if named";
		EXPECT_EQ(walked.err, direct.err);
		EXPECT_EQ(walked.exitCode, 1) << "a.txt is not a media file";
	}
	close(sock);

	// Named directly, what is neither file nor folder is reported as before, and at once.
	const ToolRun pipe = Run({"lib/pipe"});
	EXPECT_EQ(pipe.out, "Not a valid media file\n");
	EXPECT_EQ(pipe.err, "vantora-report: lib/pipe: not a valid media file (Operation not supported)\n");
	EXPECT_EQ(pipe.exitCode, 1);
}

TEST_F(ReportInputs, FollowedLinksAreReportedAndALoopIsWalkedOnce)
{
	Media("lib/a/x.wav");
	fs::create_symlink("a/x.wav", fDir / "lib/link.wav");
	fs::create_directory_symlink("a", fDir / "lib/linked");
	fs::create_directory_symlink("..", fDir / "lib/a/up");
	fs::create_symlink("gone.wav", fDir / "lib/dangling.wav");

	const ToolRun plain = Run({"lib"});
	EXPECT_EQ(Headers(plain.out), std::vector<std::string>{"lib/a/x.wav"}) << "links are left out";
	EXPECT_EQ(plain.err, "");
	EXPECT_EQ(plain.exitCode, 0);

	const ToolRun followed = Run({"-L", "lib"});
	EXPECT_EQ(Headers(followed.out), (std::vector<std::string>{"lib/a/x.wav", "lib/link.wav", "lib/linked/x.wav"}));
	// lib/a/up leads back to lib: said once on each way in, never walked around again.
	EXPECT_EQ(followed.err,
		"vantora-report: lib/a/up: leads back to a folder being walked; not walked again\n"
		"vantora-report: lib/linked/up: leads back to a folder being walked; not walked again\n");
	EXPECT_EQ(followed.exitCode, 0) << "no file went unreported";
}

TEST_F(ReportInputs, UnreadableFolderIsSaidOnceAndTheWalkGoesOn)
{
	Media("lib/a.wav");
	Media("lib/locked/hidden.wav");
	Media("lib/z.wav");
	fs::permissions(fDir / "lib/locked", fs::perms::none);
	ToolOptions options;
	options.directory = fDir;
	std::vector<std::string> program = {VANTORA_REPORT_TOOL, "lib"};
	if (geteuid() == 0) {
		// The superuser reads every folder: the tool runs as nobody instead.
		if (std::system("command -v setpriv >/dev/null") != 0)
			GTEST_SKIP() << "setpriv (util-linux) is missing";
		program.insert(program.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
		for (const fs::path& path : {fDir / "lib", fDir / "lib/a.wav", fDir / "lib/z.wav"})
			fs::permissions(path, fs::perms::others_read, fs::perm_options::add);
	}
	const ToolRun run = RunProgram(program, options);
	EXPECT_EQ(Headers(run.out), (std::vector<std::string>{"lib/a.wav", "lib/z.wav"})) << run.err;
	EXPECT_EQ(run.err, "vantora-report: lib/locked: cannot read the folder (Permission denied)\n");
	EXPECT_EQ(run.exitCode, 1);
}

TEST_F(ReportInputs, ListsGiveNamesByLineOrByNul)
{
	Media("one.wav");
	Media("two\nlines.wav");
	Media("folder/three.wav");
	Text("notes.txt");
	const fs::path lines = Text("names.txt", "one.wav\n\nfolder\nnotes.txt\n");
	const fs::path nuls = Text("names.bin", std::string("one.wav") + '\0' + "two\nlines.wav" + '\0' + "folder" + '\0');

	const struct {
		const char* what;
		std::vector<std::string> args;
		fs::path input;
		std::vector<std::string> reported;
		int exitCode;
	} kCases[] = {
		{"lines", {"--files-from", lines.string()}, {}, {"one.wav", "folder/three.wav", "notes.txt"}, 1},
		{"in its place", {"notes.txt", "--files-from=" + lines.string(), "one.wav"}, {},
			{"notes.txt", "one.wav", "folder/three.wav", "notes.txt", "one.wav"}, 1},
		{"NUL-separated", {"-0", "--files-from", nuls.string()}, {},
			{"one.wav", "two\\nlines.wav", "folder/three.wav"}, 0},
		{"standard input", {"--null", "--files-from", "-"}, nuls, {"one.wav", "two\\nlines.wav", "folder/three.wav"}, 0},
		{"an empty list", {"--files-from", "/dev/null"}, {}, {}, 0},
	};
	for (const auto& c : kCases) {
		const ToolRun run = Run(c.args, c.input);
		EXPECT_EQ(Headers(run.out), c.reported) << c.what;
		EXPECT_EQ(run.exitCode, c.exitCode) << c.what << ": " << run.err;
	}

	// A name with a line break, as NUL-separated JSON lines keep it.
	const ToolRun json = Run({"--json-lines", "-0", "--files-from", nuls.string()});
	EXPECT_NE(json.out.find("\"path\":\"two\\u000alines.wav\""), std::string::npos) << json.out;

	// A list that is not there is said, and the rest reported.
	const ToolRun missing = Run({"--files-from", "gone.txt", "one.wav"});
	EXPECT_EQ(Headers(missing.out), std::vector<std::string>{"one.wav"});
	EXPECT_EQ(missing.err, "vantora-report: gone.txt: cannot read the list (No such file or directory)\n");
	EXPECT_EQ(missing.exitCode, 1);
}

}  // namespace
