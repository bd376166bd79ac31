#pragma once
// Culling groups: a script's own bounding spheres, culled for one target camera. Each sphere
// has a state byte (bit 7 visible, bits 0..6 its distance band); after the target camera's
// cull the group is told which spheres changed. Groups and their manager are main-thread
// data: a group that reaches its managed finaliser undisposed is only queued there, and the
// main thread destroys it before its next cull.
#include <cstdint>

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/PPtr.h"

namespace Orvex
{
class Transform;
}

constexpr uint8_t kCullingGroupVisibleBit = 0x80;
constexpr uint8_t kCullingGroupBandMask = 0x7F;

/// What the script receives per changed sphere (8 bytes).
struct CullingGroupStateChange
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupStateChange) == 8, "the managed event record");

class CullingGroup
{
public:
    CullingGroup(ScriptingGCHandle managedObject = 0, ScriptingGCHandle secondHandle = 0);
    /// Leaves the manager (the last group takes this one's place), frees both GC handles.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    /// Invokes the managed group's event method with the records; also for a count of 0.
    void SendStateChanges(const CullingGroupStateChange* changes, int count);

    // ---- configuration: the spheres stay the caller's ----
    void SetSpheres(const Vector4f* spheres, int count);
    void SetTargetCamera(int cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    /// Band limits as distances; kept squared, each four times in a row.
    void SetBandDistances(const float* distances, int count);
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    void SetReferenceTransform(PPtr<Orvex::Transform> transform) { m_ReferenceTransform = transform; }
    void SetKeepBeyondLastBand(bool keep) { m_KeepBeyondLastBand = keep; }

    int GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int index) { m_ManagerIndex = index; }
    int GetTargetCamera() const { return m_TargetCamera; }
    const Vector4f* GetSpheres() const { return m_Spheres; }
    int GetSphereCount() const { return m_SphereCount; }
    uint8_t* GetStates() { return m_States.data(); }
    uint8_t* GetPreviousStates() { return m_PreviousStates.data(); }
    int GetBandCount() const { return static_cast<int>(m_BandThresholds.size() / 4); }
    const float* GetBandThresholds() const { return m_BandThresholds.data(); }
    bool GetKeepBeyondLastBand() const { return m_KeepBeyondLastBand; }
    /// The reference Transform's position when it resolves, else the reference point.
    Vector3f GetReferencePosition() const;
    ScriptingGCHandle GetManagedObject() const { return m_ManagedObject; }
    /// Disposed while its manager sent events: destroyed once the sending is over.
    bool IsDestroyPending() const { return m_DestroyPending; }
    void SetDestroyPending() { m_DestroyPending = true; }

private:
    ScriptingGCHandle m_ManagedObject;
    int32_t m_ManagerIndex = -1;
    int32_t m_TargetCamera = 0;
    const Vector4f* m_Spheres = nullptr;
    int32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint;
    PPtr<Orvex::Transform> m_ReferenceTransform;
    dynamic_array<float> m_BandThresholds;
    bool m_KeepBeyondLastBand = false;
    ScriptingGCHandle m_SecondHandle;
    bool m_DestroyPending = false;
};

class CullingGroupManager
{
public:
    /// How the events reach the script; the default is CullingGroup::SendStateChanges.
    typedef void (*EventSender)(CullingGroup& group, const CullingGroupStateChange* changes, int count);

    CullingGroupManager();
    ~CullingGroupManager(); ///< groups still listed are left to their owners
    CullingGroupManager(const CullingGroupManager&) = delete;
    CullingGroupManager& operator=(const CullingGroupManager&) = delete;

    void AddGroup(CullingGroup& group);
    void RemoveGroup(CullingGroup& group);
    const dynamic_array<CullingGroup*>& GetGroups() const { return m_Groups; }

    /// Destroys the queued groups, culls every group, and sends the target camera's groups
    /// their changes: visible spheres first, then the others.
    void CullAndSendEvents(const SceneCullingParameters& parameters, int cameraInstanceID,
                           CullingOutput& output, JobGroupHandle dependsOn);
    /// Any thread: the group waits for the main thread's next DestroyFinalizedGroups.
    void QueueFinalizedGroup(CullingGroup* group);
    void DestroyFinalizedGroups();
    void SetEventSender(EventSender sender);
    /// True while CullAndSendEvents calls the scripts; a group disposed then is destroyed after.
    bool IsSendingEvents() const { return m_SendingEvents; }
    void DeferDestruction(CullingGroup& group);

private:
    dynamic_array<CullingGroup*> m_Groups;
    Mutex m_FinalizedMutex;
    dynamic_array<CullingGroup*> m_Finalized; ///< guarded by m_FinalizedMutex
    dynamic_array<CullingGroup*> m_Deferred;  ///< disposed by scripts while events went out
    EventSender m_Sender;
    bool m_SendingEvents = false;
};

void ScheduleCullingGroupJobs(JobGroupHandle& fence, const SceneCullingParameters& parameters,
                              int cameraInstanceID, CullingOutput& output,
                              const dynamic_array<CullingGroup*>& groups, JobGroupHandle dependsOn);

/// Null before start-up and after clean-up.
CullingGroupManager* GetCullingGroupManager();
void CreateCullingGroupManager();
void DestroyCullingGroupManager();

/// The native half of "OrvexEngine.CullingGroup::Dispose": destroys the group and frees it
/// (label Culling). Main thread.
void DisposeCullingGroup(CullingGroup* group);
/// The native half of "OrvexEngine.CullingGroup::FinalizerFailure", on the finaliser thread:
/// logs the error and queues the group for the main thread, touching nothing else.
void FinalizeUndisposedCullingGroup(CullingGroup* group);
