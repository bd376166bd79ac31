/*
 * Keeps a game object's navigation agent in step with its counterpart in the crowd simulation.
 * Settings live here in unscaled form; they are clamped, scaled by the Transform and copied to the
 * crowd whenever they change. m_CrowdHandle ties the two sides together: it is negative while the
 * agent is not placed, and the script calls then report an error or do nothing. Each step the
 * crowd's position and velocity flow back through UpdateTransformFromCrowd, while outside moves of
 * the Transform reach the crowd through OnTransformChanged. The heading is kept here, in
 * m_CachedHeading.
 */
#include "Runtime/Navigation/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(NavMeshAgent, Behaviour)
ORVEX_IMPLEMENT_SERIALIZE_WITH(NavMeshAgent)

using Orvex::Transform;

namespace
{
// Lower bound for radius and height, applied to the stored values and again after scaling, so a
// zero scale still gives the crowd a positive size.
constexpr float kMinSize = 1e-5f;
// Its square, 1e30, still fits in a float.
constexpr float kMaxSpeed = 1e15f;
// Compared with the squared horizontal speed, so below roughly 0.032 units per second the agent
// keeps its heading instead of following a nearly random direction.
constexpr float kStandingSpeedSquared = 0.001f;
constexpr float kPi = 3.14159265358979323846f;
// Marks a heading that must be read from the Transform again. Infinity equals itself, so a plain
// == finds it, which NaN would not allow.
constexpr float kUnknownHeading = std::numeric_limits<float>::infinity();

void NotPlacedError(const char* operation)
{
    ErrorString(
        FormatString("\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation)
            .c_str());
}

/// max(value, 1e-5), NaN giving 1e-5 as well.
float AtLeastMinSize(float value)
{
    return value >= kMinSize ? value : kMinSize;
}

/// value when greater than 0, else 0 (NaN included).
float PositiveOrZero(float value)
{
    return value > 0.0f ? value : 0.0f;
}

// The cast holds because InitializeClass registers this handler for the NavMeshAgent class; the
// int in the message is the mask of change bits.
void TransformChangedHandler(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.GetData<int>());
}
} // namespace

NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    Reset();
}

NavMeshAgent::~NavMeshAgent()
{
    // A destroyed agent must not stay in the manager's list or the crowd.
    RemoveFromCrowdSystem();
    if (m_ManagerIndex >= 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->UnregisterAgent(m_ManagerIndex);
}

// Restores the defaults of the settings only. The crowd handle and manager index stay, so a placed
// agent remains placed, and its crowd copy keeps the old values until UpdateActiveAgentParameters
// runs.
void NavMeshAgent::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Speed = 3.5f;
    m_Acceleration = 8.0f;
    m_AvoidancePriority = 50;
    m_AngularSpeed = 120.0f;
    m_StoppingDistance = 0.0f;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_WalkableMask = 0xFFFFFFFFu;
    m_ObstacleAvoidanceType = 4;
    m_CachedHeading = kUnknownHeading;
    m_UpdatePosition = true;
    m_UpdateRotation = true;
}

// Brings the settings into range whatever was loaded or set. The comparisons are written so that
// NaN fails them: a NaN speed becomes 0 and a NaN radius 1e-5.
void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = AtLeastMinSize(m_Radius);
    m_Height = AtLeastMinSize(m_Height);
    m_Speed = m_Speed >= 0.0f ? std::min(m_Speed, kMaxSpeed) : 0.0f;
    m_Acceleration = PositiveOrZero(m_Acceleration);
    m_AngularSpeed = PositiveOrZero(m_AngularSpeed);
    m_StoppingDistance = PositiveOrZero(m_StoppingDistance);
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, 99);
}

// Sizes the agent from the top corner of its rendered bounds, or falls back to the default size
// without them. A top corner of (0.4, 0.9, 0.3) gives radius 0.4, height 1.8 and base offset 0.9.
void NavMeshAgent::ResetFromContext()
{
    AABB bounds;
    if (GetGameObjectPtr() && GetRendererWorldAABB(GetGameObject(), bounds) && !bounds.IsEmpty())
    {
        // The renderer's box comes in the object's own space, so its top corner is measured
        // from the Transform's position: a renderer away from the origin sizes the agent as at
        // the origin.
        const Vector3f top = bounds.GetMax();
        m_Radius = std::max(top.x, top.z);
        UpdateActiveAgentParameters();
        m_Height = 2.0f * top.y;
        UpdateActiveAgentParameters();
        SetBaseOffset(top.y);
        return;
    }
    m_Radius = 0.5f;
    UpdateActiveAgentParameters();
    m_Height = 2.0f;
    UpdateActiveAgentParameters();
    SetBaseOffset(0.0f);
}

