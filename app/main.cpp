// Vantora.C: drop a media file on a window and read what the media framework knows of it.
// It opens no documents given at launch; --help and --version answer without a window.
#include <cstdio>

#include "app/CommandLine.h"
#include "app/VantoraMain.h"

int main(int argc, char** argv)
{
	const CommandLine line = ReadCommandLine(argc, argv, stdout, stderr);
	if (line.exit)
		return line.status;
	return VantoraMain();
}
