#pragma once
// Counting semaphore, created with count 0; Wait blocks without time-out.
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
    void Reset(); ///< back to count 0

private:
    sem_t m_Semaphore;
};
