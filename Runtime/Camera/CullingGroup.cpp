/*
 * Tests groups of spheres against a camera and reports changed spheres to managed code. Each
 * sphere has one state byte, holding a distance band and a visible bit. CullAndSendEvents disposes
 * the groups queued by finalizers, has ScheduleCullingGroupJobs spread the spheres over parallel
 * blocks, waits, then compares current with previous states and sends the differences. A group
 * disposed from inside an event is kept until that loop ends. The single manager in s_Manager
 * lists groups by pointer, and a listed group takes itself off in its destructor.
 */
#include "Runtime/Camera/CullingGroup.h"

#include <cmath>

#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/OcclusionCulling.h"
#include "Runtime/Core/Jobs/BatchAppend.h"
#include "Runtime/Core/Jobs/JobBlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
CullingGroupManager* s_Manager = nullptr;

void CreateManagerCallback(void*)
{
    CreateCullingGroupManager();
}

void DestroyManagerCallback(void*)
{
    DestroyCullingGroupManager();
}

InitCleanupRegistrar s_Registrar(&CreateManagerCallback, &DestroyManagerCallback, 0);

void SendThroughGroup(CullingGroup& group, const CullingGroupStateChange* changes, int count)
{
    group.SendStateChanges(changes, count);
}
} // namespace

// ---- group ------------------------------------------------------------------------------
CullingGroup::CullingGroup(ScriptingGCHandle managedObject, ScriptingGCHandle secondHandle)
    : m_ManagedObject(managedObject), m_States(kMemCulling), m_PreviousStates(kMemCulling),
      m_BandThresholds(kMemCulling), m_SecondHandle(secondHandle)
{
}

CullingGroup::~CullingGroup()
{
    // An index of -1 means the group is not listed. A listed one must leave before its memory
    // goes, or the manager would keep a dangling pointer.
    if (m_ManagerIndex != -1 && s_Manager)
        s_Manager->RemoveGroup(*this);
    if (m_ManagedObject)
        FreeScriptingGCHandle(m_ManagedObject);
    if (m_SecondHandle)
        FreeScriptingGCHandle(m_SecondHandle);
}

void CullingGroup::SendStateChanges(const CullingGroupStateChange* changes, int count)
{
    const ScriptingMethodPtr method = GetCommonScriptingClasses().cullingGroupSendEvents;
    // The handle may have no target any more; the batch is then dropped.
    const ScriptingObjectPtr target = m_ManagedObject ? GetScriptingGCHandleTarget(m_ManagedObject) : nullptr;
    if (!method || !target)
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(target);
    // The managed side gets the caller's array itself, not a copy. CullAndSendEvents clears and
    // refills that array for the next batch, so the pointer is good only during the call.
    invocation.arguments.AddIntPtr(const_cast<CullingGroupStateChange*>(changes));
    invocation.arguments.AddInt(count);
    // An exception leaving this call would cut the loop in CullAndSendEvents short, with
    // m_SendingEvents still set and deferred groups not deleted.
    invocation.InvokeIgnoringException();
}

void CullingGroup::SetSpheres(const Vector4f* spheres, int count)
{
    // The sphere array is borrowed, so the caller has to keep it alive while the group uses it. A
    // null pointer or a count below 1 gives an empty group.
    m_Spheres = spheres;
    m_SphereCount = spheres && count > 0 ? count : 0;
    // Both state arrays get the sphere count as their length, because CullAndSendEvents compares
    // them index by index.
    m_States.resize_initialized(static_cast<size_t>(m_SphereCount), 0);
    m_PreviousStates.resize_initialized(static_cast<size_t>(m_SphereCount), 0);
}

// Stores squared distances, each four times: 10 and 20 become four entries of 100 and four of 400.
// The cap on the count matters because n thresholds give bands 0 to n, and band n must still fit
// in kCullingGroupBandMask.
void CullingGroup::SetBandDistances(const float* distances, int count)
{
    m_BandThresholds.clear();
    for (int i = 0; i < count && i < kCullingGroupBandMask; ++i)
        for (int lane = 0; lane < 4; ++lane)
            m_BandThresholds.push_back(distances[i] * distances[i]);
}

