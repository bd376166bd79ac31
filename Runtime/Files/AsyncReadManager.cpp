/*
 * Runs file reads and cached-file closes on one worker thread. Request queues a pointer to the
 * caller's command and signals m_WakeUp; Run takes the whole queue as a batch, and Handle executes
 * each command through the file cache and publishes its status with Finish. Wait sleeps on the
 * command's own semaphore. The mutex guards the queue, the shutdown flag and the handshake between
 * Wait and Finish, whereas the cache needs no lock because the worker alone uses it until it is
 * joined.
 */
#include "Runtime/Files/AsyncReadManager.h"

#include <utility>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
AsyncReadManager* g_AsyncReadManager = nullptr;
}

AsyncReadCommand::AsyncReadCommand()
    : buffer(nullptr), size(0), offset(0), status(kAsyncReadNotStarted), kind(kAsyncReadCommandRead),
      userData(nullptr), waiting(false)
{
}

AsyncReadFileCache::AsyncReadFileCache() : m_Counter(0)
{
    // Stamp 0 marks a free slot; Get increments the counter before using it, so the first real
    // stamp is 1.
    for (int i = 0; i < kSlotCount; ++i)
        m_Stamps[i] = 0;
}

File* AsyncReadFileCache::Get(const EngineString& path)
{
    ++m_Counter;
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Stamps[i] != 0 && m_Paths[i] == path)
        {
            m_Stamps[i] = m_Counter;
            return &m_Files[i];
        }
    }
    // The smallest stamp is the least recently used slot, and a free slot's 0 beats used ones.
    // Stamps 5, 2, 7, 4, 3 select slot 1; on a tie the lower index wins.
    int slot = 0;
    for (int i = 1; i < kSlotCount; ++i)
    {
        if (m_Stamps[i] < m_Stamps[slot])
            slot = i;
    }
    if (m_Files[slot].IsOpen())
        m_Files[slot].Close();
    if (m_Files[slot].Open(path.c_str(), kFileOpenRead, 0))
    {
        m_Stamps[slot] = m_Counter;
        m_Paths[slot] = path;
        return &m_Files[slot];
    }
    ErrorString(FormatString("Could not open file %s for read", path.c_str()).c_str());
    // A failed open leaves the slot free, so failures are not remembered and the next Get of this
    // path tries again. The file evicted for it stays closed.
    m_Stamps[slot] = 0;
    m_Paths[slot].clear();
    return nullptr;
}

void AsyncReadFileCache::Close(const EngineString& path)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Stamps[i] != 0 && m_Paths[i] == path)
        {
            m_Files[i].Close();
            m_Paths[i].clear();
            m_Stamps[i] = 0;
        }
    }
}

void AsyncReadFileCache::CloseAll()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        m_Files[i].Close();
        m_Paths[i].clear();
        m_Stamps[i] = 0;
    }
}

AsyncReadManager::AsyncReadManager() : m_ShuttingDown(false)
{
    m_Pending.reserve(16);
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Start(ThreadEntry, this);
}

AsyncReadManager::~AsyncReadManager()
{
    // Fail what is still queued first: those commands would never be handled and their
    // waiters would sleep forever. The worker finishes the batch it holds, then stops.
    CommandList abandoned;
    {
        AutoLock lock(m_Mutex);
        m_ShuttingDown = true;
        std::swap(abandoned, m_Pending);
        for (AsyncReadCommand* command : abandoned)
            Finish(*command, kAsyncReadFailed);
    }
    // The stop request must precede the signal, or the worker could wake, see no quit flag and
    // sleep again while Join waits.
    m_Thread.RequestStop();
    m_WakeUp.Signal();
    m_Thread.Join(false);
    m_Cache.CloseAll();
}

void* AsyncReadManager::ThreadEntry(void* self)
{
    static_cast<AsyncReadManager*>(self)->Run();
    return nullptr;
}

