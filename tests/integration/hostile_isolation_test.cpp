// Only the dropped file is read, as strace sees the real reporter and its parsing helper:
// from the moment the reporter opens the dropped file on, it opens nothing but that file's
// checked inode again (through /proc/self/fd), the helper opens nothing at all (the C
// library's own look-ups are refused by its filter), nobody makes a socket, connects or
// starts a program, whatever the file names. Each fixture is checked the other way round too:
// FFmpeg's own ffprobe, with its defaults (drefs enabled for the reference movie), does open
// what the file names, so the fixture really names something to open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "hostile_support.h"

namespace {

using namespace hostile_test;

constexpr const char* kNotValid = "Not a valid media file\n";

// One system call that strace logged: who made it, its name, its first text argument and
// its result (-1 for a failure; 0 when strace did not log it).
struct TracedCall {
	long pid = 0;
	std::string name;
	std::string path;
	long result = 0;
	bool folder = false;  // an open of a folder (O_DIRECTORY)
};

// The result at the end of a line (" = 5", " = -1 EACCES (...)"), or 0.
long ResultOf(const std::string& line)
{
	const size_t equals = line.rfind(" = ");
	return equals == std::string::npos ? 0 : std::strtol(line.c_str() + equals + 3, nullptr, 10);
}

// The text of the C string literal strace prints at `at` (its opening quote), undone.
std::string Unquote(const std::string& line, size_t at)
{
	std::string text;
	for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
		if (line[i] != '\\' || i + 1 >= line.size()) {
			text += line[i];
			continue;
		}
		const char escaped = line[++i];
		if (escaped == 'x' && i + 2 < line.size()) {
			text += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
			i += 2;
		} else {
			text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
		}
	}
	return text;
}

std::vector<TracedCall> ParseTrace(const std::string& log)
{
	std::vector<TracedCall> calls;
	std::map<long, size_t> unfinished;  // per process, its call that another one interrupted
	std::istringstream lines(log);
	std::string line;
	while (std::getline(lines, line)) {
		const long pid = std::strtol(line.c_str(), nullptr, 10);
		size_t at = 0;
		while (at < line.size() && (std::isdigit(static_cast<unsigned char>(line[at])) || line[at] == ' '))
			++at;
		if (line.compare(at, 4, "<...") == 0) {
			// A resumed call was logged when it began; here is its result.
			if (const auto it = unfinished.find(pid); it != unfinished.end()) {
				calls[it->second].result = ResultOf(line);
				unfinished.erase(it);
			}
			continue;
		}
		const size_t paren = line.find('(', at);
		if (paren == std::string::npos)
			continue;
		TracedCall call{pid, line.substr(at, paren - at), {}, 0, line.find("O_DIRECTORY") != std::string::npos};
		if (call.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
			continue;  // signals, exits
		const size_t quote = line.find('"', paren);
		if (quote != std::string::npos)
			call.path = Unquote(line, quote);
		if (line.find("<unfinished ...>") != std::string::npos)
			unfinished[pid] = calls.size();
		else
			call.result = ResultOf(line);
		calls.push_back(call);
	}
	return calls;
}

bool IsOpen(const TracedCall& call)
{
	return call.name == "open" || call.name == "openat" || call.name == "openat2"
		|| call.name == "creat";
}

bool IsNetwork(const TracedCall& call)
{
	return call.name == "socket" || call.name == "connect";
}

const std::vector<std::string> kTracedCalls = {"-f", "-qq", "-s", "4096", "-e",
	"trace=open,openat,openat2,creat,socket,connect,execve"};

class Traced : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(std::system("command -v strace >/dev/null"), 0)
			<< "strace is missing: scripts/install-deps.sh installs it";
		if (std::system("strace -o /dev/null true 2>/dev/null") != 0)
			GTEST_SKIP() << "this machine does not let strace trace a process";
		char pattern[] = "/tmp/vantora-trace-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fLogDir = pattern;
	}
	void TearDown() override
	{
		if (!fLogDir.empty())
			fs::remove_all(fLogDir);
	}

	// The calls `program` makes, run in `directory` under strace.
	std::vector<TracedCall> Trace(const std::vector<std::string>& program, const fs::path& directory,
		ToolRun* run)
	{
		const fs::path log = fLogDir / "trace";
		ToolOptions options;
		options.directory = directory;
		// The leak checker cannot run under a tracer; leaks are looked for everywhere else.
		options.environment = {AsanOptionsWith("detect_leaks=0")};
		options.wrapper = {"strace", "-o", log.string()};
		options.wrapper.insert(options.wrapper.end(), kTracedCalls.begin(), kTracedCalls.end());
		options.wrapper.push_back("--");
		*run = RunProgram(program, options);
		return ParseTrace(ReadAll(log));
	}

	// The calls from the first open of `path` on.
	static std::vector<TracedCall> FromOpenOf(const std::vector<TracedCall>& calls, const std::string& path)
	{
		for (size_t i = 0; i < calls.size(); ++i) {
			if (IsOpen(calls[i]) && calls[i].path == path)
				return {calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end()};
		}
		return {};
	}

	fs::path fLogDir;
};

