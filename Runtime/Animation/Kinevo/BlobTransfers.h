#pragma once
// Blob arrays through the transfer kinds: a 32-bit count and the elements, the storage
// created in the transfer's blob allocator. Readers refuse a count that the bytes left in
// the object cannot hold before they allocate.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Serialize/BlobSize.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/RelativeBlobWriter.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/SerializeTypeName.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

namespace kinevo
{
template <class TransferFunction>
inline constexpr bool kIsStreamedWriter = std::is_base_of_v<StreamedBinaryWriterBase<TransferFunction, false>,
                                                            TransferFunction> ||
                                          std::is_base_of_v<StreamedBinaryWriterBase<TransferFunction, true>,
                                                            TransferFunction>;

/// Bytes one element takes in a stream: scalars their size, records what they declare; a
/// record that declares nothing counts as 1 so that no stored count is refused wrongly.
template <class T, class = void>
struct BlobStreamedSize
{
    static constexpr size_t value = std::is_arithmetic_v<T> ? sizeof(T) : 1;
};
template <class T>
struct BlobStreamedSize<T, std::void_t<decltype(T::kStreamedSize)>>
{
    static constexpr size_t value = T::kStreamedSize;
};

/// Elements whose memory is their stream: 4-byte scalars, and records of 4-byte values
/// without padding. These are read as one block and swapped word by word.
template <class T>
inline constexpr bool kIsPlainBlobElement =
    std::is_arithmetic_v<T> ? sizeof(T) == 4 : BlobStreamedSize<T>::value == sizeof(T);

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

/// Both byte orders of the streamed writer.
template <class D, bool kSwap, class T>
void TransferOffsetPtrArray(StreamedBinaryWriterBase<D, kSwap>& transfer, OffsetPtr<T>& data, uint32_t& count,
                            const char*)
{
    uint32_t stored = data.IsNull() ? 0 : count;
    transfer.TransferBasicData(stored);
    T* elements = data.Get();
    for (uint32_t i = 0; i < stored; ++i)
        static_cast<D&>(transfer).Transfer(elements[i], "data");
}

template <class T>
void TransferOffsetPtrArray(PPtrRemapper&, OffsetPtr<T>&, uint32_t&, const char*)
{
}

/// In a flat image the count and the offset sit as in memory; the elements follow later.
template <class T>
void TransferOffsetPtrArray(BlobSize& transfer, OffsetPtr<T>&, uint32_t& count, const char*)
{
    transfer.Transfer(count, "size");
    transfer.AddOffset();
}

template <class T>
void TransferOffsetPtrArray(RelativeBlobWriter& transfer, OffsetPtr<T>& data, uint32_t& count, const char*)
{
    transfer.Transfer(count, "size");
    transfer.TransferRelativeArray(data.Get(), count);
}

/// The offset and elements of an array whose count an earlier array of the record holds.
template <class T>
void TransferOffsetPtrArrayData(BlobSize& transfer, OffsetPtr<T>&, uint32_t)
{
    transfer.AddOffset();
}

template <class T>
void TransferOffsetPtrArrayData(RelativeBlobWriter& transfer, OffsetPtr<T>& data, uint32_t count)
{
    transfer.TransferRelativeArray(data.Get(), count);
}

template <class Reader, class T>
void TransferOffsetPtrArrayStreamed(Reader& transfer, OffsetPtr<T>& data, uint32_t& count)
{
    uint32_t stored = 0;
    transfer.TransferBasicData(stored);
    CachedReader& cache = transfer.GetCachedReader();
    memory::Allocator* allocator = transfer.GetBlobAllocator();
    // The cursor reports a count the bytes left cannot hold, and fails.
    if (!allocator || !cache.CheckReadable(size_t(stored) * BlobStreamedSize<T>::value))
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
        if (!elements)
            return;
        cache.Read(elements, size_t(stored) * sizeof(T));
        if (transfer.ConvertEndianess())
            SwapEndianArray(reinterpret_cast<uint32_t*>(elements), size_t(stored) * sizeof(T) / 4);
    }
    else
    {
        for (uint32_t i = 0; i < count; ++i)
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

/// A blob array through the stored tree: nothing changes when the field is absent; new
/// zeroed storage of the stored count otherwise, then each element through readElement.
template <class T, class ReadElement>
void TransferOffsetPtrArraySafe(SafeBinaryReader& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name,
                                size_t minimumElementSize, ReadElement readElement)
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
            if (allocator && stored >= 0 && transfer.CountFitsObject(stored, minimumElementSize))
            {
                ResizeOffsetPtrArray(data, count, uint32_t(stored), *allocator);
                T* elements = data.Get();
                for (uint32_t i = 0; i < count; ++i)
                    readElement(elements[i]);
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

template <class T>
void TransferOffsetPtrArray(SafeBinaryReader& transfer, OffsetPtr<T>& data, uint32_t& count, const char* name)
{
    // A stored record may lack fields, but every Kinevo value takes 4 bytes.
    TransferOffsetPtrArraySafe(transfer, data, count, name, std::is_arithmetic_v<T> ? sizeof(T) : 4,
                               [&](T& element) { transfer.Transfer(element, "data"); });
}
} // namespace kinevo
