#pragma once
// The stream forms that blob records share: fixed-capacity arrays and offset pointers to one
// record. Readers create the records they find missing in the transfer's blob allocator.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/Kinevo/BlobTransfers.h"

namespace kinevo
{
template <class TransferFunction>
inline constexpr bool kIsFlatImage =
    std::is_same_v<TransferFunction, BlobSize> || std::is_same_v<TransferFunction, RelativeBlobWriter>;

template <class TransferFunction>
inline constexpr bool kIsStreamedReader = std::is_same_v<TransferFunction, StreamedBinaryReader> ||
                                          std::is_same_v<TransferFunction, SwappingStreamedBinaryReader>;

/// A "staticvector": the count, then that many elements; the writer always writes the
/// capacity, a reader keeps the first N stored elements and reads past the rest.
template <class TransferFunction, class T, size_t N>
void TransferStaticArray(TransferFunction& transfer, T (&array)[N], const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.BeginTransfer(name, "staticvector", array, 0);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        transfer.Transfer(array[0], "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kIsFlatImage<TransferFunction>)
    {
        // Inline in memory: no count.
        for (size_t i = 0; i < N; ++i)
            transfer.Transfer(array[i], "data");
    }
    else if constexpr (kIsStreamedWriter<TransferFunction>)
    {
        const uint32_t count = N;
        transfer.TransferBasicData(count);
        for (size_t i = 0; i < N; ++i)
            transfer.Transfer(array[i], "data");
    }
    else if constexpr (kIsStreamedReader<TransferFunction>)
    {
        uint32_t count = 0;
        transfer.TransferBasicData(count);
        // Every element takes at least 4 bytes: a larger count is corruption, not surplus.
        if (!transfer.GetCachedReader().CheckReadable(size_t(count) * 4))
            return;
        for (uint32_t i = 0; i < count; ++i)
        {
            if (i < N)
                transfer.Transfer(array[i], "data");
            else
            {
                T surplus{};
                transfer.Transfer(surplus, "data");
            }
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        TypeConverterFunction converter = nullptr;
        if (transfer.BeginTransfer(name, "staticvector", &converter, false) == 0)
            return;
        int32_t count = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", count))
        {
            // Cut to the capacity; the surplus is passed over by position, never read. A
            // count the object cannot hold is corruption.
            if (transfer.CountFitsObject(count, 1))
            {
                const uint32_t n = std::min(uint32_t(count), uint32_t(N));
                for (uint32_t i = 0; i < n; ++i)
                    transfer.Transfer(array[i], "data");
            }
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
}

/// The target's fields: inline in streams; below the stored "OffsetPtr" node and its "data"
/// child in the type-tree-driven reader, where an absent node leaves the target as it is.
template <class TransferFunction, class T>
void TransferOffsetPtrTarget(TransferFunction& transfer, T& target, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        TypeConverterFunction converter = nullptr;
        const int opened = transfer.BeginTransfer(name, "OffsetPtr", &converter, false);
        if (opened == 0)
            return;
        if (opened > 0)
            transfer.Transfer(target, "data");
        else if (converter)
            converter(&target, transfer);
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(target, "data");
}

/// An "OffsetPtr" with the child "data": a missing record is created (zeroed) in the
/// transfer's blob allocator before it is read or written.
template <class TransferFunction, class T>
void TransferOffsetPtrRecord(TransferFunction& transfer, OffsetPtr<T>& pointer, const char* name)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        transfer.BeginTransfer(name, "OffsetPtr", &pointer, 0);
        T record{};
        transfer.Transfer(record, "data");
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else if constexpr (std::is_same_v<TransferFunction, BlobSize>)
        transfer.AddOffset();
    else if constexpr (std::is_same_v<TransferFunction, RelativeBlobWriter>)
        transfer.TransferRelativePointerTo(pointer.Get()); // null stays 0 in a flat image
    else
    {
        if (pointer.IsNull())
        {
            memory::Allocator* allocator = transfer.GetBlobAllocator();
            if (T* record = allocator ? NewBlobRecord<T>(*allocator) : nullptr)
                pointer.Set(record);
            else
            {
                // Nowhere to keep one: a default record still goes through, so that the
                // stream stays in step.
                T standIn{};
                TransferOffsetPtrTarget(transfer, standIn, name);
                return;
            }
        }
        TransferOffsetPtrTarget(transfer, *pointer.Get(), name);
    }
}
} // namespace kinevo
