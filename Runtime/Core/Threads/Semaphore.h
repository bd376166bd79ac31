#pragma once
// Counting semaphore, created with count 0; Wait blocks without time-out.
#include <cstdint>
#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void Signal();
    void Wait();
    /// Takes a count if there is one, without blocking.
    bool TryWait();
    /// Polls for a count for about the given number of pauses, then blocks: for a wait that
    /// usually ends within microseconds, where falling asleep and waking cost more.
    void SpinThenWait(uint32_t pauses);
    void Reset(); ///< back to count 0

private:
    sem_t m_Semaphore;
};
