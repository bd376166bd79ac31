#pragma once
// OrvexEngine.AnimatorStateInfo: the animator's record of one state, written by native code.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AnimatorStateInfo
{
    int32_t m_Name;
    int32_t m_Path;
    int32_t m_FullPath;
    float m_NormalizedTime;
    float m_Length;
    float m_Speed;
    float m_SpeedMultiplier;
    int32_t m_Tag;
    int32_t m_Loop;
};
static_assert(sizeof(AnimatorStateInfo) == 36, "the native layout");

/// True when the name's hash is the full path's, else the name's, else the path's.
bool AnimatorStateInfo_IsName(AnimatorStateInfo* self, QuarnString* name);
bool AnimatorStateInfo_IsTag(AnimatorStateInfo* self, QuarnString* tag);

void DeclareAnimatorStateInfo(QuarnImage* image);
} // namespace OrvexEngine