// The update clamps the loaded values even when the agent is not in the crowd, since it runs
// CheckConsistency before looking for one.
void NavMeshAgent::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateActiveAgentParameters();
}

void NavMeshAgent::InitializeClass()
{
    RegisterMessageHandler(ClassID(NavMeshAgent), kTransformChanged, TransformChangedHandler, kMessageParamInt);
}

void InitializeClass_NavMeshAgent()
{
    NavMeshAgent::InitializeClass();
}

// ---- manager and crowd ----------------------------------------------------------------------------

inline nav::CrowdManager* NavMeshAgent::Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager && manager->GetNavMeshQuery() ? manager->GetCrowdManager() : nullptr;
}

inline nav::CrowdManager* NavMeshAgent::PlacedCrowd() const
{
    return m_CrowdHandle >= 0 ? Crowd() : nullptr;
}

// The point that stands on the mesh: m_BaseOffset below the pivot in local space, so the
// Transform's rotation and scale apply to the offset.
Vector3f NavMeshAgent::FootPoint() const
{
    return GetGameObject().GetTransform().TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

// RegisterAgent receives m_ManagerIndex to fill in. Registration does not depend on placement: an
// agent that finds no mesh stays registered, and EnsureInCrowd can try again later.
void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(*this, m_ManagerIndex);
    AddToCrowdSystem();
}

void NavMeshAgent::RemoveFromManager()
{
    RemoveFromCrowdSystem();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(m_ManagerIndex);
}

// Does nothing for an agent that is already placed, so repeated calls cannot add it twice. On
// failure the handle is left at -1 and a warning is logged.
void NavMeshAgent::AddToCrowdSystem()
{
    if (!IsPlaying() || !GetEnabled() || m_CrowdHandle >= 0 || !GetGameObjectPtr())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (!manager || !manager->GetNavMeshQuery())
    {
        LogMessage("Failed to create agent because there is no valid NavMesh", 0, __FILE__, __LINE__, kScriptingWarning,
                   0);
        return;
    }
    nav::CrowdManager* crowd = manager->GetCrowdManager();
    const Vector3f foot = FootPoint();
    nav::CrowdAgentParams params;
    FillAgentParams(params);
    if (!crowd || !crowd->AddAgent(m_CrowdHandle, foot.GetPtr(), params))
    {
        // AddAgent is handed the handle itself, so it is put back to -1 here; otherwise
        // PlacedCrowd could take a failed agent for a placed one.
        m_CrowdHandle = -1;
        LogMessage("Failed to create agent because it is not close enough to the NavMesh", 0, __FILE__, __LINE__,
                   kScriptingWarning, GetInstanceID());
        return;
    }
    // The Transform may have turned while the agent was out of the crowd, so the first write-back
    // reads its heading afresh.
    m_CachedHeading = kUnknownHeading;
    float costs[NavMeshAreas::kAreaCount];
    const NavMeshAreas* areas = GetNavMeshAreas();
    for (int i = 0; i < NavMeshAreas::kAreaCount; i++)
        costs[i] = areas ? areas->GetAreaCost(i) : 1.0f;
    // Has to follow AddAgent, which supplies the handle. Without area settings each cost is 1.
    crowd->SetAgentAreaCosts(m_CrowdHandle, costs, NavMeshAreas::kAreaCount);
}

void NavMeshAgent::EnsureInCrowd()
{
    if (m_CrowdHandle < 0)
        AddToCrowdSystem();
}