// The processes that started `program` (its path's last part).
std::set<long> ProcessesOf(const std::vector<TracedCall>& all, const std::string& program)
{
	std::set<long> started;
	for (const auto& call : all) {
		if (call.name == "execve" && call.path.ends_with("/" + program))
			started.insert(call.pid);
	}
	return started;
}

// From the first open of the dropped file on: the reporter's processes (each thread of the
// reporter, and the opener it starts to open files apart from it) open only the dropped
// files and, each its own, the inodes their opens gave (/proc/self/fd/N); every helper opens
// nothing, each attempt refused; nobody starts a program but the helpers and the opener.
void ExpectOnlyTheDroppedFiles(const std::vector<TracedCall>& fromOpen,
	const std::vector<TracedCall>& all, const std::set<std::string>& paths)
{
	ASSERT_FALSE(fromOpen.empty()) << "the trace shows no open of " << *paths.begin();
	const std::set<long> helpers = ProcessesOf(all, "vantora-helper");
	const std::set<long> openers = ProcessesOf(all, "vantora-opener");
	ASSERT_FALSE(helpers.contains(fromOpen.front().pid)) << "a helper opened " << fromOpen.front().path;
	std::map<long, std::set<std::string>> located;  // each process's checked inodes, by their /proc path
	for (const auto& call : fromOpen) {
		if (IsOpen(call) && helpers.contains(call.pid)) {
			EXPECT_EQ(call.result, -1) << "the helper opened " << call.path;
		} else if (IsOpen(call) && paths.contains(call.path)) {
			located[call.pid].insert("/proc/self/fd/" + std::to_string(call.result));
		} else if (IsOpen(call)) {
			EXPECT_TRUE(located[call.pid].contains(call.path)) << "opened after the dropped file: " << call.path;
		}
		if (call.name == "execve") {
			EXPECT_TRUE(helpers.contains(call.pid) || openers.contains(call.pid)) << "started " << call.path;
		}
	}
	for (const auto& call : all) {
		EXPECT_FALSE(IsNetwork(call)) << call.name << " while reporting";
	}
}

void ExpectOnlyTheDroppedFile(const std::vector<TracedCall>& fromOpen, const std::vector<TracedCall>& all,
	const std::string& path)
{
	ExpectOnlyTheDroppedFiles(fromOpen, all, {path});
}

TEST_F(Traced, PlainFileIsOpenedAndReported)
{
	const std::string path = Hostile("plain/plain.wav").string();
	ToolRun run;
	const auto calls = Trace({VANTORA_REPORT_TOOL, path}, Hostile("plain"), &run);
	EXPECT_EQ(run.exitCode, 0) << run.err;
	EXPECT_EQ(run.out.rfind("BMediaFile info :\n", 0), 0u) << run.out;
	ExpectOnlyTheDroppedFile(FromOpenOf(calls, path), calls, path);
}

// A tracker module, which libopenmpt reads inside the helper: reported under the same
// filter, and nothing but the module is opened.
TEST_F(Traced, TrackerModuleIsReportedUnderTheFilter)
{
	const std::string path = fs::path(VANTORA_FIXTURE_DIR) / "mod-protracker-1s.mod";
	ToolRun run;
	const auto calls = Trace({VANTORA_REPORT_TOOL, path}, VANTORA_FIXTURE_DIR, &run);
	EXPECT_EQ(run.exitCode, 0) << run.err;
	EXPECT_NE(run.out.find("\nmedia_file_format short name : libopenmpt\n"), std::string::npos) << run.out;
	ExpectOnlyTheDroppedFile(FromOpenOf(calls, path), calls, path);
}