Vector3f CullingGroup::GetReferencePosition() const
{
    // A reference transform takes precedence over the fixed point.
    if (const Orvex::Transform* transform = m_ReferenceTransform)
        return transform->GetPosition();
    return m_ReferencePoint;
}

// ---- jobs -------------------------------------------------------------------------------
namespace
{
// Flags that combine: a value of 3 does both tests, 0 only clears the visible bit.
enum GroupCullMode : int32_t
{
    kGroupVisibility = 1,
    kGroupDistanceBands = 2,
};

// What the workers need to know of one group. The pointers lead into the group's own arrays, so
// the group must neither be deleted nor given new spheres before the fence is done.
struct GroupRecord
{
    const Vector4f* spheres;
    uint8_t* states;
    int32_t mode;
    Vector3f referencePosition;
    const float* thresholds; ///< each squared distance four times
    int32_t bandCount;
    // When false, a sphere past the last threshold loses its visible bit even if it is in view.
    // With two thresholds that is band 2.
    bool keepBeyondLastBand;
};

// A run of consecutive spheres of one group within one block. A group split over several blocks
// has several entries.
struct GroupEntry
{
    int32_t group;
    int32_t firstSphere;
    int32_t count;
};

struct alignas(16) GroupJobData
{
    const SceneCullingParameters* parameters;
    void* occlusionVisibility;
    const bool* useOcclusion;
    dynamic_array<GroupRecord> groups{kMemTempJobAlloc};
    dynamic_array<GroupEntry> entries{kMemTempJobAlloc};
    dynamic_array<int32_t> blockFirstEntry = dynamic_array<int32_t>(kMemTempJobAlloc); ///< block b: entries [b], [b + 1])
};

void AssignBands(const GroupRecord& group, int first, int end)
{
    for (int i = first; i < end; ++i)
    {
        const Vector4f& s = group.spheres[i];
        const Vector3f delta = Vector3f(s.x, s.y, s.z) - group.referencePosition;
        // Squared distance minus squared radius, which avoids a square root. At distance 15 with
        // radius 0 the value is 225, above 100 but not 400, so band 1; with radius 12 it is 81, so
        // band 0. A value equal to a threshold stays in the nearer band.
        const float value = SqrMagnitude(delta) - s.w * s.w;
        int band = 0;
        for (int b = 0; b < group.bandCount; ++b)
            band += value > group.thresholds[4 * b] ? 1 : 0;
        // The plain store also wipes the visible bit of the last cull, so bands have to be
        // assigned before the visibility test, not after it.
        group.states[i] = static_cast<uint8_t>(band);
    }
}

// Processes the entries of one block. Blocks cover separate sphere ranges, so they write to the
// shared state arrays without a lock.
void CullGroupBlock(void* userData, unsigned block)
{
    GroupJobData& data = *static_cast<GroupJobData*>(userData);
    // Read through the pointer when the job runs; if the flag is off by then, the block uses
    // CullSpheresInRange.
    const bool occlusion = LoadUseOcclusionCulling(*data.useOcclusion);
    IOcclusionCulling* service = occlusion ? GetIOcclusionCulling() : nullptr;
    for (int e = data.blockFirstEntry[block]; e < data.blockFirstEntry[block + 1]; ++e)
    {
        const GroupEntry& entry = data.entries[e];
        const GroupRecord& group = data.groups[entry.group];
        const int first = entry.firstSphere, end = entry.firstSphere + entry.count;
        if (group.mode & kGroupDistanceBands)
            AssignBands(group, first, end);
        if (group.mode & kGroupVisibility)
        {
            if (service)
                service->QuerySpheres(group.spheres, first, end, data.occlusionVisibility, group.states,
                                      kCullingGroupVisibleBit);
            else
                CullSpheresInRange(*data.parameters, group.spheres, first, end, group.states,
                                   kCullingGroupVisibleBit, true);
        }
        else if (!(group.mode & kGroupDistanceBands))
        {
            // Another camera's group without bands: only the visible bit is dropped. No event is
            // sent for it in this cull, and its own camera's cull tests visibility again before
            // comparing.
            for (int i = first; i < end; ++i)
                group.states[i] &= kCullingGroupBandMask;
        }
        // Only groups with bands have a last band to be beyond.
        if ((group.mode & kGroupDistanceBands) && !group.keepBeyondLastBand)
            for (int i = first; i < end; ++i)
                if ((group.states[i] & kCullingGroupBandMask) >= group.bandCount)
                    group.states[i] &= kCullingGroupBandMask;
    }
}

// Serves both as the completion callback of the block jobs and as the exit for a cull without
// spheres. The data was built with placement new, so its destructor has to be called by hand.
void FreeGroupJobData(void* userData)
{
    GroupJobData* data = static_cast<GroupJobData*>(userData);
    data->~GroupJobData();
    ORVEX_FREE(kMemTempJobAlloc, data);
}
} // namespace

