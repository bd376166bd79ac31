#pragma once
// Job functions, the handle of a scheduled group, and the scheduling kinds.
#include <cstdint>

struct JobGroup;

typedef void (*JobFunc)(void* userData);
typedef void (*JobForEachFunc)(void* userData, unsigned index);

/// A scheduled group: null means nothing to wait for. The version is the group's tag at
/// scheduling time plus 2; a recycled group simply reads as complete.
struct JobGroupHandle
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool IsValid() const { return group != nullptr; }
};

enum JobScheduleFlags : int32_t
{
    kJobQueued = 0,         ///< through the pending queue: one worker takes the whole group
    kJobImmediate = 1,      ///< jobs go straight onto the ready stack
    kJobSkipDefaultDependency = 2, ///< added to a kind; behaves like no dependency
    kJobMainThread = 4,     ///< runs only on the main thread, from ExecuteMainThreadJobs
    kJobKindMask = 5,
};

struct JobListEntry
{
    JobFunc jobFunction;
    void* userData;
};
