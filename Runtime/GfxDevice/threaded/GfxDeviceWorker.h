#pragma once
// The render-thread side of the threaded device: owns the real device, reads the command
// stream command by command and performs each on it; answers synchronous commands on
// semaphore 4, presents on 0 and CPU fences on 2; keeps the real device's statistics for the
// main thread; replays display lists. Without a thread it only replays display lists on the
// calling thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GeometryJobs.h"

class CrossThreadStreamBuffer;
class GfxCommandReader;
class GfxDevice;
class Thread;
class ThreadedDisplayList;

class GfxDeviceWorker
{
public:
    enum
    {
        kSemaphorePresent = 0,
        kSemaphoreFence = 2,
        kSemaphoreReply = 4,
        kSemaphoreCount = 5,
    };
    static constexpr int kDefaultMaxDepth = 4;

    GfxDeviceWorker(int maxDepth, CrossThreadStreamBuffer* commandStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    virtual void OnUnhandledCommand(uint32_t lastCommand, uint32_t command, CrossThreadStreamBuffer& stream);
    virtual int GetThreadProcessor() const { return -1; }
    virtual int GetThreadPriority() const { return 2; }
    /// The command loop, until the quit command.
    virtual void Run();

    /// Creates and registers the real device; with `threaded`, starts the render thread and
    /// hands it the device. Null when the device cannot be created (nothing is started).
    GfxDevice* Startup(GfxDeviceRenderer renderer, bool threaded, bool realDeviceArgument = false);
    /// The same with a device already made (owned from now on): registered, and handed to
    /// the render thread when threaded.
    GfxDevice* StartupWith(GfxDevice* device, bool threaded);
    /// Reads and executes one command.
    void RunCommand(CrossThreadStreamBuffer& stream);
    /// Replays a list to its end on the calling thread (a client that is not threaded).
    void CallDisplayList(ThreadedDisplayList* list);
    void WaitForSignal() { m_Semaphores[kSemaphoreReply].Wait(); }
    void WaitForSemaphore(int index) { m_Semaphores[index].Wait(); }
    void WaitOnCPUFence(uint32_t fence);
    void GetLastFrameStats(GfxDeviceStats& destination);

    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    bool IsRunningThreaded() const { return m_Thread != nullptr; }
    int GetDepth() const { return m_Depth; }
    /// The streamed payload's destination; emptied after every texture upload.
    const dynamic_array<uint8_t>& GetScratch() const { return m_Scratch; }
    uint32_t GetCPUFenceCount() const { return m_CPUFence.load(std::memory_order_acquire); }
    /// Id of the command executed last, process-wide.
    static uint32_t GetLastCommand();

    // The command handlers' access.
    CrossThreadStreamBuffer* GetCurrentReader() const { return m_CurrentReader; }
    CrossThreadStreamBuffer* GetCommandStream() const { return m_CommandStream; }
    dynamic_array<uint8_t>& Scratch() { return m_Scratch; }
    void FreeScratch();
    void Signal(int index) { m_Semaphores[index].Signal(); }
    void PassCPUFence();
    void SetQuit() { m_Quit = true; }
    void SwitchReader(CrossThreadStreamBuffer* reader) { m_CurrentReader = reader; }
    /// Pushes a list's level (false and an error when every level is in use) and pops it.
    bool EnterDisplayList(ThreadedDisplayList* list);
    void LeaveDisplayList();
    void SnapshotStats();
    /// Geometry-job instructions copied out of the stream, by fence index: jobs read them
    /// until their fence completes, long after the stream's bytes are reused.
    GeometryJobInstruction* KeepJobInstructions(const GeometryJobInstruction* instructions, int count);
    void FreeJobInstructions();

private:
    static void* ThreadEntry(void* self);

    dynamic_array<uint8_t> m_Scratch;
    Semaphore m_Semaphores[kSemaphoreCount];
    Mutex m_StatsMutex;
    GfxDeviceStats m_StatsSnapshot;
    GfxDevice* m_RealDevice = nullptr;
    Thread* m_Thread = nullptr;
    CrossThreadStreamBuffer* m_CurrentReader;
    CrossThreadStreamBuffer* m_CommandStream;
    CrossThreadStreamBuffer** m_DisplayListReaders;
    ThreadedDisplayList** m_PlayingLists;
    int m_Depth = 0;
    int m_MaxDepth;
    std::atomic<uint32_t> m_CPUFence{0};
    bool m_Quit = false;
    /// One block per scheduling command, freed when all jobs are complete.
    dynamic_array<GeometryJobInstruction*> m_JobInstructionBlocks;
};
