/*
 * Registers Keyframe with the runtime: its four public fields, two constructors and the property
 * accessors, which are inline functions from the header. Only the constructors need local
 * forwarding functions.
 */
#include "Managed/OrvexEngine/Keyframe.h"

namespace OrvexEngine
{
namespace
{
// Keyframe_ctor is overloaded, so its bare address would be ambiguous in a registration call. A
// distinct name for each form settles which one is meant.
void Keyframe_ctor2(Keyframe* self, float time, float value)
{
    Keyframe_ctor(self, time, value);
}
void Keyframe_ctor4(Keyframe* self, float time, float value, float inSlope, float outSlope)
{
    Keyframe_ctor(self, time, value, inSlope, outSlope);
}
} // namespace

// Both constructors share the managed name .ctor and are told apart by their parameters, two
// floats against four.
void DeclareKeyframe(QuarnImage* image)
{
    QuarnDeclareValueType<Keyframe>(image, "OrvexEngine", "Keyframe")
        .Field("m_Time", &Keyframe::m_Time)
        .Field("m_Value", &Keyframe::m_Value)
        .Field("m_InTangent", &Keyframe::m_InTangent)
        .Field("m_OutTangent", &Keyframe::m_OutTangent)
        .Method(".ctor", &Keyframe_ctor2)
        .Method(".ctor", &Keyframe_ctor4)
        .Method("get_time", &Keyframe_get_time)
        .Method("set_time", &Keyframe_set_time)
        .Method("get_value", &Keyframe_get_value)
        .Method("set_value", &Keyframe_set_value)
        .Method("get_inSlope", &Keyframe_get_inSlope)
        .Method("set_inSlope", &Keyframe_set_inSlope)
        .Method("get_outSlope", &Keyframe_get_outSlope)
        .Method("set_outSlope", &Keyframe_set_outSlope)
        .Method("get_tangentMode", &Keyframe_get_tangentMode)
        .Method("set_tangentMode", &Keyframe_set_tangentMode);
}
} // namespace OrvexEngine
