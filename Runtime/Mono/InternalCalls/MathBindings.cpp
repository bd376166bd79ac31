/*
 * Script math calls land here with operands by address, are passed to the engine's math functions
 * and have their result written through the last pointer. What is added around those functions is
 * mostly protection against degenerate input: clamping, fallbacks for near-zero lengths and a
 * working copy for inversion. Layer lookup reads the tag manager, and the random calls draw from
 * one global generator, so their results depend on earlier draws.
 */
#include "Runtime/Mono/InternalCalls/MathBindings.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Objects/Random.h"
#include "Runtime/Objects/TagManager.h"

void Vector3_CUSTOM_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out)
{
    *out = SlerpDirection(*a, *b, std::clamp(t, 0.0f, 1.0f));
}

void Vector3_CUSTOM_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target,
                                                float maxRadiansDelta, float maxMagnitudeDelta, Vector3f* out)
{
    *out = RotateTowards(*current, *target, maxRadiansDelta, maxMagnitudeDelta);
}

void Quaternion_CUSTOM_INTERNAL_CALL_FromToRotation(const Vector3f* from, const Vector3f* to,
                                                    Quaternionf* out)
{
    *out = QuaternionFromTo(*from, *to);
}

void Quaternion_CUSTOM_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* upwards,
                                                  Quaternionf* out)
{
    Quaternionf q = Quaternionf::Identity();
    if (!QuaternionFromLookDirection(*forward, *upwards, q))
    {
        const float length = Magnitude(*forward);
        if (length > 1e-5f)
        {
            // Only the forward direction is used here, scaled to unit length: (0, 0, 2) has length
            // 2 and becomes (0, 0, 1). The upwards vector has no influence on this result.
            Matrix3x3f m;
            m.SetRotationFromTo(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
            q = RotationMatrixToQuaternion(m);
        }
        else
        {
            LogString("Look rotation viewing vector is zero");
        }
    }
    *out = q;
}

// Equals the true inverse only for a unit quaternion: (0, 0, 0, 2) comes back unchanged, though
// its inverse is (0, 0, 0, 0.5).
void Quaternion_CUSTOM_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* out)
{
    *out = Conjugate(*rotation);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* out)
{
    const float length = Magnitude(*rotation);
    // The length test comes first so that a near-zero quaternion is never divided by its length.
    const Quaternionf q = length < 1e-5f ? Quaternionf::Identity() : *rotation * (1.0f / length);
    *out = QuaternionToEuler(q, kOrderOrvexDefault);
}

void Quaternion_CUSTOM_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* out)
{
    *out = EulerToQuaternion(*euler, kOrderOrvexDefault);
}

bool Matrix4x4_CUSTOM_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* out)
{
    // Working on a copy leaves the input untouched and lets m and out be the same address.
    Matrix4x4f copy = *m;
    const bool inverted = InvertGeneralMatrix4x4(copy, copy);
    *out = copy;
    return inverted;
}

void Bounds_CUSTOM_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point,
                                                          Vector3f* out)
{
    // The function requires somewhere to put the squared distance; scripts get only the point.
    float sqrDistance;
    ClosestPointOnAABB(*point, *bounds, *out, sqrDistance);
}

int32_t LayerMask_CUSTOM_NameToLayer(ScriptingStringArg layerName)
{
    const std::string name = layerName.ToUTF8();
    const TagManager* tags = GetTagManager();
    // Unnamed user layers are entered under the empty name; no layer is called that.
    if (name.empty() || !tags)
        return -1;
    return tags->StringToLayer(name);
}

float Random_CUSTOM_Range(float min, float max)
{
    return GetGlobalRandom().Range(min, max);
}

int32_t Random_CUSTOM_RandomRangeInt(int32_t min, int32_t max)
{
    return GetGlobalRandom().RangeInt(min, max);
}
