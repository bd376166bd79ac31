#pragma once
// OrvexEngine.AnimatorTransitionInfo: the animator's record of one transition. Its any-state
// flag is one byte here and a 32-bit word in the native form.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AnimatorTransitionInfo
{
    int32_t m_FullPath;
    int32_t m_UserName;
    int32_t m_Name;
    float m_NormalizedTime;
    bool m_AnyState;
    int32_t m_TransitionType; ///< bit set
};
static_assert(sizeof(AnimatorTransitionInfo) == 24, "24 bytes");

struct AnimatorTransitionInfo_marshaled
{
    int32_t m_FullPath;
    int32_t m_UserName;
    int32_t m_Name;
    float m_NormalizedTime;
    int32_t m_AnyState; ///< 1 or 0 towards native code; non-zero reads as true
    int32_t m_TransitionType;
};

/// True when the name's hash is the transition's name hash, else its full path hash.
bool AnimatorTransitionInfo_IsName(AnimatorTransitionInfo* self, QuarnString* name);
bool AnimatorTransitionInfo_IsUserName(AnimatorTransitionInfo* self, QuarnString* name);
bool AnimatorTransitionInfo_get_transitionTypeBit1(AnimatorTransitionInfo* self);
bool AnimatorTransitionInfo_get_transitionTypeBit2(AnimatorTransitionInfo* self);
void AnimatorTransitionInfo_MarshalToNative(const AnimatorTransitionInfo* managed,
                                            AnimatorTransitionInfo_marshaled* native);
void AnimatorTransitionInfo_MarshalFromNative(const AnimatorTransitionInfo_marshaled* native,
                                              AnimatorTransitionInfo* managed);

void DeclareAnimatorTransitionInfo(QuarnImage* image);
} // namespace OrvexEngine