void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        AutoLock lock(m_Mutex);
        if (m_ShuttingDown)
        {
            // No signal is needed here: Wait returns at once for any status other than in
            // progress.
            command.status = kAsyncReadFailed;
            return;
        }
        // Set before the command becomes visible to the worker; set later, it could overwrite a
        // finished status.
        command.status = kAsyncReadInProgress;
        m_Pending.push_back(&command);
    }
    m_WakeUp.Signal();
}

void AsyncReadManager::Wait(AsyncReadCommand& command)
{
    if (command.status != kAsyncReadInProgress)
        return;
    {
        AutoLock lock(m_Mutex);
        if (command.status != kAsyncReadInProgress)
            return;
        // Raised under the mutex that Finish also runs under: either the status was already final
        // above, or Finish will see the flag and signal. Without the lock the wake-up could be
        // missed.
        command.waiting = true;
    }
    command.semaphore.Wait();
    // The signal came after the last touch of the worker; the manager may already be gone.
    command.waiting = false;
}

void AsyncReadManager::CloseCachedFile(const char* path)
{
    // The command can live on the stack because Wait does not return until the worker is done with
    // it. Reads queued earlier are handled before the close.
    AsyncReadCommand command;
    command.path = path;
    command.kind = kAsyncReadCommandCloseFile;
    Request(command);
    Wait(command);
}

void AsyncReadManager::Finish(AsyncReadCommand& command, int status)
{
    // Read the flag before publishing the status: a caller that polls may free the command
    // the moment it sees the status, while a waiter keeps it alive until the signal.
    const bool waiting = command.waiting;
    command.status = status;
    if (waiting)
        command.semaphore.Signal();
}

void AsyncReadManager::Run()
{
    CommandList commands(kMemFile);
    commands.reserve(16);
    for (;;)
    {
        m_WakeUp.Wait();
        if (m_Thread.IsQuitSignaled())
            break;
        {
            AutoLock lock(m_Mutex);
            // Copying the batch out lets other threads queue requests during the file work. Three
            // requests may be taken in one batch; the two leftover signals then just find an empty
            // queue.
            commands.assign(m_Pending.begin(), m_Pending.end());
            m_Pending.clear();
        }
        for (AsyncReadCommand* command : commands)
            Handle(*command);
        commands.clear();
    }
}

void AsyncReadManager::Handle(AsyncReadCommand& command)
{
    int status = kAsyncReadFailed;
    switch (command.kind)
    {
        case kAsyncReadCommandCloseAllFiles:
            m_Cache.CloseAll();
            status = kAsyncReadDone;
            break;
        case kAsyncReadCommandCloseFile:
            m_Cache.Close(command.path);
            status = kAsyncReadDone;
            break;
        case kAsyncReadCommandRead:
            // A short read counts as a failure: asking for 100 bytes and getting 50 ends as
            // kAsyncReadFailed.
            if (File* file = m_Cache.Get(command.path))
                status = file->ReadAt(command.offset, command.buffer, command.size) == command.size ? kAsyncReadDone
                                                                                                   : kAsyncReadFailed;
            break;
        default: break;
    }
    // Locked only after the file work, for the handshake with Wait. The command must not be
    // touched after Finish, since its owner may already have freed it.
    AutoLock lock(m_Mutex);
    Finish(command, status);
}

void CreateAsyncReadManager()
{
    if (!g_AsyncReadManager)
        g_AsyncReadManager = ORVEX_NEW(AsyncReadManager, kMemFile)();
}

void DestroyAsyncReadManager()
{
    ORVEX_DELETE(g_AsyncReadManager, kMemFile);
    g_AsyncReadManager = nullptr;
}

AsyncReadManager& GetAsyncReadManager()
{
    // Dereferenced unchecked, so the free functions below may be used only between
    // CreateAsyncReadManager and DestroyAsyncReadManager.
    return *g_AsyncReadManager;
}

void AsyncReadRequest(AsyncReadCommand& command)
{
    GetAsyncReadManager().Request(command);
}

void AsyncReadWait(AsyncReadCommand& command)
{
    GetAsyncReadManager().Wait(command);
}

void AsyncReadCloseCachedFile(const char* path)
{
    GetAsyncReadManager().CloseCachedFile(path);
}
