#pragma once
// The global game manager of 3D physics: the project's physics settings with the layer
// collision matrix, the scene's pair filter built on them, the default material, and the
// creation, reset and release of the one physics scene. It is also the scene's
// simulation-event callback. Main thread only, except the filter (see PhysicsFilterShader).
#include <cstdint>
#include <type_traits>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ListNode.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsReports.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

/// No PhysicMaterial class is registered in this engine: its references keep their type name
/// and instance ID, and never resolve.
struct PhysicMaterial
{
    static constexpr ClassIDType kClassIDStatic = 134;
    static const char* GetClassStringStatic() { return "PhysicMaterial"; }
};

class Collider;
class Rigidbody;
struct RigidbodyInterpolationInfo;

/// A shape a mesh collider could not build: logged with its context at the next fixed step.
/// The collider holds the entry and posts it with PhysicsManager::PostMeshColliderError.
struct PendingMeshColliderError
{
    EngineString message;
    Collider* collider = nullptr;
    int meshInstanceID = 0; ///< the collider's mesh, 0 without one
    ListNode<PendingMeshColliderError> node{this};
};

class PhysicsManager : public GlobalGameManager, public pkit::SimulationEventCallback
{
    ORVEX_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)

    static constexpr int kLayerCount = 32;
    static constexpr int kDepthListCount = 64;
    static constexpr float kDefaultContactOffset = 0.01f;

    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int awakeMode) override;
    void Reset() override;

    /// True when bit layer2 of entry layer1 is clear; both in 0..31, else an error and false.
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    /// Whether the two shapes' colliders ignore each other.
    bool GetIgnoreCollision(const pkit::FilterData& a, const pkit::FilterData& b) const;
    bool GetJointVisualization() const { return false; }

    /// Only while the kit is loaded; a value of 0 or less is refused with an error.
    void SetDefaultContactOffset(float value);
    /// Copies the default material's values onto the kit's default material, or 0.6, 0.6, 0.
    void UpdateDefaultMaterial();

    const Vector3f& GetGravity() const { return m_Gravity; }
    float GetBounceThreshold() const { return m_BounceThreshold; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { m_QueriesHitTriggers = hit; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    void SetEnableAdaptiveForce(bool enabled) { m_EnableAdaptiveForce = enabled; }
    int GetDefaultMaterialInstanceID() const { return m_DefaultMaterial.GetInstanceID(); }
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    /// Seconds simulated since construction: the fixed delta added at every step.
    double GetSimulatedTime() const { return m_SimulatedTime; }

    // ---- the player-loop hooks ----
    /// Before the first fixed step of a frame: interpolated bodies back at their actors' poses.
    void RestoreInterpolatedPoses();
    /// Once per fixed step: pending mesh-collider errors, the kit step through the job queue,
    /// the pose write-back parents first, then the report dispatch.
    void FixedUpdate();
    /// Once per frame after the fixed steps: the render poses of interpolated bodies.
    void InterpolateRigidbodies();

    // ---- bodies and their order ----
    /// Moves the body to the front of the list of its hierarchy depth (63 and deeper share
    /// the last list, with an error).
    void SetRigidbodyDepth(int depth, Rigidbody& body);
    const List<Rigidbody>& GetDepthList(int depth) const { return m_DepthLists[depth]; }
    void AddInterpolationInfo(RigidbodyInterpolationInfo& info);
    /// The awake bodies' actor poses into their Transforms, parents before children, with
    /// the colliders' transform messages off; step 6 to 8 of the fixed step.
    void WriteBackPoses();
    /// The OnTransformChanged bit of every collider class; bodies read the flag.
    void SetColliderTransformMessagesEnabled(bool enabled);
    bool GetColliderTransformMessagesEnabled() const { return m_ColliderTransformMessagesEnabled; }
    void PostMeshColliderError(PendingMeshColliderError& error);

    // ---- contact and trigger reports ----
    void onTrigger(pkit::TriggerPair* pairs, uint32_t count) override;
    void onContact(const pkit::ContactPairHeader& header, const pkit::ContactPair* pairs, uint32_t count) override;
    void onConstraintBreak(pkit::ConstraintInfo* constraints, uint32_t count) override;
    void onWake(pkit::Actor**, uint32_t) override {}
    void onSleep(pkit::Actor**, uint32_t) override {}
    /// A GameObject's messages gained "OnTriggerStay": its quiet pairs join the stay table.
    void RearmTriggerStayForRigidbody(const Rigidbody& body);
    void RearmTriggerStayForCollider(const Collider& collider);
    /// Deactivation and disabling: the pairs go without an exit message.
    void RemoveTriggerPairsOfRigidbody(const Rigidbody& body);
    void RemoveTriggerPairsOfCollider(const Collider& collider);
    /// Sends what the callbacks recorded, with immediate destruction forbidden.
    void ProcessReports();
    void EraseRemovedTriggerPairs();
    const TriggerPairTable& GetTriggerStayTable() const { return m_TriggerStay; }
    const TriggerPairTable& GetTriggerQuietTable() const { return m_TriggerQuiet; }
    /// What the last step recorded and the dispatch has not sent yet.
    const std::vector<CollisionRecord>& GetCollisionRecords() const { return m_CollisionRecords; }

    /// The scene queries with their scratch record, made with the manager.
    PhysicsQuery& GetQuery() { return m_Query; }
    const PhysicsQuery& GetQuery() const { return m_Query; }

    /// After a level unload: re-creates the scene when nothing is left in it.
    void ResetPhysicsSceneIfEmpty();

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

private:
    void ProcessTriggerRecords();
    void SendTriggerStays();
    void SendCollisionMessages();
    void SendJointBreaks();
    template <class Predicate> void RearmTriggerStayWhere(Predicate picks);
    void ApplySolverIterationCount(int count);
    void FitLayerCollisionMatrix();
    void LogPendingMeshColliderErrors();

    Vector3f m_Gravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    float m_BounceThreshold = 2;
    float m_SleepThreshold = 0.005f;
    float m_DefaultContactOffset = kDefaultContactOffset;
    int32_t m_SolverIterationCount = 6;
    bool m_QueriesHitTriggers = true;
    bool m_EnableAdaptiveForce = false;
    std::vector<uint32_t> m_LayerCollisionMatrix;

    bool m_ColliderTransformMessagesEnabled = true;
    std::vector<int> m_ColliderClassIDs;
    bool m_RigidbodyRegistered = false;
    double m_SimulatedTime = 0;
    List<Rigidbody> m_DepthLists[kDepthListCount];
    List<RigidbodyInterpolationInfo> m_InterpolationList;
    List<PendingMeshColliderError> m_PendingMeshColliderErrors;

    std::vector<TriggerRecord> m_TriggerRecords;
    std::vector<CollisionRecord> m_CollisionRecords;
    std::vector<int> m_BrokenJoints;
    TriggerPairTable m_TriggerStay, m_TriggerQuiet;
    PhysicsQuery m_Query{*this};
};

/// Whether a stored field the transfer just asked for was there: the tree-driven reader
/// knows; the streamed readers always read every field.
template <class TransferFunction>
bool DidReadField(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        return transfer.DidReadLastProperty();
    else
        return transfer.IsReading();
}

template <class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Gravity, "m_Gravity", 0x800 | 0x200000);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 0x800);
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold", 0x800);

    const bool kitLoaded = GetDynamicsPhysics() != nullptr;
    float sleepThreshold = m_SleepThreshold;
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    if (DidReadField(transfer) && kitLoaded)
        m_SleepThreshold = sleepThreshold;
    float contactOffset = m_DefaultContactOffset;
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    if (DidReadField(transfer))
        SetDefaultContactOffset(contactOffset);
    int32_t iterations = m_SolverIterationCount;
    transfer.Transfer(iterations, "m_SolverIterationCount");
    if (DidReadField(transfer) && kitLoaded)
        ApplySolverIterationCount(iterations);

    if (transfer.IsVersion(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", 0x1);
    if (transfer.IsReading())
        FitLayerCollisionMatrix();
}

/// The manager in ManagerContext slot 9; null before the global managers are loaded.
PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();

/// The scene's pair filter, called by the kit for every new pair of shapes, on any thread:
/// reads the layer matrix and the colliders' ignore lists and writes nothing.
pkit::FilterFlags PhysicsFilterShader(pkit::FilterObjectAttributes attributes0, pkit::FilterData filterData0,
                                      pkit::FilterObjectAttributes attributes1, pkit::FilterData filterData1,
                                      pkit::PairFlags& pairFlags, const void* constantBlock,
                                      uint32_t constantBlockSize);

/// Makes the scene for the physics object's tolerances, adaptive force as asked.
void CreatePhysicsScene(bool adaptiveForce);
/// Releases the scene and forgets it.
void ReleasePhysicsScene();

void RegisterClass_PhysicsManager();
