#pragma once
// The engine's recursive mutex: the same thread may lock it again and must unlock as often.
#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    bool TryLock(); ///< true when the lock was taken

private:
    pthread_mutex_t m_Mutex;
};

/// Scoped lock of a Mutex.
class AutoLock
{
public:
    explicit AutoLock(Mutex& m) : m_Mutex(m) { m_Mutex.Lock(); }
    ~AutoLock() { m_Mutex.Unlock(); }
    AutoLock(const AutoLock&) = delete;
    AutoLock& operator=(const AutoLock&) = delete;

private:
    Mutex& m_Mutex;
};
