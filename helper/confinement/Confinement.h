// The parsing helper's confinement: resource limits, no new privileges, and a seccomp
// filter that allows only what reading and parsing need and kills the process on anything
// else (opens fail instead). Entered once, by the helper's only thread, before it reads a
// byte; there is no way back out.
#pragma once

#include <cstdint>
#include <string>

struct ConfinementLimits {
	uint64_t addressSpace = 0;  // bytes; 0 leaves it alone (sanitizer builds, see the source)
	uint64_t cpuSeconds = 0;
	uint64_t descriptors = 0;   // the highest descriptor number plus one
};

// The one descriptor the confined process may write to and receive from: its channel.
bool EnterConfinement(const ConfinementLimits& limits, int channel, std::string* whyNot);
