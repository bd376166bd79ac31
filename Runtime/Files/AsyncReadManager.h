#pragma once
// One worker thread, "AsyncReadManager", that performs file reads for other threads.
// It keeps up to five files open between commands so that the many block reads of one
// file do not reopen it each time.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/File.h"

enum AsyncReadStatus : int32_t
{
    kAsyncReadDone = 0,
    kAsyncReadInProgress = 1, ///< queued or running
    kAsyncReadFailed = 2,
    kAsyncReadNotStarted = 3, ///< created and never queued
};

enum AsyncReadCommandKind : int32_t
{
    kAsyncReadCommandRead = 0,
    kAsyncReadCommandCloseFile = 1,     ///< close the cached file of the command's path
    kAsyncReadCommandCloseAllFiles = 2, ///< close every cached file
};

/// Owned by the caller, who must not touch it between Request and completion.
struct AsyncReadCommand
{
    AsyncReadCommand();
    AsyncReadCommand(const AsyncReadCommand&) = delete;
    AsyncReadCommand& operator=(const AsyncReadCommand&) = delete;

    EngineString path;
    void* buffer;  ///< at least size bytes
    uint64_t size;
    uint64_t offset;
    std::atomic<int> status; ///< AsyncReadStatus
    int kind;                ///< AsyncReadCommandKind
    void* userData;
    std::atomic<bool> waiting; ///< a thread sleeps in Wait on this command
    Semaphore semaphore;     ///< signalled when a waited-for command finishes
};

/// The worker's open files: the least recently used one is closed first.
class AsyncReadFileCache
{
public:
    static const int kSlotCount = 5;

    AsyncReadFileCache();
    /// The open file of the path, opening it in the least recently used slot when needed;
    /// null (and an error in the log) when it does not open.
    File* Get(const EngineString& path);
    void Close(const EngineString& path);
    void CloseAll();

private:
    File m_Files[kSlotCount];
    EngineString m_Paths[kSlotCount];
    int m_Stamps[kSlotCount];
    int m_Counter;
};

class AsyncReadManager
{
public:
    AsyncReadManager();
    /// Stops the worker; commands still queued then fail and their waiters wake.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    void Request(AsyncReadCommand& command);
    /// Returns when the command is no longer in progress.
    void Wait(AsyncReadCommand& command);
    void CloseCachedFile(const char* path);

private:
    typedef dynamic_array<AsyncReadCommand*> CommandList;

    static void* ThreadEntry(void* self);
    void Run();
    void Handle(AsyncReadCommand& command);
    /// Under the mutex; wakes a waiter.
    void Finish(AsyncReadCommand& command, int status);

    CommandList m_Pending;
    Mutex m_Mutex;
    Thread m_Thread;
    Semaphore m_WakeUp;
    AsyncReadFileCache m_Cache;
    bool m_ShuttingDown; ///< under m_Mutex: later requests fail at once
};

void CreateAsyncReadManager();
void DestroyAsyncReadManager();
AsyncReadManager& GetAsyncReadManager();

void AsyncReadRequest(AsyncReadCommand& command);
void AsyncReadWait(AsyncReadCommand& command);
void AsyncReadCloseCachedFile(const char* path);