// Goes to the crowd manager directly rather than through Crowd(), so the agent is removed even
// when the query is already gone. The handle is cleared even if no manager is left.
void NavMeshAgent::RemoveFromCrowdSystem()
{
    if (m_CrowdHandle < 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        if (nav::CrowdManager* crowd = manager->GetCrowdManager())
            crowd->RemoveAgent(m_CrowdHandle);
    m_CrowdHandle = -1;
}

// Converts the settings to what the crowd expects, in world size. The larger horizontal scale
// widens the radius: 0.5 under a scale of (-2, 1, 1) becomes 1.0, the sign being dropped.
void NavMeshAgent::FillAgentParams(nav::CrowdAgentParams& params) const
{
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (GetGameObjectPtr() && GetGameObject().GetTransformPtr())
        scale = GetGameObject().GetTransform().GetWorldScaleLossy();
    const float horizontal = std::max(std::fabs(scale.x), std::fabs(scale.z));
    params.radius = AtLeastMinSize(m_Radius * horizontal);
    params.height = AtLeastMinSize(m_Height * std::fabs(scale.y));
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    params.walkableMask = m_WalkableMask;
    // The order is reversed for the crowd: a setting of 0 is passed as 99, and the default 50 as
    // 49.
    params.priority = uint8_t(99 - std::clamp(m_AvoidancePriority, 0, 99));
    params.updateFlags = uint8_t((m_ObstacleAvoidanceType != 0 ? nav::kCrowdUpdateAvoidance : 0) |
                                 (m_AutoTraverseOffMeshLink ? nav::kCrowdUpdateAutoTraverse : 0) |
                                 (m_AutoBraking ? nav::kCrowdUpdateAutoBraking : 0) |
                                 (m_AutoRepath ? nav::kCrowdUpdateAutoRepath : 0));
    params.avoidanceType = uint8_t(m_ObstacleAvoidanceType);
}

// The one path by which changed settings reach the crowd. Clamping comes first and also happens
// for an agent that is not placed.
void NavMeshAgent::UpdateActiveAgentParameters()
{
    CheckConsistency();
    nav::CrowdManager* crowd = PlacedCrowd();
    if (!crowd)
        return;
    nav::CrowdAgentParams params;
    FillAgentParams(params);
    crowd->UpdateAgentParameters(m_CrowdHandle, params);
}

// ---- the script API -------------------------------------------------------------------------------

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    nav::CrowdManager* crowd = PlacedCrowd();
    if (!crowd)
    {
        NotPlacedError("SetDestination");
        return false;
    }
    return crowd->SetAgentDestination(m_CrowdHandle, target.GetPtr());
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (nav::CrowdManager* crowd = PlacedCrowd())
        crowd->SetAgentVelocity(m_CrowdHandle, velocity.GetPtr());
}

bool NavMeshAgent::HasPath() const
{
    const nav::CrowdManager* crowd = PlacedCrowd();
    return crowd && crowd->AgentHasPath(m_CrowdHandle);
}

void NavMeshAgent::Stop()
{
    nav::CrowdManager* crowd = PlacedCrowd();
    if (!crowd)
        return NotPlacedError("Stop");
    crowd->SetAgentStopped(m_CrowdHandle, true);
}

void NavMeshAgent::Resume()
{
    nav::CrowdManager* crowd = PlacedCrowd();
    if (!crowd)
        return NotPlacedError("Resume");
    crowd->SetAgentStopped(m_CrowdHandle, false);
}

void NavMeshAgent::ResetPath()
{
    nav::CrowdManager* crowd = PlacedCrowd();
    if (!crowd)
        return NotPlacedError("ResetPath");
    crowd->ResetAgentPath(m_CrowdHandle);
}

void NavMeshAgent::SetSpeed(float speed)
{
    m_Speed = speed;
    UpdateActiveAgentParameters();
}

// Changing the offset must not move the agent on the mesh, so the Transform is shifted instead.
// With offset 1, no rotation and unit scale, the lift is (0, -1, 0) and the pivot ends one unit
// above the agent's position.
void NavMeshAgent::SetBaseOffset(float offset)
{
    m_BaseOffset = offset;
    const nav::CrowdManager* crowd = PlacedCrowd();
    if (!crowd || !m_UpdatePosition)
        return;
    const nav::CrowdAgent* agent = crowd->GetAgent(m_CrowdHandle);
    if (!agent)
        return;
    Transform& transform = GetGameObject().GetTransform();
    const Vector3f lift = FootPoint() - transform.GetPosition();
    transform.SetPosition(Vector3f(agent->position) - lift);
}

// 0 unless the crowd is running an off-mesh link animation for this agent.
nav::NavPolyRef NavMeshAgent::GetLinkRef() const
{
    const nav::CrowdManager* crowd = PlacedCrowd();
    const nav::CrowdOffMeshAnimation* animation = crowd ? crowd->GetAgentAnimation(m_CrowdHandle) : nullptr;
    return animation ? animation->ref : 0;
}

void NavMeshAgent::SetLinkRef(nav::NavPolyRef ref)
{
    if (nav::CrowdManager* crowd = PlacedCrowd())
        crowd->SetAgentLinkRef(m_CrowdHandle, ref);
}

// ---- the write-back -------------------------------------------------------------------------------

