#pragma once
// "m_TOS", the table from the 32-bit IDs of a Kinevo blob back to the names they hash: a
// "map" of (ID, string) pairs, each pair ending on a 4-byte boundary. Readers empty the
// table first; of two stored pairs with one ID the first stays.
#include <cstdint>
#include <map>
#include <type_traits>
#include <utility>

#include "Runtime/Animation/Kinevo/BlobRecordTransfers.h"
#include "Runtime/Animation/Kinevo/BlobTransfers.h"
#include "Runtime/Core/Containers/EngineString.h"

typedef std::map<uint32_t, EngineString> NameTable;

template <class TransferFunction>
void TransferNameTable(NameTable& table, const char* name, TransferFunction& transfer)
{
    typedef std::pair<uint32_t, EngineString> Entry;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.BeginTransfer(name, "map", &table, 0);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        Entry element;
        transfer.Transfer(element, "data");
        // Each entry ends on a 4-byte boundary in the stream.
        transfer.Align();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else if constexpr (kinevo::kIsStreamedWriter<TransferFunction>)
    {
        int32_t count = int32_t(table.size());
        transfer.TransferBasicData(count);
        for (auto& entry : table)
        {
            uint32_t key = entry.first;
            transfer.Transfer(key, "first");
            transfer.Transfer(entry.second, "second");
            transfer.Align();
        }
    }
    else if constexpr (kinevo::kIsStreamedReader<TransferFunction>)
    {
        int32_t count = 0;
        transfer.TransferBasicData(count);
        table.clear();
        // A key and a string length at the least per entry.
        if (count < 0 || !transfer.GetCachedReader().CheckReadable(size_t(count) * 8))
            return;
        for (int32_t i = 0; i < count && !transfer.GetCachedReader().HasFailed(); ++i)
        {
            Entry element;
            transfer.Transfer(element.first, "first");
            transfer.Transfer(element.second, "second");
            transfer.Align();
            table.insert(std::move(element));
        }
    }
    else
    {
        TypeConverterFunction converter = nullptr;
        const int opened = transfer.BeginTransfer(name, "map", &converter, false);
        if (opened == 0)
            return;
        if (opened > 0)
        {
            int32_t count = 0;
            if (transfer.BeginArrayTransfer("Array", "Array", count))
            {
                table.clear();
                // One element for all: a field an element lacks keeps the one before's value.
                Entry element;
                if (count > 0 && transfer.CountFitsObject(count, 4))
                    for (int32_t i = 0; i < count; ++i)
                    {
                        transfer.Transfer(element, "data");
                        table.insert(element);
                    }
                transfer.EndArrayTransfer();
            }
        }
        else if (converter)
            converter(&table, transfer);
        transfer.EndTransfer();
    }
}
