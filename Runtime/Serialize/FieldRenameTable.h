#pragma once
// Former names of serialized fields, so that data stored under an old name still reads
// into the renamed field. Written at start-up only, then read without locking.
#include <cstring>
#include <set>

#include "Runtime/Core/Containers/stl_allocator.h"

struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

typedef std::set<const char*, CStringLess, stl_allocator<const char*, kMemSerialization>> FieldNameSet;

/// Adds formerName to the former names of (className, currentName). The names are kept as
/// given: pass string literals.
void RegisterFieldRename(const char* className, const char* formerName, const char* currentName);
/// The former names of (typeName, currentName), or null (also before the table exists).
const FieldNameSet* FindFieldRenames(const char* typeName, const char* currentName);
