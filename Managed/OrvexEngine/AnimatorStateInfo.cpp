/*
 * Exposes the animator's state record to scripts and tests it against names and tags. The record
 * holds hashes rather than text, so each test hashes the given string through
 * Animator_StringToHash and compares integers. The getters have internal linkage and reach scripts
 * through the registration at the end.
 */
#include "Managed/OrvexEngine/AnimatorStateInfo.h"

#include "Managed/OrvexEngine/Animator.h"

namespace OrvexEngine
{
namespace
{
int32_t GetNameHash(AnimatorStateInfo* self) { return self->m_Name; }
int32_t GetPathHash(AnimatorStateInfo* self) { return self->m_Path; }
int32_t GetFullPathHash(AnimatorStateInfo* self) { return self->m_FullPath; }
float GetNormalizedTime(AnimatorStateInfo* self) { return self->m_NormalizedTime; }
float GetLength(AnimatorStateInfo* self) { return self->m_Length; }
float GetSpeed(AnimatorStateInfo* self) { return self->m_Speed; }
float GetSpeedMultiplier(AnimatorStateInfo* self) { return self->m_SpeedMultiplier; }
int32_t GetTagHash(AnimatorStateInfo* self) { return self->m_Tag; }
// The native record keeps the flag as a 32-bit integer, so any non-zero value counts as true, not
// just 1.
bool GetLoop(AnimatorStateInfo* self) { return self->m_Loop != 0; }
} // namespace

bool AnimatorStateInfo_IsName(AnimatorStateInfo* self, QuarnString* name)
{
    // Hashed once and kept, so three comparisons cost a single native call. With a full path hash
    // of 10, a name hash of 50 and a path hash of 70, a string hashing to 50 fails the first test
    // and matches the second.
    const int32_t hash = Animator_StringToHash(name);
    return hash == self->m_FullPath || hash == self->m_Name || hash == self->m_Path;
}

bool AnimatorStateInfo_IsTag(AnimatorStateInfo* self, QuarnString* tag)
{
    // A match means equal hashes; the tag's text is not stored in the record and cannot be
    // compared.
    return Animator_StringToHash(tag) == self->m_Tag;
}

// Registered as a value type, with the fields in the order of the struct, whose 36 bytes are fixed
// by the native layout.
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
        .Field("m_Loop", &AnimatorStateInfo::m_Loop, kQuarnFieldPrivate)
        .Method("IsName", &AnimatorStateInfo_IsName)
        .Method("IsTag", &AnimatorStateInfo_IsTag)
        .Method("get_nameHash", &GetNameHash)
        .Method("get_pathHash", &GetPathHash)
        .Method("get_fullPathHash", &GetFullPathHash)
        .Method("get_normalizedTime", &GetNormalizedTime)
        .Method("get_length", &GetLength)
        .Method("get_speed", &GetSpeed)
        .Method("get_speedMultiplier", &GetSpeedMultiplier)
        .Method("get_tagHash", &GetTagHash)
        .Method("get_loop", &GetLoop);
}
} // namespace OrvexEngine
