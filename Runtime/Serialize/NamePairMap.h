#pragma once
// A serialization table keyed by two names (a type or class name and a field name), compared
// by content: the keys point at registered string literals and at names read from files.
#include <cstring>
#include <map>
#include <utility>

#include "Runtime/Core/Containers/stl_allocator.h"

typedef std::pair<const char*, const char*> NamePair;

struct NamePairLess
{
    bool operator()(const NamePair& a, const NamePair& b) const
    {
        const int first = std::strcmp(a.first, b.first);
        return first != 0 ? first < 0 : std::strcmp(a.second, b.second) < 0;
    }
};

template <class Value>
using NamePairMap = std::map<NamePair, Value, NamePairLess, stl_allocator<std::pair<const NamePair, Value>, kMemSerialization>>;
