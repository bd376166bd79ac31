/*
 * Pushes a character controller along a constant velocity and samples where it gets to. Start
 * marks the hierarchy to outlive level loads and caches the controller in m_Controller. Update
 * makes one move per frame, counts it in m_Frames and logs at a fixed interval until the count
 * reaches its limit.
 */
#include "samples/Scripts/WalkProbe.h"

#include <cstdio>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "samples/Scripts/SampleScriptLog.h"

namespace M = OrvexEngine;

namespace
{
// Along the step and into the wall beyond it at a slant, pressed down as gravity would.
constexpr M::Vector3 kVelocity{1.5f, -2.0f, 0.5f};
constexpr int kLogEvery = 10, kLastFrame = 200;

void WalkProbe_Start(WalkProbe* self)
{
    M::Transform* root = M::Transform_get_root(M::Component_get_transform(self));
    M::Object_DontDestroyOnLoad(M::Component_get_gameObject(root));
    self->m_Controller = M::Component_GetComponent<M::CharacterController>(self);
}

void WalkProbe_Update(WalkProbe* self)
{
    // The limit ends the moves as well as the log: the 200th move is still made and logged, and
    // later calls return here. Without a controller Update does nothing.
    if (!self->m_Controller || self->m_Frames >= kLastFrame)
        return;
    const float dt = M::Time_get_deltaTime();
    // Scaling by dt turns the velocity into this frame's displacement: at 0.02 s the move asked
    // for is (0.03, -0.04, 0.01).
    const int32_t flags =
        M::CharacterController_Move(self->m_Controller, M::Vector3{kVelocity.x * dt, kVelocity.y * dt, kVelocity.z * dt});
    const int frame = ++self->m_Frames;
    if (frame % kLogEvery != 0)
        return;
    const M::Vector3 p = M::Transform_get_position(M::Component_get_transform(self));
    char text[160];
    std::snprintf(text, sizeof text, "WalkProbe: frame %d pos (%.3f, %.3f, %.3f) flags %d", frame, double(p.x),
                  double(p.y), double(p.z), int(flags));
    LogFromSampleScript(text);
}
} // namespace

void DeclareWalkProbe(QuarnImage* image)
{
    QuarnDeclareClass<WalkProbe>(image, "", "WalkProbe")
        .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
        .Field("m_Controller", QUARN_OFFSETOF(WalkProbe, m_Controller),
               QuarnTypeRefOfClass(QuarnClassOf<M::CharacterController>), kQuarnFieldPrivate)
        .Field("m_Frames", &WalkProbe::m_Frames, kQuarnFieldPrivate)
        .Method("Start", &WalkProbe_Start, kQuarnMethodPrivate)
        .Method("Update", &WalkProbe_Update, kQuarnMethodPrivate);
}