void ScheduleCullingGroupJobs(JobGroupHandle& fence, const SceneCullingParameters& parameters,
                              int cameraInstanceID, CullingOutput& output,
                              const dynamic_array<CullingGroup*>& groups, JobGroupHandle dependsOn)
{
    // With no groups, or no spheres in them, the fence stays as the caller passed it.
    if (groups.empty())
        return;
    auto* data = new (ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(GroupJobData), 16)) GroupJobData();
    data->parameters = &parameters;
    data->occlusionVisibility = nullptr;
    data->useOcclusion = &output.useOcclusionCulling;
    if (LoadUseOcclusionCulling(output.useOcclusionCulling))
        if (IOcclusionCulling* service = GetIOcclusionCulling())
            data->occlusionVisibility = service->GetVisibility(output.occlusionQuery, parameters, output);

    size_t total = 0;
    for (CullingGroup* group : groups)
    {
        GroupRecord& record = data->groups.push_back();
        record.spheres = group->GetSpheres();
        record.states = group->GetStates();
        record.bandCount = group->GetBandCount();
        record.mode = kGroupVisibility | (record.bandCount > 0 ? kGroupDistanceBands : 0);
        // A group aimed at another camera still gets its distance bands in this cull, just no
        // visibility test.
        if (group->GetTargetCamera() != cameraInstanceID)
            record.mode &= ~kGroupVisibility;
        // Resolved here so that the workers use a plain position and do not touch the transform.
        record.referencePosition = record.bandCount > 0 ? group->GetReferencePosition() : Vector3f();
        record.thresholds = group->GetBandThresholds();
        record.keepBeyondLastBand = group->GetKeepBeyondLastBand();
        total += static_cast<size_t>(group->GetSphereCount());
    }
    if (total == 0)
    {
        FreeGroupJobData(data);
        return;
    }

    const int jobs = CalculateJobCountForItems(total, kMinRenderersPerCullingJob);
    // Rounded up: 1000 spheres in 3 jobs give 1002 / 3 = 334 per block. Blocks of 333 would hold
    // only 999 and leave one sphere over.
    BatchAppendState state{(total + jobs - 1) / jobs};
    dynamic_array<BatchItemRange> ranges(kMemTempAlloc);
    dynamic_array<size_t> rangeBlocks(kMemTempAlloc);
    for (size_t g = 0; g < groups.size(); ++g)
    {
        // The state is carried from group to group, so a block can hold the end of one group and
        // the start of the next.
        const AppendedBatchRanges appended = AppendItemRangesToBlocks(
            state, static_cast<size_t>(groups[g]->GetSphereCount()), ranges, rangeBlocks);
        int32_t sphere = 0;
        for (size_t r = appended.firstRange; r < appended.firstRange + appended.rangeCount; ++r)
        {
            // One entry per range, in the same order, so a range index is also an entry index.
            // Ranges of 334 and 166 spheres give entries starting at sphere 0 and 334.
            data->entries.push_back(
                GroupEntry{static_cast<int32_t>(g), sphere, static_cast<int32_t>(ranges[r].count)});
            sphere += static_cast<int32_t>(ranges[r].count);
        }
    }
    const int blocks = static_cast<int>(rangeBlocks.empty() ? 0 : rangeBlocks.back() + 1);
    // One element more than there are blocks, all preset to the range count, so the last one
    // serves as the end of the last block.
    data->blockFirstEntry.resize_initialized(static_cast<size_t>(blocks) + 1,
                                             static_cast<int32_t>(ranges.size()));
    // Goes backwards so that the lowest range of a block is written last and stays. Range blocks
    // 0, 0, 1 give first entries 0, 2 and the end value 3.
    for (size_t r = ranges.size(); r-- > 0;)
        data->blockFirstEntry[rangeBlocks[r]] = static_cast<int32_t>(r);
    // FreeGroupJobData frees the data when the blocks are done, so it must not be touched after
    // this call.
    ScheduleParallelForJobAfter(fence, &CullGroupBlock, data, blocks, dependsOn, &FreeGroupJobData);
}

