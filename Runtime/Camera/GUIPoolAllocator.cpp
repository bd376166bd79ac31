/*
 * Builds the shared pool lazily; call_once holds concurrent first callers back until the pool is
 * both made and registered.
 */
#include "Runtime/Camera/GUIPoolAllocator.h"

#include <mutex>

#include "Runtime/Core/Utilities/MemoryPool.h"

MemoryPool& GetGUIPoolAllocator()
{
    static MemoryPool* s_Pool = nullptr;
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        s_Pool = ORVEX_NEW(MemoryPool, kMemPoolAlloc)(true, "mempoolalloc", 32, 32768, kMemPoolAlloc, 16);
        RegisterMemoryPool(s_Pool);
    });
    return *s_Pool;
}
