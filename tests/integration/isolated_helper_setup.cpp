// The test programs do not run beside the installed helper: their default reader starts
// the one in the build tree.
#include "media/FileOpener.h"
#include "media/IsolatedReader.h"

namespace {

const bool kHelperSet = [] {
	SetDefaultHelperPath(VANTORA_PROBE_HELPER);
	SetDefaultOpenerPath(VANTORA_OPENER);
	return true;
}();

}  // namespace
