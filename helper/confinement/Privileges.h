// What the parsing helper gives up before its filter goes in: the caller's working directory,
// every capability (the bounding and ambient sets too), root's user and groups, and, where
// the system allows one, the user namespace it was started in. Called once, by the helper's
// only thread; part of EnterConfinement.
#pragma once

#include <string>

// False with `*whyNot` when a step that every system allows fails.
bool GiveUpPrivileges(std::string* whyNot);
