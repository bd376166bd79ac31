#pragma once
// Transfer shapes the settings managers share: string lists that align after every
// element, and sorted vectors of pairs stored as a "map".
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

/// A "map" entry whose "string" key is aligned before its value: several values may share
/// one key, kept in the order read.
template <class Value>
struct AlignedKeyPair
{
    std::string first;
    Value second;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Align();
        transfer.Transfer(second, "second");
    }
};

/// A "vector" of "string" whose elements are each followed by alignment to 4 bytes.
template <class TransferFunction>
void TransferAlignedStringList(TransferFunction& transfer, std::vector<std::string>& list, const char* name,
                               uint32_t metaFlags = 0)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.BeginTransfer(name, "vector", &list, metaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        std::string element;
        transfer.Transfer(element, "data");
        transfer.Align();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        // Element positions, padding included, come from the stored tree.
        transfer.Transfer(list, name, metaFlags);
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
    {
    }
    else if constexpr (requires { transfer.GetCachedReader(); })
    {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        // Every element holds at least its 4-byte length.
        if (count < 0 || !transfer.GetCachedReader().CheckReadable(size_t(count) * 4))
        {
            if (count < 0)
                transfer.GetCachedReader().CheckRange(transfer.GetCachedReader().GetMaximumPosition() + 1, 0);
            list.clear();
            return;
        }
        list.resize(size_t(count));
        for (std::string& element : list)
        {
            transfer.TransferString(element);
            transfer.Align();
        }
    }
    else
    {
        int32_t count = int32_t(list.size());
        transfer.TransferBasicData(count);
        for (std::string& element : list)
        {
            transfer.TransferString(element);
            transfer.Align();
        }
    }
}

/// A map kept as a vector of pairs sorted by key (Less); lookups bisect. Reading keeps the
/// stored order, so stored data must already be sorted.
template <class Key, class Value, class Less = std::less<Key>>
struct SortedPairMap
{
    typedef std::pair<Key, Value> Entry;
    std::vector<Entry> entries;

    static const char* GetTypeString() { return "map"; }

    /// Null when the key is not stored.
    const Value* Find(const Key& key) const
    {
        auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const Entry& e, const Key& k) { return Less()(e.first, k); });
        if (it == entries.end() || Less()(key, it->first))
            return nullptr;
        return &it->second;
    }
    /// Inserts in key order or replaces the stored value.
    void Insert(const Key& key, const Value& value)
    {
        auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const Entry& e, const Key& k) { return Less()(e.first, k); });
        if (it != entries.end() && !Less()(key, it->first))
            it->second = value;
        else
            entries.insert(it, Entry(key, value));
    }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
        {
            transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
            Entry element{};
            transfer.Transfer(element, "data");
            transfer.EndArrayTransfer();
        }
        else
            transfer.TransferSTLStyleArray(entries);
    }
};
