#pragma once
// Start-up self-checks: the names of the entries of a record of optional functions that
// nothing filled.
#include <cstddef>
#include <vector>

struct NamedEntry
{
    const char* name;
    bool set;
};

/// The names of the unset entries, in the order given.
template <size_t N>
std::vector<const char*> NamesOfUnsetEntries(const NamedEntry (&entries)[N])
{
    std::vector<const char*> unset;
    for (const NamedEntry& entry : entries)
        if (!entry.set)
            unset.push_back(entry.name);
    return unset;
}
