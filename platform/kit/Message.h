// BMessage: a 32-bit code plus named fields. A message belongs to one thread at a time: the
// poster hands it over and never touches it again.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "kit/Entry.h"
#include "kit/Rect.h"
#include "kit/SupportDefs.h"

class BMessage {
public:
	uint32 what = 0;

	BMessage() = default;
	explicit BMessage(uint32 code) : what(code) {}

	// True for a message the display built from a drag and drop.
	bool WasDropped() const { return fDropped; }
	void SetDropped(bool dropped) { fDropped = dropped; }

	status_t AddRef(const char* name, const entry_ref& ref);
	status_t FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
	int32 CountRefs(const char* name) const;

	status_t AddInt32(const char* name, int32 value);
	status_t FindInt32(const char* name, int32* value) const;
	status_t AddFloat(const char* name, float value);
	status_t FindFloat(const char* name, float* value) const;
	status_t AddBool(const char* name, bool value);
	status_t FindBool(const char* name, bool* value) const;
	status_t AddString(const char* name, const std::string& value);
	status_t FindString(const char* name, std::string* value) const;
	status_t AddRect(const char* name, const BRect& value);
	status_t FindRect(const char* name, BRect* value) const;
	status_t AddPointer(const char* name, const void* value);
	status_t FindPointer(const char* name, void** value) const;

private:
	bool fDropped = false;
	std::map<std::string, std::vector<entry_ref>> fRefs;
	std::map<std::string, int32> fInt32s;
	std::map<std::string, float> fFloats;
	std::map<std::string, bool> fBools;
	std::map<std::string, std::string> fStrings;
	std::map<std::string, BRect> fRects;
	std::map<std::string, void*> fPointers;
};
