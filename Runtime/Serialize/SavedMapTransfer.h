#pragma once
// A "map" stored as its entries ("Array" of "data" pairs). The streamed readers check the
// count against the bytes left, at the fewest bytes an entry can take, before reserving.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Runtime/Serialize/TypeTreeGenerator.h"

template <class Entry>
struct SavedMap
{
    std::vector<Entry> entries;
    size_t minimumEntryBytes = 1;

    static const char* GetTypeString() { return "map"; }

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
        else if constexpr (requires(int32_t& n) {
                               transfer.GetCachedReader();
                               transfer.TransferBasicData(n);
                           })
        {
            int32_t count = 0;
            transfer.TransferBasicData(count);
            CachedReader& cache = transfer.GetCachedReader();
            if (count < 0 || !cache.CheckReadable(size_t(count) * minimumEntryBytes))
            {
                if (count < 0)
                    cache.CheckRange(cache.GetMaximumPosition() + 1, 0);
                entries.clear();
                return;
            }
            entries.resize(size_t(count));
            for (Entry& entry : entries)
                transfer.Transfer(entry, "data");
        }
        else
        {
            transfer.TransferSTLStyleArray(entries);
        }
    }
};
