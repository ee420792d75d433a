// entry_ref: names one file on disk by its path. Plain value, safe to copy across threads.
#pragma once

#include <string>

struct entry_ref {
	std::string path;  // as given: absolute for drops from a file manager

	entry_ref() = default;
	explicit entry_ref(std::string p) : path(std::move(p)) {}

	// The leaf name: what follows the last '/', or the whole path when there is none.
	std::string name() const
	{
		const auto slash = path.find_last_of('/');
		return slash == std::string::npos ? path : path.substr(slash + 1);
	}

	bool operator==(const entry_ref&) const = default;
};
