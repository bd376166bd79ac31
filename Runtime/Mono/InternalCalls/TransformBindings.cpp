/*
 * Serves the script side's transform calls by turning the wrapper it is handed into the native
 * transform and passing the request on. Values cross by address: getters write through an out
 * pointer and setters read through a const one, while objects go back as scripting wrappers. The
 * work beyond forwarding lies in normalising a local rotation, choosing a rotation for LookAt and
 * checking a child index. No state is kept here between calls.
 */
#include "Runtime/Mono/InternalCalls/CoreObjectBindings.h"

#include <string>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// The result is dereferenced at once without a null test, so the entries below depend on
// ResolveScriptingWrapper either delivering a transform or not returning at all.
Transform& Resolve(ScriptingObjectPtr self)
{
    return *ResolveScriptingWrapper<Transform>(self);
}

// The quaternion divided by its length; the identity for one too short to divide.
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    // A quaternion of (0, 0, 0, 2) has length 2 and is scaled by 0.5 to (0, 0, 0, 1). One of all
    // zeros has length 0, falls under the limit and gives the identity instead of a division by
    // zero.
    const float length = Magnitude(q);
    if (length < 1e-5f)
        return Quaternionf(0, 0, 0, 1);
    return q * (1.0f / length);
}

// Unlike Resolve, hands back the cached native pointer as it is, null included, so a null goes on
// to SetParent as the new parent.
Transform* ParentOrNull(ScriptingObjectPtr parent)
{
    return static_cast<Transform*>(GetCachedPtrFromScriptingObject(parent));
}
} // namespace

void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Resolve(self).GetPosition();
}

void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value)
{
    Resolve(self).SetPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Resolve(self).GetLocalPosition();
}

void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    Resolve(self).SetLocalPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localEulerAngles(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Resolve(self).GetLocalEulerAngles(kOrderOrvexDefault);
}

// Uses the same rotation order as the getter; were the two to differ, angles read and written back
// would give another rotation.
void Transform_CUSTOM_INTERNAL_set_localEulerAngles(ScriptingObjectPtr self, const Vector3f* value)
{
    Resolve(self).SetLocalEulerAngles(*value, kOrderOrvexDefault);
}

void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* out)
{
    *out = Resolve(self).GetRotation();
}

void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Resolve(self).SetRotation(*value);
}

void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* out)
{
    *out = Resolve(self).GetLocalRotation();
}

void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    // The value is brought to unit length before it is stored, so a script may pass a scaled
    // quaternion or a zeroed one.
    Resolve(self).SetLocalRotation(NormalizedOrIdentity(*value));
}

void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Resolve(self).GetLocalScale();
}

void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* value)
{
    Resolve(self).SetLocalScale(*value);
}

ScriptingObjectPtr Transform_Get_Custom_PropParentInternal(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(Resolve(self).GetParent());
}

void Transform_Set_Custom_PropParentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Resolve(self).SetParent(ParentOrNull(parent), kWorldPositionStays);
}

void Transform_CUSTOM_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    Resolve(self).SetParent(ParentOrNull(parent),
                            worldPositionStays ? kWorldPositionStays : kLocalPositionStays);
}

void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = Resolve(self).GetWorldToLocalMatrix();
}

void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    // Straight into the caller's matrix: no identity made and copied first.
    Resolve(self).GetLocalToWorldMatrix(*out);
}

void Transform_CUSTOM_INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f* worldPosition,
                                           const Vector3f* worldUp)
{
    Transform& transform = Resolve(self);
    const Vector3f direction = *worldPosition - transform.GetPosition();
    Quaternionf rotation(0, 0, 0, 1);
    if (!QuaternionFromLookDirection(direction, *worldUp, rotation))
    {
        // No usable up vector: turn the forward axis onto the direction, unless there is none.
        const float length = Magnitude(direction);
        // Written as a negated greater-than so that a NaN length also leaves the transform as it
        // is. A target at the transform's own position gives length 0 and does the same.
        if (!(length > 1e-5f))
            return;
        Matrix3x3f turn;
        // The turn is given a unit vector: a target 5 straight above gives direction (0, 5, 0),
        // divided by 5 to (0, 1, 0). The up vector plays no part in this branch.
        turn.SetRotationFromTo(Vector3f(0, 0, 1), direction / length);
        rotation = RotationMatrixToQuaternion(turn);
    }
    transform.SetRotation(rotation);
}

void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* in,
                                                       Vector3f* out)
{
    *out = Resolve(self).TransformDirection(*in);
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* in,
                                                              Vector3f* out)
{
    *out = Resolve(self).InverseTransformDirection(*in);
}

void Transform_CUSTOM_INTERNAL_CALL_TransformVector(ScriptingObjectPtr self, const Vector3f* in,
                                                    Vector3f* out)
{
    *out = Resolve(self).TransformVector(*in);
}

void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* in, Vector3f* out)
{
    *out = Resolve(self).TransformPoint(*in);
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* in,
                                                          Vector3f* out)
{
    *out = Resolve(self).InverseTransformPoint(*in);
}

ScriptingObjectPtr Transform_Get_Custom_PropRoot(ScriptingObjectPtr self)
{
    return GetOrCreateScriptingWrapper(&Resolve(self).GetRoot());
}

int32_t Transform_Get_Custom_PropChildCount(ScriptingObjectPtr self)
{
    return Resolve(self).GetChildrenCount();
}

void Transform_CUSTOM_SetAsFirstSibling(ScriptingObjectPtr self)
{
    Resolve(self).SetSiblingIndex(0, true);
}

ScriptingObjectPtr Transform_CUSTOM_Find(ScriptingObjectPtr self, ScriptingStringArg path)
{
    Transform& transform = Resolve(self);
    const std::string text = path.ToUTF8();
    // An empty path stands for the transform itself, so no search is made.
    if (text.empty())
        return GetOrCreateScriptingWrapper(&transform);
    return GetOrCreateScriptingWrapper(transform.FindDescendantByPath(text.c_str(), false));
}

bool Transform_CUSTOM_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform& transform = Resolve(self);
    return transform.IsChildOf(ResolveScriptingWrapper<Transform>(parent));
}

ScriptingObjectPtr Transform_CUSTOM_GetChild(ScriptingObjectPtr self, int32_t index)
{
    Transform& transform = Resolve(self);
    // Checked before GetChild, which returns a reference and so cannot report a missing child.
    // With three children 0 to 2 pass, while -1 and 3 raise.
    if (index < 0 || index >= transform.GetChildrenCount())
        RaiseOrvexException("Transform child out of bounds");
    return GetOrCreateScriptingWrapper(&transform.GetChild(index));
}
