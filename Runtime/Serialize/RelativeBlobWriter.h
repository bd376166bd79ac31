#pragma once
// The transfer kind that builds a blob: plain structures in one contiguous buffer where
// pointers are stored as offsets from the pointer to its target, so the blob can be
// copied, saved and used in place. Each structure transferred with the allocate-next
// switch on opens its own block at the aligned end of the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Serialize/BlobSize.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

/// Offsets are 8 bytes on these platforms, 4 elsewhere.
bool IsWideOffsetPlatform(int platform);

/// Where an offset pointer was reserved: {position, target, buffer length}, all 0xFFFFF
/// for a null pointer.
struct RelativePointerRecord
{
    uint64_t position;
    uint64_t target;
    uint64_t length;
};

class RelativeBlobWriter : public TransferBase
{
public:
    typedef dynamic_array<uint8_t, 16> Buffer;

    struct Block
    {
        uint64_t start;  ///< byte position of the block in the buffer
        uint64_t cursor; ///< bytes of the block written so far
        const void* source;
        uint64_t size;
    };
    static_assert(sizeof(Block) == 32, "block entries are 32 bytes");

    RelativeBlobWriter(uint32_t flags, Buffer& output, int targetPlatform);

    /// With sharing on, array data equal to an earlier run of the blob points there instead.
    void SetShareArrays(bool share) { m_ShareArrays = share; }

    bool IsWriting() const { return true; }
    size_t GetOffsetSize() const { return m_WideOffsets ? 8 : 4; }
    bool GetAllocateNext() const { return m_AllocateNext; }
    size_t GetBlockDepth() const { return m_Blocks.size(); }
    const Block& GetTopBlock() const { return m_Blocks.back(); }

    void PushBlock(size_t size, const void* source, size_t alignment);
    void PopBlock();

    /// Scalars go into the top block at its cursor aligned to their size; structures open
    /// a block of their own when the allocate-next switch is on, else sit at the cursor.
    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (kIsBasicTransferType<T>)
            WriteValue(data);
        else
        {
            // The structure's size at the target's offset width, tail padding included.
            const size_t size = BlobSize::Of(data, GetOffsetSize());
            if (m_AllocateNext)
            {
                PushBlock(size, &data, BlobSize::AlignmentOf<T>());
                SerializeTraits<T>::Transfer(data, *this);
                PopBlock();
            }
            else if (!m_Blocks.empty())
            {
                const uint64_t start = AlignUp(m_Blocks.back().cursor, BlobSize::AlignmentOf<T>());
                m_Blocks.back().cursor = start;
                SerializeTraits<T>::Transfer(data, *this);
                m_Blocks.back().cursor = start + size;
            }
        }
    }

    template <class T>
    void WriteValue(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (m_Blocks.empty())
            return;
        Block& top = m_Blocks.back();
        const uint64_t cursor = AlignUp(top.cursor, sizeof(T));
        // Writing past the structure's block is a routine that does not match its struct.
        Assert(cursor + sizeof(T) <= top.size);
        if (cursor + sizeof(T) > top.size)
            return;
        T stored = value;
        if (m_SwapBytes)
            SwapEndianBytes(stored);
        std::memcpy(m_Output.data() + top.start + cursor, &stored, sizeof(T));
        top.cursor = cursor + sizeof(T);
    }

    void Align() {}

    /// Stores value at the position in the offset width.
    void WriteRelativeOffset(uint64_t position, int64_t value);

    /// Reserves an offset pointer at the top block's cursor pointing at the aligned end of
    /// the buffer (0 for null); the caller then transfers the target.
    void TransferRelativePointer(bool nonNull, RelativePointerRecord& record, size_t alignment);

    /// An offset pointer to count elements, followed by the elements in their own block.
    template <class T>
    void TransferRelativeArray(T* elements, size_t count)
    {
        RelativePointerRecord record;
        const bool nonNull = elements && count;
        TransferRelativePointer(nonNull, record, alignof(T));
        if (!nonNull)
            return;
        PushBlock(count * sizeof(T), elements, alignof(T));
        for (size_t i = 0; i < count; i++)
            Transfer(elements[i], "data");
        PopBlock();
        if (m_ShareArrays)
            ShareWithEarlierRun(record, alignof(T));
    }

    /// An offset pointer to one structure, followed by that structure in its own block.
    template <class T>
    void TransferRelativePointerTo(T* target)
    {
        RelativePointerRecord record;
        TransferRelativePointer(target != nullptr, record, alignof(T));
        if (target)
            Transfer(*target, "data");
    }

private:
    /// Points the array just written at an equal earlier run and cuts the blob back.
    void ShareWithEarlierRun(const RelativePointerRecord& record, size_t alignment);

    static uint64_t AlignUp(uint64_t value, uint64_t alignment)
    {
        return alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
    }

    Buffer& m_Output;
    int32_t m_TargetPlatform;
    bool m_AllocateNext = true;
    bool m_ShareArrays = false;
    bool m_SwapBytes;
    bool m_WideOffsets;
    dynamic_array<Block> m_Blocks;
};
