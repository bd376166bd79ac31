#pragma once
// Hand-over of freshly read objects from the loading thread to the main thread: two
// unbounded first-in-first-out queues, each with one producer and one consumer, made of
// linked blocks. Positions are published with atomics, so neither side takes a lock; each
// new block doubles the queue's capacity, and the consumer frees a block once it has read
// it empty and a newer one exists.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Runtime/Core/Memory/MemoryManager.h"

class Object;

template <class T>
class SingleProducerBlockQueue
{
    static_assert(std::is_trivially_copyable_v<T>, "records are copied whole");

public:
    explicit SingleProducerBlockQueue(size_t firstBlockBytes)
        : m_FirstCapacity(firstBlockBytes / sizeof(T) > 0 ? firstBlockBytes / sizeof(T) : 1)
    {
        m_Head = m_Tail = NewBlock(m_FirstCapacity);
        m_TotalCapacity = m_FirstCapacity;
    }
    ~SingleProducerBlockQueue() { FreeAll(); }
    SingleProducerBlockQueue(const SingleProducerBlockQueue&) = delete;
    SingleProducerBlockQueue& operator=(const SingleProducerBlockQueue&) = delete;

    /// Producer side.
    void Push(const T& value)
    {
        Block* tail = m_Tail;
        size_t written = tail->written.load(std::memory_order_relaxed);
        if (written == tail->capacity)
        {
            Block* block = NewBlock(m_TotalCapacity);
            m_TotalCapacity *= 2;
            tail->next.store(block, std::memory_order_release);
            m_Tail = tail = block;
            written = 0;
        }
        tail->Items()[written] = value;
        tail->written.fetch_add(1, std::memory_order_release);
    }

    /// Consumer side: the oldest record, false when none is published.
    bool Front(T& out)
    {
        Block* head = Advance();
        if (m_ReadIndex == head->written.load(std::memory_order_acquire))
            return false;
        out = head->Items()[m_ReadIndex];
        return true;
    }
    /// Consumer side: drops the record Front returned.
    void Pop() { ++m_ReadIndex; }
    bool IsEmpty()
    {
        T unused;
        return !Front(unused);
    }

    /// Frees every block and starts afresh; only when the producer is done.
    void Reset()
    {
        FreeAll();
        m_Head = m_Tail = NewBlock(m_FirstCapacity);
        m_TotalCapacity = m_FirstCapacity;
        m_ReadIndex = 0;
    }

private:
    struct Block
    {
        std::atomic<Block*> next{nullptr};
        std::atomic<size_t> written{0};
        size_t capacity = 0;
        T* Items() { return reinterpret_cast<T*>(this + 1); }
    };
    static_assert(sizeof(Block) % alignof(T) == 0, "records follow the block header");

    static Block* NewBlock(size_t capacity)
    {
        void* memory = MallocWithLabel(sizeof(Block) + capacity * sizeof(T), 16, kMemResource, 0, "", __LINE__);
        Block* block = new (memory) Block();
        block->capacity = capacity;
        return block;
    }

    /// Moves past blocks that are read to the end and have a successor.
    Block* Advance()
    {
        for (;;)
        {
            Block* head = m_Head;
            if (m_ReadIndex < head->capacity)
                return head;
            Block* next = head->next.load(std::memory_order_acquire);
            if (!next)
                return head;
            m_Head = next;
            m_ReadIndex = 0;
            head->~Block();
            FreeWithLabel(head, kMemResource);
        }
    }

    void FreeAll()
    {
        Block* block = m_Head;
        while (block)
        {
            Block* next = block->next.load(std::memory_order_acquire);
            block->~Block();
            FreeWithLabel(block, kMemResource);
            block = next;
        }
        m_Head = m_Tail = nullptr;
    }

    const size_t m_FirstCapacity;
    // Consumer's.
    Block* m_Head;
    size_t m_ReadIndex = 0;
    // Producer's.
    Block* m_Tail;
    size_t m_TotalCapacity;
};

/// An asynchronous texture upload that must finish before its texture is integrated.
struct PendingUploadRecord
{
    void* command;
    uint64_t fence;
    int32_t instanceID;
};

struct LoadIntegrationQueues
{
    LoadIntegrationQueues() : objects(4096), uploads(16384) {}

    SingleProducerBlockQueue<int32_t> objects;
    SingleProducerBlockQueue<PendingUploadRecord> uploads;

    void Reset()
    {
        objects.Reset();
        uploads.Reset();
    }
};

/// What texture loading offers the queues; installed by the texture side, absent until then.
struct LoadUploadHooks
{
    /// The texture's pending asynchronous upload; false when it has none.
    bool (*takePendingUpload)(Object& texture, void*& command, uint64_t& fence) = nullptr;
    /// Whether the upload manager has finished the command for that fence.
    bool (*isUploadFinished)(void* command, uint64_t fence) = nullptr;
};
void SetLoadUploadHooks(const LoadUploadHooks* hooks);
const LoadUploadHooks& GetLoadUploadHooks();
