#pragma once
// What the engine supplies to the physics kit: its allocator, its error callback, the CPU
// dispatcher that runs kit tasks on the job queue, and the completion task of a step. One
// static instance of each serves the process.
#include <atomic>

#include "Platform/PhysicsKit/PhysicsKit.h"

/// Kit memory from the memory manager under "Physics", 16-aligned, on any thread.
class NovodexAllocator : public pkit::AllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

/// Kit errors into the central log: debug information as a plain message, debug and
/// performance warnings dropped, everything else an error with the kit's file and line.
class ErrorStream : public pkit::ErrorCallback
{
public:
    void reportError(pkit::ErrorCode code, const char* message, const char* file, int line) override;
};

/// Each kit task becomes one job of the job queue; nobody waits on its handle.
class PhysxJobDispatcher : public pkit::CpuDispatcher
{
public:
    void submitTask(pkit::BaseTask& task) override;
    uint32_t getWorkerCount() const override;
};

/// Tells the fixed step that a simulation has finished: its run sets the done byte.
class CompletionTask : public pkit::LightCpuTask
{
public:
    /// Count 1, the scene's task manager, no continuation, not done.
    void Prepare(pkit::Scene& scene);
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    pkit::Scene* GetScene() const { return m_Scene; }

    void run() override;
    const char* getName() const override { return "Completion Task"; }

private:
    pkit::Scene* m_Scene = nullptr;
    std::atomic<bool> m_Done{false};
};

NovodexAllocator& GetPhysicsAllocator();
ErrorStream& GetPhysicsErrorStream();
PhysxJobDispatcher& GetPhysicsJobDispatcher();
CompletionTask& GetPhysicsCompletionTask();
