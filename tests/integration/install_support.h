// A copy of an installation in a directory of its own: a program in bin/, the opener of the
// build tree beside where it finds its helper, and as the helper whatever the test puts there
// (a stand-in, a script, the real helper, or nothing). The copy is removed when the test is
// done with it.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace install_test {

namespace fs = std::filesystem;

class CopiedInstall {
public:
	// `program`'s executable copied into bin/.
	explicit CopiedInstall(const fs::path& program)
	{
		char pattern[] = "/tmp/vantora-install-XXXXXX";
		if (mkdtemp(pattern) == nullptr) {
			ADD_FAILURE() << "mkdtemp failed";
			return;
		}
		fRoot = pattern;
		fs::create_directories(fRoot / "bin");
		fs::create_directories(fRoot / "libexec/vantora");
		fProgram = fRoot / "bin" / program.filename();
		fs::copy_file(program, fProgram);
		fs::copy_file(VANTORA_OPENER, Opener());
	}
	~CopiedInstall() { fs::remove_all(fRoot); }

	CopiedInstall(const CopiedInstall&) = delete;
	CopiedInstall& operator=(const CopiedInstall&) = delete;

	const fs::path& Root() const { return fRoot; }
	const fs::path& Program() const { return fProgram; }
	fs::path Helper() const { return fRoot / "libexec/vantora/vantora-helper"; }
	fs::path Opener() const { return fRoot / "libexec/vantora/vantora-opener"; }

	// The helper is a copy of `program` with `mode`.
	void PutHelper(const fs::path& program, fs::perms mode = fs::perms(0755)) const
	{
		fs::copy_file(program, Helper(), fs::copy_options::overwrite_existing);
		fs::permissions(Helper(), mode);
	}

	// The helper is a file holding `text`, with `mode`.
	void WriteHelper(const std::string& text, fs::perms mode = fs::perms(0755)) const
	{
		std::ofstream(Helper(), std::ios::binary | std::ios::trunc) << text;
		fs::permissions(Helper(), mode);
	}

private:
	fs::path fRoot;
	fs::path fProgram;
};

}  // namespace install_test
