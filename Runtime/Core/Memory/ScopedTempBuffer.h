#pragma once
// Scratch memory for one scope: small sizes live inside the object (on the caller's stack),
// larger ones come from the temporary allocator and go back to it with the scope.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryManager.h"

class ScopedTempBuffer
{
public:
    /// Sizes below this stay on the stack.
    static constexpr size_t kStackLimit = 2000;

    explicit ScopedTempBuffer(size_t size)
    {
        if (size < kStackLimit)
            m_Data = m_Local;
        else
            m_Data = MallocWithLabel(size, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    }
    ~ScopedTempBuffer()
    {
        if (m_Data != m_Local)
            FreeWithLabel(m_Data, kMemTempAlloc);
    }
    ScopedTempBuffer(const ScopedTempBuffer&) = delete;
    ScopedTempBuffer& operator=(const ScopedTempBuffer&) = delete;

    void* Get() const { return m_Data; }
    bool IsOnStack() const { return m_Data == m_Local; }

private:
    void* m_Data;
    alignas(16) uint8_t m_Local[kStackLimit];
};
