/*
 * Walks a target round a closed loop of corners until a touch begins, then moves it once and
 * leaves it there. Update looks at m_Jumped first, then at the touches, and walks only when
 * neither ended the call. m_Leg and m_Jumped are the only state kept between frames; the position
 * is read back from the Transform.
 */
#include "samples/Scripts/ChaseTarget.h"

#include <cmath>
#include <cstdio>

#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kTouchBegan = 0;
constexpr float kSpeed = 1.5f;
constexpr float kHeight = 0.1f;
// The rectangle x -60..-54, z 6..10, walked from (-60, 8) north first.
constexpr float kCorners[4][2] = {{-60, 10}, {-54, 10}, {-54, 6}, {-60, 6}};

void ChaseTarget_Update(ChaseTarget* self)
{
    M::Transform* transform = M::Component_get_transform(self);
    if (self->m_Jumped)
        return;
    // Skips touches in later phases, so a finger that is merely held down does not trigger the
    // jump.
    for (int32_t i = 0, count = M::Input_get_touchCount(); i < count; ++i)
    {
        if (M::Input_GetTouch(i).m_Phase != kTouchBegan)
            continue;
        self->m_Jumped = true;
        M::Transform_set_position(transform, M::Vector3{-66, kHeight, -9});
        char text[80];
        std::snprintf(text, sizeof text, "Chase: target jumped at %.3f", double(M::Time_get_time()));
        LogFromSampleScript(text);
        return;
    }
    M::Vector3 at = M::Transform_get_position(transform);
    // With a delta time of 0.02 s the step is 0.03: from (-60, 9.99) it spends 0.01 reaching (-60,
    // 10) and 0.02 going east to x -59.98. The loop passes at most four corners per frame.
    float step = kSpeed * M::Time_get_deltaTime();
    // Each corner reached hands the rest of the step on to the next side.
    for (int corners = 0; corners < 4 && step > 0; corners++)
    {
        const float* goal = kCorners[self->m_Leg];
        const float dx = goal[0] - at.x, dz = goal[1] - at.z;
        const float distance = std::sqrt(dx * dx + dz * dz);
        // As step is above zero here, the divisions below never see a zero distance.
        if (distance > step)
        {
            at.x += dx / distance * step;
            at.z += dz / distance * step;
            break;
        }
        at.x = goal[0];
        at.z = goal[1];
        step -= distance;
        self->m_Leg = (self->m_Leg + 1) % 4;
    }
    at.y = kHeight;
    M::Transform_set_position(transform, at);
}
} // namespace

void DeclareChaseTarget(QuarnImage* image)
{
    QuarnDeclareClass<ChaseTarget>(image, "", "ChaseTarget")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Leg", &ChaseTarget::m_Leg, kQuarnFieldPrivate)
        .Field("m_Jumped", &ChaseTarget::m_Jumped, kQuarnFieldPrivate)
        .Method("Update", &ChaseTarget_Update, kQuarnMethodPrivate);
}
