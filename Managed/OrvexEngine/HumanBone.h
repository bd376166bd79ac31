#pragma once
// OrvexEngine.HumanLimit, OrvexEngine.HumanBone and OrvexEngine.SkeletonBone: the skeleton
// description records, with their native forms, whose names are UTF-8 C strings.
#include <cstdint>

#include "Managed/OrvexEngine/Quaternion.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
/// The muscle limits of one human bone, copied unchanged to and from native code.
struct HumanLimit
{
    Vector3 m_Min;
    Vector3 m_Max;
    Vector3 m_Center;
    float m_AxisLength;
    int32_t m_UseDefaultValues;
};
static_assert(sizeof(HumanLimit) == 44, "44 bytes");

struct HumanBone
{
    QuarnString* m_BoneName;
    QuarnString* m_HumanName;
    HumanLimit limit;
};

struct HumanBone_marshaled
{
    char* m_BoneName;  ///< null for a null name
    char* m_HumanName; ///< null for a null name
    HumanLimit limit;
};

struct SkeletonBone
{
    QuarnString* name;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    int32_t transformModified;
};

struct SkeletonBone_marshaled
{
    char* name;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    int32_t transformModified;
};

void HumanBone_MarshalToNative(const HumanBone* managed, HumanBone_marshaled* native);
void HumanBone_MarshalFromNative(const HumanBone_marshaled* native, HumanBone* managed);
/// Frees both C strings and clears the pointers.
void HumanBone_MarshalCleanup(HumanBone_marshaled* native);
void SkeletonBone_MarshalToNative(const SkeletonBone* managed, SkeletonBone_marshaled* native);
void SkeletonBone_MarshalFromNative(const SkeletonBone_marshaled* native, SkeletonBone* managed);
void SkeletonBone_MarshalCleanup(SkeletonBone_marshaled* native);

void DeclareHumanBone(QuarnImage* image);
} // namespace OrvexEngine
