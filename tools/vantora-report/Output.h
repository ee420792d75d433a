// What the reporter prints: each file's entry, made on a worker's thread (the text report
// or its JSON object, and the line on standard error for a file that was not reported),
// and written on the main thread, with what the JSON document holds around the entries.
#pragma once

#include <string>

#include "Batch.h"
#include "Options.h"

class Output {
public:
	Output(OutputForm form, bool headers);

	// Any thread, several at once.
	Entry Make(const std::string& path) const;

	// The rest on the main thread. Each returns false when the output could not be
	// written, with errno saying why.
	bool Start();
	bool Write(const Entry& entry);
	bool Finish();

private:
	const OutputForm fForm;
	const bool fHeaders;
	bool fFirst = true;
};
