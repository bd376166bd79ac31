#pragma once
// OrvexEngine.Keyframe: one key of an animation curve, the layout of the native key.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Keyframe
{
    float m_Time;
    float m_Value;
    float m_InTangent;
    float m_OutTangent;
};
static_assert(sizeof(Keyframe) == 16, "Keyframe layout");

void DeclareKeyframe(QuarnImage* image);
} // namespace OrvexEngine
