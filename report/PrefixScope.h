// The prefix discipline: every report section keeps a full copy of the prefix while it runs
// and puts it back on every way out, so the caller finds the prefix byte for byte as it was.
#pragma once

#include <cstring>

#include "report/VantoraView.h"

class VantoraView::PrefixScope {
public:
	explicit PrefixScope(VantoraView& view) : fView(view)
	{
		std::memcpy(fSaved, fView.fPrefix, sizeof(fSaved));
	}
	PrefixScope(VantoraView& view, const char* word) : PrefixScope(view) { Append(word); }
	~PrefixScope() { Restore(); }

	PrefixScope(const PrefixScope&) = delete;
	PrefixScope& operator=(const PrefixScope&) = delete;

	// The words are fixed and nest at most 110 characters deep, far inside the array.
	void Append(const char* word) { std::strcat(fView.fPrefix, word); }
	void Restore() { std::memcpy(fView.fPrefix, fSaved, sizeof(fSaved)); }

private:
	VantoraView& fView;
	char fSaved[sizeof(VantoraView::fPrefix)];
};
