// The report as data: one JSON object per file, made from the media kit's objects by the
// queries the text report makes, under the text report's own words (snake_case), and the
// document that holds them. Each value the text prints stands where its line stands; a
// failed query holds {"error": TEXT} in place of its value. The schema is
// packaging/schema/vantora-report.schema.json. Any thread.
#pragma once

#include <string>

#include "kit/SupportDefs.h"

// How the entries are laid out: indented inside the document, or one line each.
enum class JsonLayout { Document, Lines };

struct JsonEntry {
	std::string text;     // the entry, laid out; no line break at its end
	status_t status;      // the file's InitCheck
	std::string failure;  // why it was not reported, where the status cannot say
};

JsonEntry MakeJsonEntry(const std::string& path, JsonLayout layout);

// The document's text before its first entry, between two entries, and after the last.
std::string JsonDocumentStart();
constexpr const char kJsonSeparator[] = ",\n";
std::string JsonDocumentEnd(bool empty);

// JSON text written as \uXXXX wherever it holds a control character (C0, DEL and C1,
// whatever escape the writer chose for it), a line or paragraph separator or an invisible
// bidirectional control: so that no character of the output can command a terminal or
// turn text around. `json` is a serialised document; text outside its strings is ASCII.
std::string EscapeInvisibles(const std::string& json);
