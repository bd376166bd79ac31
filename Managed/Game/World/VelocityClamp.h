#pragma once
// VelocityClamp: holds each axis of its body's velocity within +-100 per physics step; the
// axes are clamped apart, so the speed itself may pass 100.
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Vector3.h"

namespace Game
{
struct VelocityClamp : OrvexEngine::MonoBehaviour
{
    OrvexEngine::Rigidbody* clampedBody;
    OrvexEngine::Vector3 clampedVelocity;
};

inline constexpr float kVelocityClampLimit = 100.0f;

void VelocityClamp_Start(VelocityClamp* self);
void VelocityClamp_FixedUpdate(VelocityClamp* self);
void DeclareVelocityClamp(QuarnImage* image);
} // namespace Game
