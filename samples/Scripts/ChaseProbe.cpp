/*
 * Keeps a navigation agent heading for a moving target and logs the chase at fixed intervals of
 * game time. Start looks up the agent and the target once; each sample in Update then renews the
 * destination, logs both positions and tests for a catch. The last target position is remembered
 * so that a sudden jump can start a new chase, which allows another catch to be logged.
 */
#include "samples/Scripts/ChaseProbe.h"

#include <cmath>
#include <cstdio>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr float kSampleInterval = 0.25f;
constexpr float kCaughtDistance = 1.5f;
/// More than the target walks between two samples: it jumped.
constexpr float kJumpDistance = 3.0f;
QuarnStringLiteral s_TargetName("Target");
QuarnStringLiteral s_NoTarget("Chase: no object named Target");

void ChaseProbe_Start(ChaseProbe* self)
{
    self->m_Agent = M::Component_GetComponent<M::NavMeshAgent>(self);
    // Looked up only here, so a target created later is not noticed and Update keeps returning
    // early.
    self->m_Target = M::GameObject_Find(s_TargetName.Get());
    if (!self->m_Target)
        LogFromSampleScript(s_NoTarget.Get());
}

void ChaseProbe_Update(ChaseProbe* self)
{
    const float now = M::Time_get_time();
    if (!self->m_Target || !self->m_Agent || now < self->m_NextSample)
        return;
    // Adding to the old due time, not to now, keeps samples on a 0.25 grid: one taken at 0.27 for
    // 0.25 leaves the next due at 0.50. After a stall to 1.10 the four overdue samples follow on
    // successive frames.
    self->m_NextSample += kSampleInterval;
    const M::Vector3 target = M::Transform_get_position(M::GameObject_get_transform(self->m_Target));
    // m_Sampled keeps the first sample from being measured against a position never recorded. A
    // move of 3 in x and 1 in z is about 3.16, so it counts as a jump. This runs before the catch
    // test, so the same sample can log a new catch.
    if (self->m_Sampled && std::hypot(target.x - self->m_LastTargetX, target.z - self->m_LastTargetZ) > kJumpDistance)
        self->m_Caught = false;
    self->m_Sampled = true;
    self->m_LastTargetX = target.x;
    self->m_LastTargetZ = target.z;

    M::NavMeshAgent_SetDestination(self->m_Agent, target);
    M::Transform* transform = M::Component_get_transform(self);
    const M::Vector3 at = M::Transform_get_position(transform);
    const float yaw = M::Transform_get_eulerAngles(transform).y;
    // Measured on the ground plane: a difference in height does not count.
    const float distance = std::hypot(target.x - at.x, target.z - at.z);
    char text[200];
    std::snprintf(text, sizeof text,
                  "Chase: t %.3f chaser %.3f %.3f %.3f yaw %.3f target %.3f %.3f distance %.3f path %d", double(now),
                  double(at.x), double(at.y), double(at.z), double(yaw), double(target.x), double(target.z),
                  double(distance), M::NavMeshAgent_get_hasPath(self->m_Agent) ? 1 : 0);
    LogFromSampleScript(text);
    // The flag holds even if the distance grows again, so a catch is logged once until the target
    // jumps.
    if (!self->m_Caught && distance < kCaughtDistance)
    {
        self->m_Caught = true;
        std::snprintf(text, sizeof text, "Chase: caught at %.3f", double(now));
        LogFromSampleScript(text);
    }
}
} // namespace

void DeclareChaseProbe(QuarnImage* image)
{
    s_TargetName.Declare();
    s_NoTarget.Declare();
    QuarnDeclareClass<ChaseProbe>(image, "", "ChaseProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Agent", &ChaseProbe::m_Agent, kQuarnFieldPrivate)
        .Field("m_Target", &ChaseProbe::m_Target, kQuarnFieldPrivate)
        .Field("m_NextSample", &ChaseProbe::m_NextSample, kQuarnFieldPrivate)
        .Field("m_LastTargetX", &ChaseProbe::m_LastTargetX, kQuarnFieldPrivate)
        .Field("m_LastTargetZ", &ChaseProbe::m_LastTargetZ, kQuarnFieldPrivate)
        .Field("m_Sampled", &ChaseProbe::m_Sampled, kQuarnFieldPrivate)
        .Field("m_Caught", &ChaseProbe::m_Caught, kQuarnFieldPrivate)
        .Method("Start", &ChaseProbe_Start, kQuarnMethodPrivate)
        .Method("Update", &ChaseProbe_Update, kQuarnMethodPrivate);
}
