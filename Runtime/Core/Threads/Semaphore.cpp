#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>

#include "Runtime/Core/Threads/AtomicPair.h"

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

bool Semaphore::TryWait()
{
    return sem_trywait(&m_Semaphore) == 0;
}

void Semaphore::SpinThenWait(uint32_t pauses)
{
    for (uint32_t spun = 0; spun < pauses; spun += 32)
    {
        if (TryWait())
            return;
        for (int i = 0; i < 32; ++i)
            CpuPause();
    }
    Wait();
}

void Semaphore::Reset()
{
    sem_destroy(&m_Semaphore);
    sem_init(&m_Semaphore, 0, 0);
}
