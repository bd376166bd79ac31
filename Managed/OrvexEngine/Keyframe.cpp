#include "Managed/OrvexEngine/Keyframe.h"

namespace OrvexEngine
{
void DeclareKeyframe(QuarnImage* image)
{
    QuarnDeclareValueType<Keyframe>(image, "OrvexEngine", "Keyframe")
        .Field("m_Time", &Keyframe::m_Time)
        .Field("m_Value", &Keyframe::m_Value)
        .Field("m_InTangent", &Keyframe::m_InTangent)
        .Field("m_OutTangent", &Keyframe::m_OutTangent);
}
} // namespace OrvexEngine
