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
    /// Polls for up to the given time before it blocks: a signal expected within microseconds
    /// is then taken without the wake-up of a sleeping thread.
    void WaitSpinning(uint32_t microseconds);
    void Reset(); ///< back to count 0

private:
    sem_t m_Semaphore;
};
