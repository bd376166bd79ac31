#pragma once
// How evaluated transform values reach a Transform: rotations normalised by the hardware
// estimate with two Newton steps (the same result on every SSE2 machine), and stores that
// either compare first or raise the change bit at once. No message is sent here: the
// hierarchy's pending changes are reported once afterwards.
#include "Runtime/Animation/Kinevo/ValueArray.h"
#include "Runtime/Objects/Transform.h"

inline Quaternionf NormalizedRotation(const kinevo::float4& q)
{
    static_assert(sizeof(Quaternionf) == 16, "x, y, z, w in a row");
    Quaternionf n;
    _mm_storeu_ps(&n.x, kinevo::math::Normalize(kinevo::math::Load(q)));
    return n;
}

/// With change checks a value within 1e-5 of the old one (q and -q alike) is not stored.
inline void StoreAnimatedPosition(Transform& transform, const kinevo::float4& p, bool checkChanges)
{
    const Vector3f position(p.x, p.y, p.z);
    if (checkChanges)
        transform.SetLocalPositionDeferred(position);
    else
        transform.StoreLocalPositionDeferred(position);
}

inline void StoreAnimatedRotation(Transform& transform, const kinevo::float4& q, bool checkChanges)
{
    const Quaternionf rotation = NormalizedRotation(q);
    if (checkChanges)
        transform.SetLocalRotationDeferred(rotation);
    else
        transform.StoreLocalRotationDeferred(rotation);
}

inline void StoreAnimatedScale(Transform& transform, const kinevo::float4& s, bool checkChanges)
{
    const Vector3f scale(s.x, s.y, s.z);
    if (checkChanges)
        transform.SetLocalScaleDeferred(scale);
    else
        transform.StoreLocalScaleDeferred(scale);
}
