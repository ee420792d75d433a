// Helpers for the report tests: a view with an empty text, access to its prefix, and the
// report split into lines.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "VantoraView.h"

class VantoraViewProbe {
public:
	static char* Prefix(VantoraView& view) { return view.fPrefix; }
	static constexpr size_t kPrefixSize = sizeof(VantoraView::fPrefix);

	static void SetPrefix(VantoraView& view, const char* prefix)
	{
		std::memset(view.fPrefix, 0, sizeof(view.fPrefix));
		std::strcpy(view.fPrefix, prefix);
	}
};

// A view whose text is empty and whose insertion point is at its start, as the drop
// handler leaves it before a report.
struct EmptyView {
	VantoraView view{BRect(0, 0, 299, 299)};

	explicit EmptyView(const char* prefix = "")
	{
		view.Delete(0, view.TextLength());
		view.Select(0, 0);
		VantoraViewProbe::SetPrefix(view, prefix);
	}
	std::string Text() const { return view.Text(); }
};

// The lines of `text` without their "\n"; a text that does not end in "\n" keeps its tail.
inline std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::string line;
	std::istringstream in(text);
	while (std::getline(in, line))
		lines.push_back(line);
	return lines;
}

// The texts joined as lines, each ending in "\n".
inline std::string Joined(const std::vector<std::string>& lines)
{
	std::string text;
	for (const auto& line : lines)
		text += line + "\n";
	return text;
}
