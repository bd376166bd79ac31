#pragma once
// The shared, reference-counted byte store behind memory files, and its three kinds:
// growable fixed-size blocks, one contiguous buffer (possibly the caller's), and a bounded
// ring buffer between one producer and one consumer.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Files/MemoryFileSystem/ThreadSharedObject.h"

class MemoryFileData : public ThreadSharedObject
{
public:
    /// Takes the store's mutex and yields the whole content contiguously until Unlock.
    virtual bool Lock(void** data) = 0;
    virtual void Unlock(void* data) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t length, void* destination) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t length, const void* source) = 0;
    virtual void SetSize(uint64_t size) = 0;
    virtual uint64_t GetSize() = 0;
};

/// Bytes in blocks of a fixed size that never move; blocks never written read as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    MultiBlocksMemoryFileData(MemLabelIdentifier label, uint64_t blockSize);
    ~MultiBlocksMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t length, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t length, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;

private:
    MemLabelIdentifier m_Label;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size;
    Mutex m_Mutex;
};

class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    /// With a buffer: refers to it without a copy (freed under label at destruction only
    /// with takeOwnership). Without one: an empty store with size bytes reserved.
    SingleBlockMemoryFileData(MemLabelIdentifier label, void* buffer, uint64_t size, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    bool Lock(void** data) override;
    void Unlock(void* data) override;
    uint64_t Read(uint64_t position, uint64_t length, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t length, const void* source) override;
    void SetSize(uint64_t size) override;
    uint64_t GetSize() override;

private:
    MemLabelIdentifier m_Label;
    dynamic_array<uint8_t> m_Bytes;
    void* m_OwnedExternal; ///< a caller's buffer this store frees
    Mutex m_Mutex;
};

/// A stream between one producer (Write, may block) and one consumer (Read never waits,
/// Release gives blocks back). Blocks are recycled, never freed before destruction.
class RingBufferMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint64_t kMaxHeldBlocks = 7; ///< the producer waits beyond this many blocks

    RingBufferMemoryFileData(MemLabelIdentifier label, uint64_t blockSize);
    ~RingBufferMemoryFileData() override;

    bool Lock(void** data) override { return false; }
    void Unlock(void* data) override {}
    uint64_t Read(uint64_t position, uint64_t length, void* destination) override;
    uint64_t Write(uint64_t position, uint64_t length, const void* source) override;
    void SetSize(uint64_t size) override {}
    uint64_t GetSize() override;

    /// The consumer is done with every byte below position (named apart from the
    /// reference-count Release, which a plain integer argument would otherwise reach).
    void ReleaseConsumed(uint64_t position);
    /// Blocking on: the producer waits while too much is held. Off: it never waits.
    void SetBlocking(bool blocking);

private:
    uint8_t* Reserve(uint64_t position, uint64_t wanted, uint64_t& piece);

    MemLabelIdentifier m_Label;
    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_ActiveBlocks;
    dynamic_array<uint8_t*> m_FreeBlocks;
    uint64_t m_BaseOffset;
    uint64_t m_BytesHeld;
    Mutex m_Mutex;
    std::atomic<bool> m_NonBlocking;
    std::atomic<bool> m_ShuttingDown;
    PlatformSemaphoreHandle m_Semaphore;
};
