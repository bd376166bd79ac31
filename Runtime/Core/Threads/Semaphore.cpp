/*
 * Wraps an unnamed POSIX semaphore private to the process.
 */
#include "Runtime/Core/Threads/Semaphore.h"

#include <cerrno>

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
    // A signal handler can interrupt sem_wait without a count being taken, so only that failure is
    // retried.
    while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
    {
    }
}

void Semaphore::Reset()
{
    // No thread may be waiting here: destroying a semaphore with waiters is undefined.
    sem_destroy(&m_Semaphore);
    sem_init(&m_Semaphore, 0, 0);
}
