// The one lookup every FFmpeg-to-record mapping uses: a constexpr array of {from, to} rows,
// searched in order, and the same search of a plain list. Keys that are texts compare by
// content.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>

template <typename From, typename To>
struct MappingRow {
	From from;
	To to;
};

template <typename Key>
constexpr bool KeyEquals(const Key& a, const Key& b)
{
	return a == b;
}

inline bool KeyEquals(const char* const& a, const char* const& b)
{
	return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

template <typename From, typename To, size_t N>
constexpr std::optional<To> FindMapping(const MappingRow<From, To> (&table)[N], const From& key)
{
	for (const auto& row : table) {
		if (KeyEquals(row.from, key))
			return row.to;
	}
	return std::nullopt;
}

template <typename Key, size_t N>
constexpr bool IsListed(const Key (&list)[N], const Key& key)
{
	for (const auto& entry : list) {
		if (KeyEquals(entry, key))
			return true;
	}
	return false;
}
