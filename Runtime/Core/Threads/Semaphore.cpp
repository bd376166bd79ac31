#include "Runtime/Core/Threads/Semaphore.h"

#include <sched.h>

#include <cerrno>

#include "Runtime/Core/Threads/AtomicPair.h"
#include "Runtime/Core/Threads/PlatformTime.h"

Semaphore::Semaphore()
{
    sem_init(&m_Semaphore, 0, 0);
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_Semaphore);
}

void Semaphore::Signal()
{
    sem_post(&m_Semaphore);
}

void Semaphore::Wait()
{
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void Semaphore::Reset()
{
    sem_destroy(&m_Semaphore);
    sem_init(&m_Semaphore, 0, 0);
}

void Semaphore::WaitSpinning(uint32_t microseconds)
{
    if (microseconds != 0)
    {
        const uint64_t start = GetPlatformTicks();
        const uint64_t budget = uint64_t(microseconds) * 1000u;
        for (uint32_t poll = 1;; ++poll)
        {
            if (sem_trywait(&m_Semaphore) == 0)
                return;
            for (int i = 0; i < 16; ++i)
                CpuPause();
            // Now and then the processor goes to any thread waiting for it here: the signalling
            // thread itself may be queued on this one.
            if ((poll & 7) == 0)
            {
                sched_yield();
                if (AbsoluteTimeToNanoseconds(GetPlatformTicks() - start) >= budget)
                    break;
            }
        }
    }
    Wait();
}
