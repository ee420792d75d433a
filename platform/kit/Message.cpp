/*
 * Stores and looks up a message's named fields in a separate map for each type, so one name can
 * hold an int32 and a string at once. The one-line accessors at the end pass their map to the two
 * templates, where a second add replaces the first value. Refs have their own methods because a
 * name collects a list of them. A failed lookup returns a status and leaves the caller's output
 * untouched.
 */
#include "kit/Message.h"

namespace {

template <typename Map, typename T>
status_t Find(const Map& map, const char* name, T* out)
{
	if (name == nullptr || out == nullptr)
		return B_BAD_VALUE;
	const auto it = map.find(name);
	if (it == map.end())
		return B_NAME_NOT_FOUND;
	*out = it->second;
	return B_OK;
}

template <typename Map, typename T>
status_t Add(Map& map, const char* name, const T& value)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	map[name] = value;
	return B_OK;
}

}  // namespace

status_t BMessage::AddRef(const char* name, const entry_ref& ref)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	fRefs[name].push_back(ref);
	return B_OK;
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (name == nullptr || ref == nullptr)
		return B_BAD_VALUE;
	const auto it = fRefs.find(name);
	if (it == fRefs.end())
		return B_NAME_NOT_FOUND;
	// With two refs under a name, indexes 0 and 1 succeed and 2 gives B_BAD_INDEX. The sign is
	// tested first because the cast would turn -1 into a huge number.
	if (index < 0 || static_cast<size_t>(index) >= it->second.size())
		return B_BAD_INDEX;
	*ref = it->second[static_cast<size_t>(index)];
	return B_OK;
}

int32 BMessage::CountRefs(const char* name) const
{
	// A null name counts as not found, since a std::string key cannot be built from null.
	const auto it = name ? fRefs.find(name) : fRefs.end();
	return it == fRefs.end() ? 0 : static_cast<int32>(it->second.size());
}

status_t BMessage::AddInt32(const char* n, int32 v) { return Add(fInt32s, n, v); }
status_t BMessage::FindInt32(const char* n, int32* v) const { return Find(fInt32s, n, v); }
status_t BMessage::AddFloat(const char* n, float v) { return Add(fFloats, n, v); }
status_t BMessage::FindFloat(const char* n, float* v) const { return Find(fFloats, n, v); }
status_t BMessage::AddBool(const char* n, bool v) { return Add(fBools, n, v); }
status_t BMessage::FindBool(const char* n, bool* v) const { return Find(fBools, n, v); }
status_t BMessage::AddString(const char* n, const std::string& v) { return Add(fStrings, n, v); }
status_t BMessage::FindString(const char* n, std::string* v) const { return Find(fStrings, n, v); }
status_t BMessage::AddRect(const char* n, const BRect& v) { return Add(fRects, n, v); }
status_t BMessage::FindRect(const char* n, BRect* v) const { return Find(fRects, n, v); }
status_t BMessage::AddPointer(const char* n, const void* v) { return Add(fPointers, n, const_cast<void*>(v)); }
status_t BMessage::FindPointer(const char* n, void** v) const { return Find(fPointers, n, v); }
