/*
 * Exposes the animator's transition record to scripts, tests it against names by hash, and
 * converts it to and from its native form. The two forms differ in the any-state flag, a bool on
 * the managed side and a 32-bit integer on the native side, so the conversions go field by field.
 * A field added to one struct has to be added to the other and to both conversions.
 */
#include "Managed/OrvexEngine/AnimatorTransitionInfo.h"

#include "Managed/OrvexEngine/Animator.h"

namespace OrvexEngine
{
namespace
{
// These are masks, not bit positions: bit 1 has the value 2 and bit 2 the value 4. A type of 6
// therefore sets both, and a type of 1 sets neither.
constexpr int32_t kTransitionTypeBit1 = 2;
constexpr int32_t kTransitionTypeBit2 = 4;

int32_t GetFullPathHash(AnimatorTransitionInfo* self) { return self->m_FullPath; }
int32_t GetUserNameHash(AnimatorTransitionInfo* self) { return self->m_UserName; }
int32_t GetNameHash(AnimatorTransitionInfo* self) { return self->m_Name; }
float GetNormalizedTime(AnimatorTransitionInfo* self) { return self->m_NormalizedTime; }
bool GetAnyState(AnimatorTransitionInfo* self) { return self->m_AnyState; }
} // namespace

bool AnimatorTransitionInfo_IsName(AnimatorTransitionInfo* self, QuarnString* name)
{
    // Hashed a second time for the full path, as the record's callers have always seen it.
    return Animator_StringToHash(name) == self->m_Name || Animator_StringToHash(name) == self->m_FullPath;
}

bool AnimatorTransitionInfo_IsUserName(AnimatorTransitionInfo* self, QuarnString* name)
{
    // Compares with the user name hash alone; the name and full path hashes belong to IsName.
    return Animator_StringToHash(name) == self->m_UserName;
}

bool AnimatorTransitionInfo_get_transitionTypeBit1(AnimatorTransitionInfo* self)
{
    // The test against zero turns the masked value, here 0 or 2, into a plain bool.
    return (self->m_TransitionType & kTransitionTypeBit1) != 0;
}

bool AnimatorTransitionInfo_get_transitionTypeBit2(AnimatorTransitionInfo* self)
{
    return (self->m_TransitionType & kTransitionTypeBit2) != 0;
}

// Writes every field of the native record, so the caller may pass an uninitialised one.
void AnimatorTransitionInfo_MarshalToNative(const AnimatorTransitionInfo* managed,
                                            AnimatorTransitionInfo_marshaled* native)
{
    native->m_FullPath = managed->m_FullPath;
    native->m_UserName = managed->m_UserName;
    native->m_Name = managed->m_Name;
    native->m_NormalizedTime = managed->m_NormalizedTime;
    // Widened explicitly, because the bool fills one byte and the padding after it has no defined
    // content. A raw copy of the struct could carry that padding into the upper bytes of the
    // native integer.
    native->m_AnyState = managed->m_AnyState ? 1 : 0;
    native->m_TransitionType = managed->m_TransitionType;
}

void AnimatorTransitionInfo_MarshalFromNative(const AnimatorTransitionInfo_marshaled* native,
                                              AnimatorTransitionInfo* managed)
{
    managed->m_FullPath = native->m_FullPath;
    managed->m_UserName = native->m_UserName;
    managed->m_Name = native->m_Name;
    managed->m_NormalizedTime = native->m_NormalizedTime;
    // Compared with zero rather than narrowed to a byte: a native value of 256 has a zero low byte
    // but must still read as true.
    managed->m_AnyState = native->m_AnyState != 0;
    managed->m_TransitionType = native->m_TransitionType;
}

void DeclareAnimatorTransitionInfo(QuarnImage* image)
{
    // The two type-bit getters are registered with assembly access, unlike the other methods here.
    QuarnDeclareValueType<AnimatorTransitionInfo>(image, "OrvexEngine", "AnimatorTransitionInfo")
        .Field("m_FullPath", &AnimatorTransitionInfo::m_FullPath, kQuarnFieldPrivate)
        .Field("m_UserName", &AnimatorTransitionInfo::m_UserName, kQuarnFieldPrivate)
        .Field("m_Name", &AnimatorTransitionInfo::m_Name, kQuarnFieldPrivate)
        .Field("m_NormalizedTime", &AnimatorTransitionInfo::m_NormalizedTime, kQuarnFieldPrivate)
        .Field("m_AnyState", &AnimatorTransitionInfo::m_AnyState, kQuarnFieldPrivate)
        .Field("m_TransitionType", &AnimatorTransitionInfo::m_TransitionType, kQuarnFieldPrivate)
        .Method("IsName", &AnimatorTransitionInfo_IsName)
        .Method("IsUserName", &AnimatorTransitionInfo_IsUserName)
        .Method("get_fullPathHash", &GetFullPathHash)
        .Method("get_userNameHash", &GetUserNameHash)
        .Method("get_nameHash", &GetNameHash)
        .Method("get_normalizedTime", &GetNormalizedTime)
        .Method("get_anyState", &GetAnyState)
        .Method("get_transitionTypeBit1", &AnimatorTransitionInfo_get_transitionTypeBit1, kQuarnMethodAssembly)
        .Method("get_transitionTypeBit2", &AnimatorTransitionInfo_get_transitionTypeBit2, kQuarnMethodAssembly);
}
} // namespace OrvexEngine
