#pragma once
// NavMeshAgent (class 195): the component that walks its GameObject on the navigation mesh.
// It owns one crowd agent, hands it its size, speed and behaviour settings, forwards the
// script API to it and, once per frame from the manager's jobs, writes the crowd's position
// (lifted by the base offset) and a heading turned at the angular speed into its Transform.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshTypes.h"
#include "Runtime/Objects/Behaviour.h"

namespace nav
{
struct CrowdAgent;
struct CrowdAgentParams;
}
namespace Orvex
{
class Transform;
}

class NavMeshAgent : public Behaviour, public NavMeshManagerAgent
{
    ORVEX_DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour)

public:
    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshAgent() override;

    void AwakeAfterLoad(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetFromContext() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    ORVEX_DECLARE_SERIALIZE_WITH()

    static void InitializeClass();

    // ---- the script API ----
    bool SetDestination(const Vector3f& target);
    void SetVelocity(const Vector3f& velocity);
    bool HasPath() const;
    void Stop();
    void Resume();
    void ResetPath();
    void SetSpeed(float speed);
    void SetBaseOffset(float offset);

    // ---- the crowd ----
    void FillAgentParams(nav::CrowdAgentParams& params) const;
    void UpdateActiveAgentParameters();
    /// Writes position and heading without notification; bit 1 position, bit 2 rotation.
    uint32_t UpdateTransformFromCrowd(Orvex::Transform*& transform, float dt, bool inJob = false) override;
    nav::NavPolyRef GetLinkRef() const override;
    void SetLinkRef(nav::NavPolyRef ref) override;
    GameObject* GetAgentGameObject() const override { return GetGameObjectPtr(); }
    void EnsureInCrowd() override;
    void RemoveFromCrowdSystem() override;
    void OnTransformChanged(int changes);

    // ---- fields ----
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; UpdateActiveAgentParameters(); }
    float GetHeight() const { return m_Height; }
    void SetHeight(float height) { m_Height = height; UpdateActiveAgentParameters(); }
    float GetSpeed() const { return m_Speed; }
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float value) { m_Acceleration = value; UpdateActiveAgentParameters(); }
    int32_t GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int32_t value) { m_AvoidancePriority = value; UpdateActiveAgentParameters(); }
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float value) { m_AngularSpeed = value; CheckConsistency(); }
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float value) { m_StoppingDistance = value; UpdateActiveAgentParameters(); }
    float GetBaseOffset() const { return m_BaseOffset; }
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    int32_t GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int32_t value) { m_ObstacleAvoidanceType = value; UpdateActiveAgentParameters(); }
    int32_t GetCrowdHandle() const { return m_CrowdHandle; }
    float GetCachedHeading() const { return m_CachedHeading; }
    bool GetUpdatePosition() const { return m_UpdatePosition; }
    bool GetUpdateRotation() const { return m_UpdateRotation; }

private:
    void AddToCrowdSystem();
    /// The crowd of a manager with a loaded mesh; null otherwise.
    static nav::CrowdManager* Crowd();
    /// The crowd when this agent is in it; null otherwise.
    nav::CrowdManager* PlacedCrowd() const;
    Vector3f FootPoint() const;
    /// Turns the cached heading toward the crowd agent's velocity; the heading to write, the
    /// angle about y in radians. Defined where the write-back uses it.
    inline float TurnCachedHeading(const Orvex::Transform& transform, const nav::CrowdAgent& agent, float dt);

    float m_Radius;
    float m_Speed;
    float m_Acceleration;
    int32_t m_AvoidancePriority;
    float m_AngularSpeed;
    float m_StoppingDistance;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    float m_Height;
    float m_BaseOffset;
    uint32_t m_WalkableMask;
    int32_t m_ObstacleAvoidanceType;

    int32_t m_CrowdHandle = -1;
    float m_CachedHeading;
    bool m_UpdatePosition = true;
    bool m_UpdateRotation = true;
};

template <class TransferFunction> void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}

void RegisterClass_NavMeshAgent();
void InitializeClass_NavMeshAgent();