// ---- manager ----------------------------------------------------------------------------
CullingGroupManager::CullingGroupManager()
    : m_Groups(kMemDynamicArray), m_Finalized(kMemCulling), m_Deferred(kMemCulling),
      m_Sender(&SendThroughGroup)
{
}

CullingGroupManager::~CullingGroupManager()
{
    // The groups are not owned here. An index of -1 keeps their destructors from looking for a
    // manager later.
    for (CullingGroup* group : m_Groups)
        group->SetManagerIndex(-1);
}

void CullingGroupManager::SetEventSender(EventSender sender)
{
    // A null sender restores the default, so m_Sender can be called without a test.
    m_Sender = sender ? sender : &SendThroughGroup;
}

void CullingGroupManager::AddGroup(CullingGroup& group)
{
    // Adding a listed group again does nothing, which keeps each group in the list once.
    if (group.GetManagerIndex() != -1)
        return;
    group.SetManagerIndex(static_cast<int>(m_Groups.size()));
    m_Groups.push_back(&group);
}

void CullingGroupManager::RemoveGroup(CullingGroup& group)
{
    const int index = group.GetManagerIndex();
    // The pointer comparison makes sure the index really belongs to this group before anything is
    // moved.
    if (index < 0 || static_cast<size_t>(index) >= m_Groups.size() || m_Groups[index] != &group)
        return;
    // The last group fills the gap: removing A from A, B, C leaves C, B. If the group is itself
    // the last, it briefly gets its own index back, so the -1 has to be set at the end.
    CullingGroup* last = m_Groups.back();
    m_Groups[index] = last;
    last->SetManagerIndex(index);
    m_Groups.pop_back();
    group.SetManagerIndex(-1);
}

// Only queues, because deleting would change m_Groups, which this mutex does not guard.
void CullingGroupManager::QueueFinalizedGroup(CullingGroup* group)
{
    AutoLock lock(m_FinalizedMutex);
    m_Finalized.push_back(group);
}

void CullingGroupManager::DestroyFinalizedGroups()
{
    dynamic_array<CullingGroup*> finalized(kMemCulling);
    {
        AutoLock lock(m_FinalizedMutex);
        // The list is taken under the lock and the groups are deleted outside it, so a finalizer
        // waits only for the move.
        finalized = std::move(m_Finalized);
        m_Finalized = dynamic_array<CullingGroup*>(kMemCulling);
    }
    for (CullingGroup* group : finalized)
        DisposeCullingGroup(group);
}

