#pragma once
// The size pass of the blob writer: walks one structure's fields as the writer lays them out,
// without following its offset pointers, so that the writer reserves the structure in one
// piece whatever the target's offset width.
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

class BlobSize : public TransferBase
{
public:
    BlobSize(uint32_t flags, size_t offsetSize) : TransferBase(flags), m_OffsetSize(offsetSize) {}

    /// Bytes of one structure in a blob of the given offset width.
    template <class T>
    static size_t Of(T& data, size_t offsetSize)
    {
        BlobSize size(0, offsetSize);
        size.Transfer(data, "data");
        return size.GetSize();
    }
    /// Alignment of a structure in a blob: 8, or the structure's own when larger.
    template <class T>
    static constexpr size_t AlignmentOf()
    {
        return alignof(T) > 8 ? alignof(T) : 8;
    }

    bool IsWriting() const { return true; }
    size_t GetSize() const { return m_Size; }
    size_t GetOffsetSize() const { return m_OffsetSize; }

    template <class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        if constexpr (kIsBasicTransferType<T>)
            Add(sizeof(T), sizeof(T));
        else
        {
            AlignTo(AlignmentOf<T>());
            SerializeTraits<T>::Transfer(data, *this);
            AlignTo(AlignmentOf<T>());
        }
    }

    void Align() {}
    /// An offset pointer: its width, aligned to it; the target is not part of the structure.
    void AddOffset() { Add(m_OffsetSize, m_OffsetSize); }
    template <class T>
    void TransferRelativeArray(T*, size_t)
    {
        AddOffset();
    }
    template <class T>
    void TransferRelativePointerTo(T*)
    {
        AddOffset();
    }

private:
    void AlignTo(size_t alignment) { m_Size = (m_Size + alignment - 1) / alignment * alignment; }
    void Add(size_t size, size_t alignment)
    {
        AlignTo(alignment);
        m_Size += size;
    }

    size_t m_OffsetSize;
    size_t m_Size = 0;
};
