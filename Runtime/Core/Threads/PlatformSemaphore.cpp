/*
 * Keeps a heap-allocated Semaphore in a slot that belongs to the caller.
 */
#include "Runtime/Core/Threads/PlatformSemaphore.h"

#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

void PlatformSemaphore::Create(PlatformSemaphoreHandle& handle)
{
    // The slot must already hold null or a live semaphore, since its old value is deleted first.
    Destroy(handle);
    handle = ORVEX_NEW(Semaphore, kMemThread)();
}

void PlatformSemaphore::Destroy(PlatformSemaphoreHandle& handle)
{
    ORVEX_DELETE(handle, kMemThread);
    handle = nullptr;
}

void PlatformSemaphore::Wait(PlatformSemaphoreHandle handle)
{
    if (handle != nullptr)
        handle->Wait();
}

void PlatformSemaphore::Signal(PlatformSemaphoreHandle handle)
{
    if (handle != nullptr)
        handle->Signal();
}

void PlatformSemaphore::Reset(PlatformSemaphoreHandle& handle)
{
    // The object is replaced, so copies of the old handle dangle and no thread may still be
    // waiting on it.
    Create(handle);
}
