/*
 * Owns the real graphics device and, in threaded use, the render thread that drives it. The
 * startup calls register the device and give up its ownership; ThreadEntry takes it, runs the
 * command loop and gives it up again for the destructor. Display lists form a stack: entering one
 * makes a reader over its bytes current, leaving it goes back to the level below or to the command
 * stream. A fence counter and a locked statistics snapshot carry results to other threads, and
 * copied job instructions are held until the geometry jobs are complete.
 */
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <cstdio>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

// A depth below 1 is raised to 1, so 0 still leaves room for one list. Both arrays are sized by
// the corrected m_MaxDepth, not by the argument.
GfxDeviceWorker::GfxDeviceWorker(int maxDepth, CrossThreadStreamBuffer* commandStream)
    : m_Scratch(kMemDynamicArray),
      m_CurrentReader(commandStream),
      m_CommandStream(commandStream),
      m_MaxDepth(maxDepth > 0 ? maxDepth : 1),
      m_JobInstructionBlocks(kMemGfxThread)
{
    m_StatsSnapshot.ResetFrame();
    m_DisplayListReaders = static_cast<CrossThreadStreamBuffer**>(
        ORVEX_MALLOC(kMemGfxThread, sizeof(CrossThreadStreamBuffer*) * size_t(m_MaxDepth)));
    m_PlayingLists =
        static_cast<ThreadedDisplayList**>(ORVEX_MALLOC(kMemGfxThread, sizeof(ThreadedDisplayList*) * size_t(m_MaxDepth)));
    for (int i = 0; i < m_MaxDepth; ++i)
    {
        m_DisplayListReaders[i] = ORVEX_NEW(CrossThreadStreamBuffer, kMemGfxThread)();
        m_PlayingLists[i] = nullptr;
    }
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        // Nothing here ends the loop: Run returns only once a quit command has been executed, so
        // that command must be sent before destruction.
        m_Thread->Join(false);
        ORVEX_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
        if (m_RealDevice != nullptr)
            m_RealDevice->AcquireThreadOwnership();
    }
    if (m_RealDevice != nullptr)
    {
        SetRealGfxDeviceThreadOwner();
        // Jobs read the kept instruction blocks, so they have to be complete before the blocks are
        // freed.
        m_RealDevice->CompleteAllGeometryJobs();
        FreeJobInstructions();
        if (GetRealGfxDeviceUnchecked() == m_RealDevice)
            DestroyRealGfxDevice();
        else
            ORVEX_DELETE(m_RealDevice, kMemGfxDevice);
        m_RealDevice = nullptr;
    }
    for (int i = 0; i < m_MaxDepth; ++i)
    {
        // Lists still open at shutdown never reach LeaveDisplayList, so their references are
        // dropped here.
        if (m_PlayingLists[i] != nullptr)
            m_PlayingLists[i]->ReleaseAndDelete();
        ORVEX_DELETE(m_DisplayListReaders[i], kMemGfxThread);
    }
    ORVEX_FREE(kMemGfxThread, m_DisplayListReaders);
    ORVEX_FREE(kMemGfxThread, m_PlayingLists);
}

GfxDevice* GfxDeviceWorker::Startup(GfxDeviceRenderer renderer, bool threaded, bool realDeviceArgument)
{
    return StartupWith(CreateRealGfxDevice(renderer, realDeviceArgument), threaded);
}

GfxDevice* GfxDeviceWorker::StartupWith(GfxDevice* device, bool threaded)
{
    if (device == nullptr)
        return nullptr;
    m_RealDevice = device;
    SetRealGfxDevice(device);
    if (!threaded)
        return device;
    m_Thread = ORVEX_NEW(Thread, kMemGfxThread)();
    m_Thread->SetName("OrvexGfxDeviceWorker");
    // Ownership must be given up before the thread starts, because ThreadEntry takes it as its
    // first step.
    device->ReleaseThreadOwnership();
    m_Thread->Start(&GfxDeviceWorker::ThreadEntry, this, 0, GetThreadProcessor());
    m_Thread->SetPriority(ThreadPriority(GetThreadPriority()));
    return device;
}

