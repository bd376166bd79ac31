#pragma once
// Kinevo blobs: plain records that reach their variable parts through self-relative offsets,
// all allocated from one allocator owned by the asset and released with it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryLabels.h"

namespace kinevo
{
/// A signed 64-bit offset from the pointer's own address to its target; 0 is null. Copying
/// one elsewhere would point somewhere else, so blob records are filled in place.
template <class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    T* Get() const
    {
        if (m_Offset == 0)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + intptr_t(m_Offset));
    }
    void Set(T* target)
    {
        m_Offset = target ? int64_t(reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this)) : 0;
    }
    int64_t GetOffset() const { return m_Offset; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    T& operator[](size_t i) const { return Get()[i]; }

private:
    int64_t m_Offset = 0;
};
static_assert(sizeof(OffsetPtr<float>) == 8, "offset pointer layout");

namespace memory
{
/// The blob allocator interface: allocate, then deallocate, in this order. Owners embed
/// the implementations by value, so nothing is deleted through this base.
class Allocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;

protected:
    Allocator() = default;
    ~Allocator() = default;
};

/// One engine heap allocation per piece under the allocator's memory label.
class KinevoAllocator final : public Allocator
{
public:
    explicit KinevoAllocator(MemLabelIdentifier label = kMemAnimation) : m_Label(label) {}

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    MemLabelIdentifier m_Label;
};

/// Hands out memory from a chain of blocks (alignment 16, label Animation); nothing is
/// returned before the allocator goes, so a blob reserved at its stored size costs one block.
class ChainedAllocator final : public Allocator
{
public:
    explicit ChainedAllocator(size_t blockSize = 4096) : m_BlockSize(blockSize) {}
    ~ChainedAllocator()
    {
        // Many owners never allocate: an empty chain costs no call.
        if (m_Head)
            Reset();
    }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override
    {
        // Inline: a blob is mostly small pieces from the current block.
        const size_t mask = alignment ? alignment - 1 : 0;
        if (m_Tail && size < kLargestPiece)
        {
            // The aligned piece must fit, not size plus the worst padding: a block reserved
            // at a blob's exact size then holds the whole blob.
            uint8_t* p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_Current) + mask) & ~uintptr_t(mask));
            uint8_t* end = m_Tail->data + m_Tail->capacity;
            if (p <= end && size <= size_t(end - p))
            {
                m_Current = p + size;
                return p;
            }
        }
        return AllocateInNewBlock(size, alignment);
    }
    void Deallocate(void*) override {}
    /// Adds a block that holds size bytes and makes it current, so that a blob of known
    /// size lands in one block; 0 does nothing.
    void Reserve(size_t size);
    /// Frees every block in chain order and leaves the allocator empty.
    void Reset();

    struct Block
    {
        Block* next;
        uint8_t* data;
        uint64_t capacity;
    };
    static_assert(sizeof(Block) == 24, "block header layout");
    /// Heap bytes behind a block of the given room: the header and the slack that puts the
    /// data on a 16-byte boundary.
    static constexpr size_t BlockAllocationSize(size_t room) { return room + sizeof(Block) + 15; }

    const Block* GetHead() const { return m_Head; }
    const Block* GetTail() const { return m_Tail; }
    /// Bytes handed out from the current block so far.
    size_t GetUsedInTail() const { return m_Tail ? size_t(m_Current - m_Tail->data) : 0; }
    size_t GetBlockSize() const { return m_BlockSize; }

private:
    static constexpr size_t kLargestPiece = size_t(1) << 40;
    void* AllocateInNewBlock(size_t size, size_t alignment);
    Block* NewBlock(size_t capacity);
    void Append(Block* block);

    uint64_t m_Reserved = 0;
    Block* m_Head = nullptr;
    Block* m_Tail = nullptr;
    uint8_t* m_Current = nullptr;
    size_t m_BlockSize;
};

/// A bump allocator over a caller's buffer; it owns nothing and refuses what does not fit.
class InPlaceAllocator final : public Allocator
{
public:
    InPlaceAllocator(void* buffer, size_t size)
        : m_Current(static_cast<uint8_t*>(buffer)), m_Base(static_cast<uint8_t*>(buffer)), m_Size(size)
    {
    }

    void* Allocate(size_t size, size_t alignment) override
    {
        const uintptr_t current = reinterpret_cast<uintptr_t>(m_Current);
        const uintptr_t mask = alignment ? alignment - 1 : 0;
        const uintptr_t result = current + ((0 - current) & mask);
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_Base) + m_Size;
        // Unsigned, and written so that a huge size cannot wrap past the end.
        if (result > end || size > end - result)
            return nullptr;
        m_Current = reinterpret_cast<uint8_t*>(result + size);
        return reinterpret_cast<void*>(result);
    }
    void Deallocate(void*) override {}

    uint8_t* GetCurrent() const { return m_Current; }
    uint8_t* GetBase() const { return m_Base; }
    uint64_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Current;
    uint8_t* m_Base;
    uint64_t m_Size;
};
} // namespace memory

/// count elements of T (alignment 4 or the element's; bytes 1) filled with the element's
/// default; null for count 0 or when the allocator has no memory.
template <class T>
T* NewBlobArray(uint32_t count, memory::Allocator& allocator)
{
    static_assert(std::is_trivially_destructible_v<T>, "blob elements are plain records");
    if (count == 0)
        return nullptr;
    const size_t alignment = alignof(T) > 4 ? alignof(T) : sizeof(T) == 1 ? 1 : 4;
    T* elements = static_cast<T*>(allocator.Allocate(size_t(count) * sizeof(T), alignment));
    if (!elements)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

/// Sets count, allocates count elements (see NewBlobArray) and points data at them; count 0,
/// or no memory, gives a null offset. Earlier storage is not freed.
template <class T>
void ResizeOffsetPtrArray(OffsetPtr<T>& data, uint32_t& count, uint32_t newCount, memory::Allocator& allocator)
{
    T* elements = NewBlobArray<T>(newCount, allocator);
    count = elements ? newCount : 0;
    data.Set(elements);
}

/// Returns p to the allocator; null does nothing.
inline void FreeBlobPiece(void* p, memory::Allocator& allocator)
{
    if (p)
        allocator.Deallocate(p);
}

/// One object of T from the allocator, value-initialised; null when it has no memory.
template <class T>
T* NewBlobRecord(memory::Allocator& allocator)
{
    void* p = allocator.Allocate(sizeof(T), alignof(T));
    return p ? new (p) T() : nullptr;
}
} // namespace kinevo
