/*
 * Registers the value types HumanLimit, HumanBone and SkeletonBone, and converts the two bone
 * records to and from their native forms. Only the names need conversion, between managed strings
 * and UTF-8 C strings; the limits, vectors, rotation and flag are plain values copied by
 * assignment. Each record filled by a MarshalToNative function owns its C strings until the
 * matching MarshalCleanup is called.
 */
#include "Managed/OrvexEngine/HumanBone.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
namespace
{
QuarnString* GetBoneName(HumanBone* self) { return self->m_BoneName; }
void SetBoneName(HumanBone* self, QuarnString* value) { self->m_BoneName = value; }
QuarnString* GetHumanName(HumanBone* self) { return self->m_HumanName; }
void SetHumanName(HumanBone* self, QuarnString* value) { self->m_HumanName = value; }

// Frees one name and nulls the caller's field through the reference; the cleanups of both bone
// types share it.
void FreeBoneName(char*& text)
{
    quarn_marshal_free(text);
    text = nullptr;
}
} // namespace

// Writes over the name pointers in native without freeing them, so clean up a reused record first.
void HumanBone_MarshalToNative(const HumanBone* managed, HumanBone_marshaled* native)
{
    native->m_BoneName = quarn_marshal_string_to_utf8(managed->m_BoneName);
    native->m_HumanName = quarn_marshal_string_to_utf8(managed->m_HumanName);
    // Copies all 44 bytes at once: three 12-byte vectors, a float and an int32_t.
    native->limit = managed->limit;
}

// The native strings are only read here, so HumanBone_MarshalCleanup still has to release them.
void HumanBone_MarshalFromNative(const HumanBone_marshaled* native, HumanBone* managed)
{
    managed->m_BoneName = quarn_marshal_string_from_utf8(native->m_BoneName);
    managed->m_HumanName = quarn_marshal_string_from_utf8(native->m_HumanName);
    managed->limit = native->limit;
}

void HumanBone_MarshalCleanup(HumanBone_marshaled* native)
{
    FreeBoneName(native->m_BoneName);
    FreeBoneName(native->m_HumanName);
}

void SkeletonBone_MarshalToNative(const SkeletonBone* managed, SkeletonBone_marshaled* native)
{
    native->name = quarn_marshal_string_to_utf8(managed->name);
    native->position = managed->position;
    native->rotation = managed->rotation;
    native->scale = managed->scale;
    // Kept as a raw int32_t in both forms, so the number passes through without being reduced to 0
    // or 1.
    native->transformModified = managed->transformModified;
}

void SkeletonBone_MarshalFromNative(const SkeletonBone_marshaled* native, SkeletonBone* managed)
{
    managed->name = quarn_marshal_string_from_utf8(native->name);
    managed->position = native->position;
    managed->rotation = native->rotation;
    managed->scale = native->scale;
    managed->transformModified = native->transformModified;
}

// The name is the one pointer in this record; the other fields hold nothing to release.
void SkeletonBone_MarshalCleanup(SkeletonBone_marshaled* native)
{
    FreeBoneName(native->name);
}

void DeclareHumanBone(QuarnImage* image)
{
    // HumanLimit is declared ahead of HumanBone, which has a field of that type.
    QuarnDeclareValueType<HumanLimit>(image, "OrvexEngine", "HumanLimit")
        .Field("m_Min", &HumanLimit::m_Min, kQuarnFieldPrivate)
        .Field("m_Max", &HumanLimit::m_Max, kQuarnFieldPrivate)
        .Field("m_Center", &HumanLimit::m_Center, kQuarnFieldPrivate)
        .Field("m_AxisLength", &HumanLimit::m_AxisLength, kQuarnFieldPrivate)
        .Field("m_UseDefaultValues", &HumanLimit::m_UseDefaultValues, kQuarnFieldPrivate);
    QuarnDeclareValueType<HumanBone>(image, "OrvexEngine", "HumanBone")
        .Field("m_BoneName", &HumanBone::m_BoneName, kQuarnFieldPrivate)
        .Field("m_HumanName", &HumanBone::m_HumanName, kQuarnFieldPrivate)
        .Field("limit", &HumanBone::limit)
        .Method("get_boneName", &GetBoneName)
        .Method("set_boneName", &SetBoneName)
        .Method("get_humanName", &GetHumanName)
        .Method("set_humanName", &SetHumanName);
    QuarnDeclareValueType<SkeletonBone>(image, "OrvexEngine", "SkeletonBone")
        .Field("name", &SkeletonBone::name)
        .Field("position", &SkeletonBone::position)
        .Field("rotation", &SkeletonBone::rotation)
        .Field("scale", &SkeletonBone::scale)
        .Field("transformModified", &SkeletonBone::transformModified);
}
} // namespace OrvexEngine