void CullingGroupManager::CullAndSendEvents(const SceneCullingParameters& parameters, int cameraInstanceID,
                                            CullingOutput& output, JobGroupHandle dependsOn)
{
    // Done before scheduling, so that finalized groups have left m_Groups when the jobs are built.
    DestroyFinalizedGroups();
    JobGroupHandle fence;
    ScheduleCullingGroupJobs(fence, parameters, cameraInstanceID, output, m_Groups, dependsOn);
    WaitForJobGroup(fence);

    // A script may dispose groups from its event: they stay alive, listed, until the loop ends.
    dynamic_array<CullingGroupStateChange> changes(kMemTempAlloc);
    m_SendingEvents = true;
    // The index and the size read on each turn keep the loop valid if an event adds a group and
    // the array grows.
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        CullingGroup& group = *m_Groups[g];
        // For another camera's group the previous states are left alone, so its changes stay
        // pending until its own camera culls.
        if (group.GetTargetCamera() != cameraInstanceID || group.IsDestroyPending())
            continue;
        const int count = group.GetSphereCount();
        uint8_t* current = group.GetStates();
        uint8_t* previous = group.GetPreviousStates();
        // The first pass reports changed spheres that are visible now, the second the changed ones
        // that are not. A sphere going from visible to hidden is therefore sent in the second
        // batch.
        for (int pass = 0; pass < 2; ++pass)
        {
            changes.clear();
            for (int i = 0; i < count; ++i)
            {
                const bool visible = (current[i] & kCullingGroupVisibleBit) != 0;
                if (current[i] == previous[i] || (pass == 0 && !visible))
                    continue;
                changes.push_back(CullingGroupStateChange{i, previous[i], current[i], {0, 0}});
                // Updated at once, so the second pass does not report the sphere again.
                previous[i] = current[i];
            }
            // Tested again for each batch, because the first one may have disposed the group. A
            // batch without changes is still sent, with a count of 0.
            if (!group.IsDestroyPending())
                m_Sender(group, changes.data(), static_cast<int>(changes.size()));
        }
    }
    // Must be cleared before the loop below: while it is set, DisposeCullingGroup returns without
    // deleting a group already marked pending.
    m_SendingEvents = false;
    dynamic_array<CullingGroup*> deferred(std::move(m_Deferred));
    m_Deferred = dynamic_array<CullingGroup*>(kMemCulling);
    for (CullingGroup* group : deferred)
        DisposeCullingGroup(group);
}

void CullingGroupManager::DeferDestruction(CullingGroup& group)
{
    group.SetDestroyPending();
    m_Deferred.push_back(&group);
}

CullingGroupManager* GetCullingGroupManager()
{
    return s_Manager;
}

void CreateCullingGroupManager()
{
    if (!s_Manager)
        s_Manager = ORVEX_NEW(CullingGroupManager, kMemCulling)();
}

void DestroyCullingGroupManager()
{
    if (!s_Manager)
        return;
    s_Manager->DestroyFinalizedGroups(); // while the groups can still leave the list
    CullingGroupManager* manager = s_Manager;
    // Cleared before the delete, so code reached from the destructor finds no manager.
    s_Manager = nullptr;
    ORVEX_DELETE(manager, kMemCulling);
}

void DisposeCullingGroup(CullingGroup* group)
{
    if (group && s_Manager && s_Manager->IsSendingEvents())
    {
        // A second dispose during the same events is ignored; queuing the group twice would delete
        // it twice.
        if (!group->IsDestroyPending())
            s_Manager->DeferDestruction(*group);
        return;
    }
    ORVEX_DELETE(group, kMemCulling);
}

void FinalizeUndisposedCullingGroup(CullingGroup* group)
{
    ErrorString(
        "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This "
        "will likely result in a crash.");
    // The error is reported even for a null group; only the queuing is skipped.
    if (!group)
        return;
    if (CullingGroupManager* manager = s_Manager)
        manager->QueueFinalizedGroup(group);
    else
        DisposeCullingGroup(group); // no manager left: nothing on the main thread refers to it
}
