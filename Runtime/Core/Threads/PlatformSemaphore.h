#pragma once
// A semaphore kept in a handle slot (null when not created), for objects that create and
// release their semaphore explicitly. Count 0 at creation; Wait blocks without time-out.
#include "Runtime/Core/Threads/Semaphore.h"

typedef Semaphore* PlatformSemaphoreHandle;

struct PlatformSemaphore
{
    static void Create(PlatformSemaphoreHandle& handle); ///< replaces any semaphore in the slot
    static void Destroy(PlatformSemaphoreHandle& handle); ///< releases it and clears the slot
    static void Wait(PlatformSemaphoreHandle handle); ///< no effect on an empty slot
    static void Signal(PlatformSemaphoreHandle handle); ///< wakes one waiter; no effect on an empty slot
    static void Reset(PlatformSemaphoreHandle& handle); ///< a fresh semaphore with count 0
};
