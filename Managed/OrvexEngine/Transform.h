#pragma once
// OrvexEngine.Transform
#include <cstddef>
#include <cstdint>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Transform : Component
{
};

/// Space: the frame Rotate turns in.
constexpr int32_t kSpaceWorld = 0;
constexpr int32_t kSpaceSelf = 1;

/// Transform's child enumerator, nested "Transform/Enumerator".
struct TransformEnumerator : QuarnObject
{
    Transform* outer;
    int32_t currentIndex; ///< -1 before the first child
};

struct Matrix4x4;
struct Quaternion;

// The calls a script makes per point of a part, every physics step: inline, so that a loop
// over many points reaches the native side in one indirect call each.
// slot, name, signature
#define ORVEX_TRANSFORM_INLINE_CALLS(X)                                                                      \
    X(GetPosition, "OrvexEngine.Transform::INTERNAL_get_position(OrvexEngine.Vector3&)",                     \
      void (*)(Transform*, Vector3*))                                                                        \
    X(CallTransformPoint,                                                                                    \
      "OrvexEngine.Transform::INTERNAL_CALL_TransformPoint(OrvexEngine.Transform,OrvexEngine.Vector3&,"      \
      "OrvexEngine.Vector3&)",                                                                               \
      void (*)(Transform*, Vector3*, Vector3*))
namespace TransformCalls
{
ORVEX_TRANSFORM_INLINE_CALLS(ORVEX_INTERNAL_CALL_INLINE_ACCESSOR)
}

inline Vector3 Transform_get_position(Transform* self)
{
    Vector3 value; // the call writes every field
    TransformCalls::GetPosition()(self, &value);
    return value;
}
inline Vector3 Transform_TransformPoint(Transform* self, Vector3 value)
{
    Vector3 result; // the call writes every field
    TransformCalls::CallTransformPoint()(self, &value, &result);
    return result;
}

// Members whose bodies are internal calls, bound by name on first use.
void Transform_set_position(Transform* self, Vector3 value);
Vector3 Transform_get_localPosition(Transform* self);
void Transform_set_localPosition(Transform* self, Vector3 value);
Vector3 Transform_get_localEulerAngles(Transform* self);
void Transform_set_localEulerAngles(Transform* self, Vector3 value);
Quaternion Transform_get_rotation(Transform* self);
void Transform_set_rotation(Transform* self, Quaternion value);
Quaternion Transform_get_localRotation(Transform* self);
void Transform_set_localRotation(Transform* self, Quaternion value);
Vector3 Transform_get_localScale(Transform* self);
void Transform_set_localScale(Transform* self, Vector3 value);
Vector3 Transform_get_eulerAngles(Transform* self);
void Transform_set_eulerAngles(Transform* self, Vector3 value);
Vector3 Transform_get_right(Transform* self);
Vector3 Transform_get_up(Transform* self);
Vector3 Transform_get_forward(Transform* self);
Transform* Transform_get_parent(Transform* self);
/// A RectTransform warns first; the native side keeps the world position.
void Transform_set_parent(Transform* self, Transform* parent);
void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays = true);
Matrix4x4 Transform_get_worldToLocalMatrix(Transform* self);
Matrix4x4 Transform_get_localToWorldMatrix(Transform* self);
/// Self: local rotation x q; world: rotation x (rotation^-1 x q x rotation).
void Transform_Rotate(Transform* self, Vector3 eulerAngles, int32_t relativeTo = kSpaceSelf);
void Transform_LookAt(Transform* self, Vector3 worldPosition, Vector3 worldUp);
/// Up is (0, 1, 0).
void Transform_LookAt(Transform* self, Vector3 worldPosition);
Vector3 Transform_TransformDirection(Transform* self, Vector3 value);
Vector3 Transform_InverseTransformDirection(Transform* self, Vector3 value);
Vector3 Transform_TransformVector(Transform* self, Vector3 value);
Vector3 Transform_InverseTransformPoint(Transform* self, Vector3 value);
Transform* Transform_get_root(Transform* self);
int32_t Transform_get_childCount(Transform* self);
void Transform_SetAsFirstSibling(Transform* self);
Transform* Transform_Find(Transform* self, QuarnString* path);
bool Transform_IsChildOf(Transform* self, Transform* parent);
Transform* Transform_GetChild(Transform* self, int32_t index);
QuarnObject* Transform_GetEnumerator(Transform* self);
bool TransformEnumerator_MoveNext(TransformEnumerator* self);
QuarnObject* TransformEnumerator_get_Current(TransformEnumerator* self);
void TransformEnumerator_Reset(TransformEnumerator* self);

/// Every internal call Transform binds, by full name.
extern const char* const kTransformInternalCalls[];
extern const size_t kTransformInternalCallCount;

void DeclareTransform(QuarnImage* image);
} // namespace OrvexEngine
