/*
 * Connects the physics kit to the engine's memory manager, log and job queue through four
 * process-wide objects. Each task the kit submits becomes a job that runs the task and then
 * releases it. The completion task's run raises a flag that the stepping thread polls, so Prepare
 * has to clear that flag before each simulation.
 */
#include "Runtime/Physics/PhysicsKitCallbacks.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
NovodexAllocator g_Allocator;
ErrorStream g_ErrorStream;
PhysxJobDispatcher g_Dispatcher;
CompletionTask g_CompletionTask;

void RunKitTask(void* userData)
{
    pkit::BaseTask* task = static_cast<pkit::BaseTask*>(userData);
    task->run();
    // Release comes last: it gives up the task's reference, after which the task must not be
    // touched.
    task->release();
}
} // namespace

NovodexAllocator& GetPhysicsAllocator() { return g_Allocator; }
ErrorStream& GetPhysicsErrorStream() { return g_ErrorStream; }
PhysxJobDispatcher& GetPhysicsJobDispatcher() { return g_Dispatcher; }
CompletionTask& GetPhysicsCompletionTask() { return g_CompletionTask; }

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    return ORVEX_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

void NovodexAllocator::deallocate(void* ptr)
{
    ORVEX_FREE(kMemPhysics, ptr);
}

void ErrorStream::reportError(pkit::ErrorCode code, const char* message, const char* file, int line)
{
    switch (code)
    {
    case pkit::eDEBUG_INFO:
        LogString(message);
        break;
    case pkit::eDEBUG_WARNING:
    case pkit::ePERF_WARNING:
        break;
    default:
        LogMessage(message, 0, file != nullptr ? file : "", line, kError, 0);
        break;
    }
}

void PhysxJobDispatcher::submitTask(pkit::BaseTask& task)
{
    JobGroupHandle handle;
    ScheduleJob(handle, &RunKitTask, &task, kJobImmediate);
}

uint32_t PhysxJobDispatcher::getWorkerCount() const
{
    return uint32_t(GetWorkerJobQueueThreadCount());
}

void CompletionTask::Prepare(pkit::Scene& scene)
{
    setContinuation(*scene.getTaskManager(), nullptr);
    m_Scene = &scene;
    m_Done.store(false, std::memory_order_release);
}

void CompletionTask::run()
{
    // This release store pairs with the acquire load in IsDone, so a thread that sees true also
    // sees what this thread wrote before it.
    m_Done.store(true, std::memory_order_release);
}
