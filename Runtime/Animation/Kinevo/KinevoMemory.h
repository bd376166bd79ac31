#pragma once
// Kinevo blobs: plain records that reach their variable parts through self-relative offsets,
// all allocated from one allocator owned by the asset and released with it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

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
    T& operator[](size_t i) const { return Get()[i]; }

private:
    int64_t m_Offset = 0;
};
static_assert(sizeof(OffsetPtr<float>) == 8, "offset pointer layout");

namespace memory
{
/// The blob allocator interface: allocate, then deallocate, in this order.
class Allocator
{
public:
    virtual ~Allocator() = default;
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* p) = 0;
};

/// Hands out memory from a chain of blocks (alignment 16, label Animation); nothing is
/// returned before the allocator goes, so a blob reserved at its stored size costs one block.
class ChainedAllocator : public Allocator
{
public:
    explicit ChainedAllocator(size_t blockSize = 4096) : m_BlockSize(blockSize) {}
    ~ChainedAllocator() override { Reset(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    /// Adds a block that holds size bytes, so that a blob of known size lands in one block.
    void Reserve(size_t size);
    /// Frees every block in chain order and leaves the allocator empty.
    void Reset();

    struct Block
    {
        Block* next;
        uint8_t* data;
        uint64_t capacity;
    };
    const Block* GetHead() const { return m_Head; }
    const Block* GetTail() const { return m_Tail; }
    size_t GetBlockSize() const { return m_BlockSize; }

private:
    Block* NewBlock(size_t capacity);
    void Append(Block* block);

    Block* m_Head = nullptr;
    Block* m_Tail = nullptr;
    uint8_t* m_Current = nullptr;
    size_t m_BlockSize;
};
} // namespace memory

/// Sets count, allocates count elements with alignment 4 filled with the element's default
/// and points data at them; count 0 gives a null offset. Earlier storage is not freed.
template <class T>
void ResizeOffsetPtrArray(OffsetPtr<T>& data, uint32_t& count, uint32_t newCount, memory::Allocator& allocator)
{
    static_assert(std::is_trivially_destructible_v<T>, "blob elements are plain records");
    count = newCount;
    if (newCount == 0)
    {
        data.Set(nullptr);
        return;
    }
    T* elements = static_cast<T*>(allocator.Allocate(size_t(newCount) * sizeof(T), alignof(T) > 4 ? alignof(T) : 4));
    for (uint32_t i = 0; i < newCount; ++i)
        new (elements + i) T();
    data.Set(elements);
}

/// One object of T from the allocator, value-initialised.
template <class T>
T* NewBlobRecord(memory::Allocator& allocator)
{
    void* p = allocator.Allocate(sizeof(T), alignof(T));
    return new (p) T();
}
} // namespace kinevo