void* GfxDeviceWorker::ThreadEntry(void* self)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(self);
    worker->m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwner();
    if (worker->m_RealDevice->IsThreadable())
        static_cast<GfxThreadableDevice*>(worker->m_RealDevice)->SetRenderingFromWorkerThread(true);
    worker->Run();
    // The context leaves with the thread, so that the destructor's thread can take it.
    worker->m_RealDevice->ReleaseThreadOwnership();
    return nullptr;
}

void GfxDeviceWorker::OnUnhandledCommand(uint32_t lastCommand, uint32_t command, CrossThreadStreamBuffer&)
{
    char message[96];
    std::snprintf(message, sizeof(message), "Gfx command not handled: %d (Last command: %d)", int(command),
                  int(lastCommand));
    ErrorString(message);
}

// Takes over one reference to the list and holds it until LeaveDisplayList. With a maximum of 4,
// depths 0 to 3 are accepted and a fifth nested call is refused.
bool GfxDeviceWorker::EnterDisplayList(ThreadedDisplayList* list)
{
    if (m_Depth >= m_MaxDepth)
    {
        // The caller's reference goes with the refused call: nothing will end this list.
        ErrorString("Display lists nest too deeply: the call is skipped");
        list->ReleaseAndDelete();
        return false;
    }
    m_PlayingLists[m_Depth] = list;
    CrossThreadStreamBuffer* reader = m_DisplayListReaders[m_Depth];
    reader->CreateFromMemory(list->GetBytes(), list->GetSize());
    m_CurrentReader = reader;
    ++m_Depth;
    return true;
}

void GfxDeviceWorker::LeaveDisplayList()
{
    if (m_Depth <= 0)
    {
        ErrorString("Display list end without a display list");
        return;
    }
    // After the decrement m_Depth names the level being left: from 2 it becomes 1, slot 1 is
    // emptied and reader 0 resumes; from 1 it becomes 0 and the command stream resumes.
    --m_Depth;
    ThreadedDisplayList* list = m_PlayingLists[m_Depth];
    m_PlayingLists[m_Depth] = nullptr;
    m_DisplayListReaders[m_Depth]->Release();
    m_CurrentReader = m_Depth > 0 ? m_DisplayListReaders[m_Depth - 1] : m_CommandStream;
    if (list != nullptr)
        list->ReleaseAndDelete();
}

void GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    // The signed difference keeps the comparison right when the counter wraps: fence 2 against
    // count 0xFFFFFFFF gives 3 and waits, fence 5 against count 7 gives -2 and passes. The loop
    // tests again after each wake, since a signal may belong to an earlier fence.
    while (int32_t(fence - m_CPUFence.load(std::memory_order_acquire)) > 0)
        m_Semaphores[kSemaphoreFence].Wait();
}

void GfxDeviceWorker::PassCPUFence()
{
    m_CPUFence.fetch_add(1, std::memory_order_acq_rel);
    m_Semaphores[kSemaphoreFence].Signal();
}

void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& destination)
{
    m_StatsMutex.Lock();
    destination.CopyFrameStatsFrom(m_StatsSnapshot);
    m_StatsMutex.Unlock();
}

void GfxDeviceWorker::SnapshotStats()
{
    m_StatsMutex.Lock();
    m_StatsSnapshot.CopyFrameStatsFrom(m_RealDevice->GetFrameStats());
    m_StatsMutex.Unlock();
}

void GfxDeviceWorker::FreeScratch()
{
    m_Scratch = dynamic_array<uint8_t>(kMemDynamicArray);
}

GeometryJobInstruction* GfxDeviceWorker::KeepJobInstructions(const GeometryJobInstruction* instructions, int count)
{
    // An empty request gives null, which the scheduling handlers take as nothing to schedule.
    if (count <= 0)
        return nullptr;
    GeometryJobInstruction* block = static_cast<GeometryJobInstruction*>(
        ORVEX_MALLOC(kMemGfxThread, sizeof(GeometryJobInstruction) * size_t(count)));
    std::memcpy(static_cast<void*>(block), instructions, sizeof(GeometryJobInstruction) * size_t(count));
    m_JobInstructionBlocks.push_back(block);
    return block;
}

void GfxDeviceWorker::FreeJobInstructions()
{
    // Call this only when all geometry jobs are complete; pointers returned by KeepJobInstructions
    // are dead afterwards.
    for (GeometryJobInstruction* block : m_JobInstructionBlocks)
        ORVEX_FREE(kMemGfxThread, block);
    m_JobInstructionBlocks.clear();
}