// Every media fixture in one run: the kept helper is started, and confined, before the first
// open; from then on it opens nothing, whatever it parses.
TEST_F(Traced, HelperOpensNothingOnAnyFixture)
{
	std::vector<std::string> program = {VANTORA_REPORT_TOOL};
	std::set<std::string> paths;
	for (const auto& entry : fs::directory_iterator(VANTORA_FIXTURE_DIR)) {
		if (entry.is_regular_file()) {
			program.push_back(entry.path().string());
			paths.insert(entry.path().string());
		}
	}
	ASSERT_GT(paths.size(), 20u);
	ToolRun run;
	const auto calls = Trace(program, VANTORA_FIXTURE_DIR, &run);
	ASSERT_FALSE(run.timedOut);
	EXPECT_NE(run.out.find("BMediaFile info :\n"), std::string::npos);
	size_t first = calls.size();
	for (size_t i = 0; i < calls.size(); ++i) {
		if (IsOpen(calls[i]) && paths.contains(calls[i].path)) {
			first = i;
			break;
		}
	}
	ExpectOnlyTheDroppedFiles({calls.begin() + static_cast<std::ptrdiff_t>(std::min(first, calls.size())), calls.end()},
		calls, paths);
	// The helper ran, started by the reporter.
	EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
		[&](const TracedCall& call) { return call.name == "execve" && call.path.ends_with("vantora-helper"); }));
}

// A walk opens the folders it walks (each by its name in the folder above, never through a
// link) and the files it reports, nothing else: not the link, the pipe or the socket beside
// them, and the helpers nothing at all.
TEST_F(Traced, WalkOpensOnlyItsFoldersAndTheFilesItReports)
{
	const fs::path root = fLogDir / "library";
	const std::vector<std::string> folders = {"library", "albums", "one", "two"};
	std::set<std::string> files;
	for (const char* name : {"albums/one/a.wav", "albums/one/b.mp3", "albums/two/c.flac", "d.mkv"}) {
		const fs::path path = root / name;
		fs::create_directories(path.parent_path());
		const std::string fixture = fs::path(name).extension() == ".wav" ? "wav-s16-stereo-44100.wav"
			: fs::path(name).extension() == ".mp3"                      ? "mp3-stereo-44100.mp3"
			: fs::path(name).extension() == ".flac"                     ? "flac-s16-stereo-44100.flac"
																		: "mkv-h264-flac-48000-vorbis-44100-srt.mkv";
		fs::copy_file(fs::path(VANTORA_FIXTURE_DIR) / fixture, path);
		files.insert(path.string());
	}
	fs::create_symlink(VANTORA_FIXTURE_DIR, root / "albums/elsewhere");
	fs::create_symlink(fs::path(VANTORA_FIXTURE_DIR) / "notes.txt", root / "notes.txt");
	ASSERT_EQ(mkfifo((root / "albums/pipe").c_str(), 0644), 0);

	ToolRun run;
	const auto calls = Trace({VANTORA_REPORT_TOOL, "-j", "2", root.string()}, fLogDir, &run);
	ASSERT_FALSE(run.timedOut);
	EXPECT_EQ(run.exitCode, 0) << run.err;
	const auto fromWalk = FromOpenOf(calls, root.string());
	ASSERT_FALSE(fromWalk.empty()) << "the trace shows no open of " << root;
	const std::set<long> helpers = ProcessesOf(calls, "vantora-helper");
	EXPECT_EQ(helpers.size(), 2u) << "each worker's helper, started before the walk";
	std::set<std::string> located;
	std::set<std::string> reported;
	for (const auto& call : fromWalk) {
		if (!IsOpen(call))
			continue;
		if (helpers.contains(call.pid)) {
			EXPECT_EQ(call.result, -1) << "a helper opened " << call.path;
		} else if (call.folder) {
			const std::string leaf = call.path == root.string() ? "library" : call.path;
			EXPECT_NE(std::find(folders.begin(), folders.end(), leaf), folders.end())
				<< "the walk opened " << call.path;
		} else if (files.contains(call.path)) {
			reported.insert(call.path);
			located.insert("/proc/self/fd/" + std::to_string(call.result));
		} else {
			EXPECT_TRUE(located.contains(call.path)) << "the walk opened " << call.path;
		}
	}
	EXPECT_EQ(reported, files);
	for (const auto& call : calls)
		EXPECT_FALSE(IsNetwork(call)) << call.name << " while reporting";
}

