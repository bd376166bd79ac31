/*
 * Defines a curve key as four consecutive floats, with inline constructors and accessors that work
 * directly on the struct through a self pointer. The accessors say slope where the fields say
 * tangent, but both refer to the same stored number.
 */
#pragma once
// OrvexEngine.Keyframe: one key of an animation curve, the layout of the native key. No
// field keeps a tangent mode: it reads 0 and ignores writes.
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
// Four 4-byte floats make 16 bytes. Adding a field stops the build here, before the struct can
// drift from the native key.
static_assert(sizeof(Keyframe) == 16, "Keyframe layout");

// Without slopes given, both tangents are 0, so the curve is flat as it enters and leaves the key.
inline void Keyframe_ctor(Keyframe* self, float time, float value)
{
    *self = Keyframe{time, value, 0.0f, 0.0f};
}
// Assigning a whole new struct overwrites every field, so nothing of the key's earlier contents
// survives.
inline void Keyframe_ctor(Keyframe* self, float time, float value, float inSlope, float outSlope)
{
    *self = Keyframe{time, value, inSlope, outSlope};
}
inline float Keyframe_get_time(Keyframe* self)
{
    return self->m_Time;
}
inline void Keyframe_set_time(Keyframe* self, float value)
{
    self->m_Time = value;
}
inline float Keyframe_get_value(Keyframe* self)
{
    return self->m_Value;
}
inline void Keyframe_set_value(Keyframe* self, float value)
{
    self->m_Value = value;
}
inline float Keyframe_get_inSlope(Keyframe* self)
{
    return self->m_InTangent;
}
inline void Keyframe_set_inSlope(Keyframe* self, float value)
{
    self->m_InTangent = value;
}
inline float Keyframe_get_outSlope(Keyframe* self)
{
    return self->m_OutTangent;
}
inline void Keyframe_set_outSlope(Keyframe* self, float value)
{
    self->m_OutTangent = value;
}
inline int32_t Keyframe_get_tangentMode(Keyframe*)
{
    return 0;
}
inline void Keyframe_set_tangentMode(Keyframe*, int32_t) {}

void DeclareKeyframe(QuarnImage* image);
} // namespace OrvexEngine