namespace
{
/// The heading's rotation about y, made in a register and stored with one 16-byte write: as
/// a returned quaternion it comes back in two halves, stored apart, and the setter's one read
/// of all four lanes could not be forwarded from them; it would wait until both reached the cache.
struct alignas(16) HeadingRotation
{
    Quaternionf value;
    explicit HeadingRotation(float heading)
    {
        typedef float Lanes __attribute__((vector_size(16)));
        const float half = 0.5f * heading;
        // Lanes in x, y, z, w order, as the copy starts at value.x. A heading of pi/2 gives about
        // (0, 0.707, 0, 0.707).
        const Lanes lanes = {0.0f, std::sin(half), 0.0f, std::cos(half)};
        std::memcpy(&value.x, &lanes, sizeof value);
    }
};
} // namespace

// Inline in the write-back, which calls it for every agent of every frame.
__attribute__((always_inline)) inline float
NavMeshAgent::TurnCachedHeading(const Transform& transform, const nav::CrowdAgent& agent, float dt)
{
    if (__builtin_expect(m_CachedHeading == kUnknownHeading, 0))
        m_CachedHeading = QuaternionToEuler(transform.GetRotation(), kOrderZXY).y;
    const float vx = agent.velocity[0], vz = agent.velocity[2];
    const float speedSquared = vx * vx + vz * vz;
    if (speedSquared > kStandingSpeedSquared)
    {
        const float target = std::atan2(vx, vz);
        float delta = target - m_CachedHeading;
        // Wraps the difference into 0 to 2 pi, and the next test into -pi to pi, so the turn takes
        // the short way: from heading 3.0 to target -3.0 the difference is -6.0, which becomes
        // about 0.28.
        delta -= std::floor(delta / (2.0f * kPi)) * 2.0f * kPi;
        if (delta > kPi)
            delta -= 2.0f * kPi;
        // The angular speed, converted from degrees, is the ceiling; close to the target the rate
        // falls with the remaining angle, which eases the turn out. At speed 1 with 0.1 radians
        // left it is 0.2 radians per second, not the default 2.09.
        const float rate =
            std::min(m_AngularSpeed / 360.0f * 2.0f * kPi, std::fabs(delta) * (std::sqrt(speedSquared) + 1.0f));
        // Capped at the remaining angle so that a long dt cannot overshoot the target.
        const float step = std::min(rate * dt, std::fabs(delta));
        m_CachedHeading += delta < 0.0f ? -step : step;
    }
    return m_CachedHeading;
}

// Writes the crowd's result to the Transform and returns which parts changed, so the caller can
// send the notifications the silent writes leave out. The transform is null when there is no crowd
// agent.
uint32_t NavMeshAgent::UpdateTransformFromCrowd(Transform*& transform, float dt, bool inJob)
{
    transform = nullptr;
    const nav::CrowdManager* crowd = PlacedCrowd();
    const nav::CrowdAgent* agent = crowd ? crowd->GetAgent(m_CrowdHandle) : nullptr;
    if (!agent)
        return 0;
    transform = GetGameObject().GetTransformPtr();
    // A parented Transform is not written from a job. This returns before the heading is turned,
    // so calling again on the main thread with inJob false does not apply the turn twice.
    if (inJob && transform->GetParent())
        return kWriteOnMainThread;
    Vector3f position;
    if (m_UpdatePosition)
    {
        position = Vector3f(agent->position);
        // Without an offset the lift is exactly zero: the Transform's matrix is not needed.
        if (m_BaseOffset != 0.0f)
            position -= transform->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f)) - transform->GetPosition();
    }
    // One silent write for both, so the Transform's subtree is invalidated once.
    if (m_UpdatePosition && m_UpdateRotation)
    {
        const HeadingRotation rotation(TurnCachedHeading(*transform, *agent, dt));
        transform->SetPositionAndRotationSilently(position, rotation.value);
    }
    else if (m_UpdatePosition)
        transform->SetPositionSilently(position);
    else if (m_UpdateRotation)
    {
        const HeadingRotation rotation(TurnCachedHeading(*transform, *agent, dt));
        transform->SetRotationWithoutNotification(rotation.value);
    }
    return (m_UpdatePosition ? kPositionChanged : 0u) | (m_UpdateRotation ? kRotationChanged : 0u);
}

// Carries changes made outside the write-back into the crowd. A position change moves the agent to
// the new foot point, a rotation change drops the cached heading, and a scale change recomputes
// radius and height.
void NavMeshAgent::OnTransformChanged(int changes)
{
    nav::CrowdManager* crowd = PlacedCrowd();
    if (!crowd)
        return;
    if ((changes & kPositionChanged) && m_UpdatePosition)
        crowd->MoveAgent(m_CrowdHandle, FootPoint().GetPtr());
    if ((changes & kRotationChanged) && m_UpdateRotation)
        m_CachedHeading = kUnknownHeading;
    if (changes & kScaleChanged)
        UpdateActiveAgentParameters();
}
