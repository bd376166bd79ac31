#pragma once
// Storage for Bullet objects that every pass of a step walks (bodies, constraints): side by
// side in blocks, as a program that makes them one after another gets them, instead of among
// the actors', shapes' and components' own blocks. The blocks go back when the last object
// does. Memory comes from Bullet's allocator, which the kit routes to its own.
#include <LinearMath/btAlignedAllocator.h>

#include <cstddef>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KIT_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KIT_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define KIT_POISON(p, n) ((void)(p), (void)(n))
#define KIT_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace pkit
{
template <class T>
class KitBlockStorage
{
public:
    /// Room for one T, to construct in place.
    void* take()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Free.empty())
        {
            char* block = static_cast<char*>(btAlignedAlloc(int(kBlockObjects * kStride), 64));
            KIT_POISON(block, kBlockObjects * kStride);
            m_Blocks.push_back(block);
            for (size_t i = kBlockObjects; i-- > 0;)
                m_Free.push_back(block + i * kStride); // handed out in address order
        }
        void* p = m_Free.back();
        m_Free.pop_back();
        ++m_Live;
        KIT_UNPOISON(p, kStride);
        return p;
    }
    /// Destroys the object and gives its room back.
    void release(T* object)
    {
        object->~T();
        std::lock_guard<std::mutex> lock(m_Mutex);
        KIT_POISON(object, kStride); // a released object read through a stale pointer is reported
        m_Free.push_back(object);
        if (--m_Live > 0)
            return;
        for (char* block : m_Blocks)
        {
            KIT_UNPOISON(block, kBlockObjects * kStride);
            btAlignedFree(block);
        }
        m_Blocks.clear();
        m_Free.clear();
    }

private:
    static constexpr size_t kBlockObjects = 64;
    static constexpr size_t kStride = (sizeof(T) + 15) & ~size_t(15);
    std::mutex m_Mutex;
    std::vector<char*> m_Blocks;
    std::vector<void*> m_Free;
    size_t m_Live = 0;
};
} // namespace pkit
