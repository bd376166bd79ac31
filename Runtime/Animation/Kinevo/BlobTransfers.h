#pragma once
// Blob arrays through the transfer kinds: a 32-bit count and the elements, the storage
// created in the transfer's blob allocator. Readers refuse a count that the bytes left in
// the object cannot hold before they allocate.
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace kinevo
{
template <class T>
inline constexpr bool kIsPlainBlobElement = std::is_arithmetic_v<T>;

template <class T>
void TransferOffsetPtrArray(TypeTreeGenerator& transfer, OffsetPtr<T>&, uint32_t&, const char* name)
{
    transfer.BeginTransfer(name, "vector", nullptr, 0);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
    T element{};
    transfer.Transfer(element, "data");
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
}

template <class T>
void TransferOffsetPtrArray(StreamedBinaryWriter& transfer, OffsetPtr<T>& data, uint32_t& count, const char*)
{
    uint32_t stored = data.IsNull() ? 0 : count;
    transfer.TransferBasicData(stored);
    T* elements = data.Get();
    for (uint32_t i = 0; i < stored; ++i)
        transfer.Transfer(elements[i], "data");
}

template <class T>
void TransferOffsetPtrArray(PPtrRemapper&, OffsetPtr<T>&, uint32_t&, const char*)
{
}

template <class Reader, class T>
void TransferOffsetPtrArrayStreamed(Reader& transfer, OffsetPtr<T>& data, uint32_t& count)
{
    uint32_t stored = 0;
    transfer.TransferBasicData(stored);
    CachedReader& cache = transfer.GetCachedReader();
    memory::Allocator* allocator = transfer.GetBlobAllocator();
    const size_t minimumElementSize = kIsPlainBlobElement<T> ? sizeof(T) : 1;
    if (!allocator || !cache.CheckReadable(size_t(stored) * minimumElementSize))
    {
        count = 0;
        data.Set(nullptr);
        return;
    }
    ResizeOffsetPtrArray(data, count, stored, *allocator);
    T* elements = data.Get();
    if constexpr (kIsPlainBlobElement<T>)
    {
        if (stored == 0)
            return;
        cache.Read(elements, size_t(stored) * sizeof(T));
        if (transfer.ConvertEndianess())
            SwapEndianArray(elements, size_t(stored));
    }
    else
    {
        for (uint32_t i = 0; i < stored; ++i)
            transfer.Transfer(elements[i], "data");
    }
}

template <class T>
void TransferOffsetPtrArray(StreamedBinaryReader& transfer, OffsetPtr<T>& data, uint32_t& count, const char*)
{
    TransferOffsetPtrArrayStreamed(transfer, data, count);
}

template <class T>
void TransferOffsetPtrArray(SwappingStreamedBinaryReader& transfer, OffsetPtr<T>& data, uint32_t& count,
                            const char*)
{
    TransferOffsetPtrArrayStreamed(transfer, data, count);
}

/// Through the stored tree: nothing changes when the field is absent; new zeroed storage of
/// the stored count otherwise, then the elements by their stored types.
template <class T>
void TransferOffsetPtrArray(SafeBinaryReader& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name)
{
    TypeConverterFunction converter = nullptr;
    const int opened = transfer.BeginTransfer(name, "vector", &converter, false);
    if (opened == 0)
        return;
    if (opened > 0)
    {
        int32_t stored = 0;
        if (transfer.BeginArrayTransfer("Array", "Array", stored))
        {
            memory::Allocator* allocator = transfer.GetBlobAllocator();
            const size_t minimumElementSize = kIsPlainBlobElement<T> ? sizeof(T) : 1;
            if (allocator && stored >= 0 && transfer.CountFitsObject(stored, minimumElementSize))
            {
                ResizeOffsetPtrArray(data, count, uint32_t(stored), *allocator);
                T* elements = data.Get();
                for (int32_t i = 0; i < stored; ++i)
                    transfer.Transfer(elements[i], "data");
            }
            else
            {
                count = 0;
                data.Set(nullptr);
            }
            transfer.EndArrayTransfer();
        }
    }
    transfer.EndTransfer();
}
} // namespace kinevo