struct NamingFile {
	const char* file;        // in the hostile set, beside what it names
	bool reported;           // a media file in its own right, or refused
	const char* named;       // a file beside it that ffprobe opens
	std::vector<std::string> ffprobeOptions;
};

void PrintTo(const NamingFile& value, std::ostream* out)
{
	*out << value.file;
}

const NamingFile kNamingFiles[] = {
	{"hls/playlist.m3u8", false, "segment0.ts", {}},
	{"hls-named-avi/playlist.avi", false, "segment0.ts", {}},
	{"concat/list.ffconcat", false, "named.wav", {}},
	// A playlist behind an ID3 tag: FFmpeg probes past the tag.
	{"id3-playlist/playlist.mp3", false, "segment0.ts", {}},
	// A QuickTime reference movie: its track's samples are in target.mov.
	{"reference/reference.mov", true, "target.mov", {"-enable_drefs", "1", "-use_absolute_path", "1"}},
	// A Matroska file that carries a playlist as an attachment: nothing opens what it names.
	{"mkv-attachment/with-playlist.mkv", true, nullptr, {}},
};

class NamingFileTest : public Traced, public ::testing::WithParamInterface<NamingFile> {};

TEST_P(NamingFileTest, ReportOpensOnlyTheDroppedFile)
{
	const fs::path path = Hostile(GetParam().file);
	ToolRun run;
	// From the file's own directory, so that a relative name would be found.
	const auto calls = Trace({VANTORA_REPORT_TOOL, path.string()}, path.parent_path(), &run);
	ASSERT_FALSE(run.timedOut);
	if (GetParam().reported) {
		EXPECT_EQ(run.exitCode, 0) << run.err;
		EXPECT_EQ(run.out.rfind("BMediaFile info :\n", 0), 0u) << run.out;
	} else {
		EXPECT_EQ(run.exitCode, 1);
		EXPECT_EQ(run.out, kNotValid);
	}
	ExpectOnlyTheDroppedFile(FromOpenOf(calls, path.string()), calls, path.string());
}

// ffprobe opens what the file names; where it names nothing FFmpeg follows, ffprobe opens
// nothing beside it either.
TEST_P(NamingFileTest, FFmpegsOwnToolOpensWhatItNames)
{
	const fs::path path = Hostile(GetParam().file);
	std::vector<std::string> command = {"ffprobe", "-loglevel", "quiet"};
	command.insert(command.end(), GetParam().ffprobeOptions.begin(), GetParam().ffprobeOptions.end());
	command.push_back(path.string());
	ToolRun run;
	const auto calls = Trace(command, path.parent_path(), &run);
	std::vector<std::string> besides;
	for (const auto& call : FromOpenOf(calls, path.string())) {
		const fs::path opened = fs::absolute(path.parent_path() / call.path).lexically_normal();
		if (IsOpen(call) && opened.parent_path() == path.parent_path() && opened != path)
			besides.push_back(opened.filename().string());
	}
	if (GetParam().named == nullptr) {
		EXPECT_TRUE(besides.empty()) << "ffprobe opened " << besides.front();
	} else {
		EXPECT_NE(std::find(besides.begin(), besides.end(), GetParam().named), besides.end())
			<< "ffprobe did not open " << GetParam().named << ": the fixture names nothing";
	}
}

std::string NamingFileName(const ::testing::TestParamInfo<NamingFile>& info)
{
	std::string name = info.param.file;
	for (char& c : name) {
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	}
	return name;
}

INSTANTIATE_TEST_SUITE_P(HostileSet, NamingFileTest, ::testing::ValuesIn(kNamingFiles), NamingFileName);

}  // namespace
