#include "Managed/OrvexEngine/AnimatorStateInfo.h"

namespace OrvexEngine
{
void DeclareAnimatorStateInfo(QuarnImage* image)
{
    QuarnDeclareValueType<AnimatorStateInfo>(image, "OrvexEngine", "AnimatorStateInfo")
        .Field("m_Name", &AnimatorStateInfo::m_Name, kQuarnFieldPrivate)
        .Field("m_Path", &AnimatorStateInfo::m_Path, kQuarnFieldPrivate)
        .Field("m_FullPath", &AnimatorStateInfo::m_FullPath, kQuarnFieldPrivate)
        .Field("m_NormalizedTime", &AnimatorStateInfo::m_NormalizedTime, kQuarnFieldPrivate)
        .Field("m_Length", &AnimatorStateInfo::m_Length, kQuarnFieldPrivate)
        .Field("m_Speed", &AnimatorStateInfo::m_Speed, kQuarnFieldPrivate)
        .Field("m_SpeedMultiplier", &AnimatorStateInfo::m_SpeedMultiplier, kQuarnFieldPrivate)
        .Field("m_Tag", &AnimatorStateInfo::m_Tag, kQuarnFieldPrivate)
        .Field("m_Loop", &AnimatorStateInfo::m_Loop, kQuarnFieldPrivate);
}
} // namespace OrvexEngine
