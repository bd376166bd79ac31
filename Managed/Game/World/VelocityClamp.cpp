/*
 * Limits a rigidbody's velocity by reading it in each FixedUpdate, clamping every axis and writing
 * the result back. Start must run first to find the body, and the last value written stays
 * readable in clampedVelocity.
 */
#include "Managed/Game/World/VelocityClamp.h"

#include <algorithm>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnException.h"

namespace Game
{
namespace M = OrvexEngine;

void VelocityClamp_Start(VelocityClamp* self)
{
    self->clampedBody = M::Component_GetComponent<M::Rigidbody>(self);
}

void VelocityClamp_FixedUpdate(VelocityClamp* self)
{
    if (!M::Object_op_Implicit(self->clampedBody))
        quarn_throw_null_reference();
    const M::Vector3 v = M::Rigidbody_get_velocity(self->clampedBody);
    const auto clamp = [](float f) { return std::clamp(f, -kVelocityClampLimit, kVelocityClampLimit); };
    // A velocity of (150, -120, 30) becomes (100, -100, 30), so the direction can change along
    // with the speed when the axes are cut by different amounts.
    self->clampedVelocity = M::Vector3{clamp(v.x), clamp(v.y), clamp(v.z)};
    M::Rigidbody_set_velocity(self->clampedBody, self->clampedVelocity);
}

void DeclareVelocityClamp(QuarnImage* image)
{
    QuarnDeclareClass<VelocityClamp>(image, "", "VelocityClamp")
        .Parent(QuarnClassOf<M::MonoBehaviour>)
        .Field("clampedBody", &VelocityClamp::clampedBody)
        .Field("clampedVelocity", &VelocityClamp::clampedVelocity)
        .Method("Start", &VelocityClamp_Start, kQuarnMethodPrivate)
        .Method("FixedUpdate", &VelocityClamp_FixedUpdate, kQuarnMethodPrivate);
}
} // namespace Game
