// Vantora.C: drop a media file on a window and read what the media framework knows of it.
// It takes no arguments: documents and options given at launch are ignored.
#include "VantoraMain.h"

int main()
{
	return VantoraMain();
}
