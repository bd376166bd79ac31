#pragma once
// Between the engine's vector and rotation records and the physics kit's.
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

inline pkit::Vec3 ToKit(const Vector3f& v)
{
    return pkit::Vec3(v.x, v.y, v.z);
}
inline pkit::Quat ToKit(const Quaternionf& q)
{
    return pkit::Quat(q.x, q.y, q.z, q.w);
}
inline Vector3f FromKit(const pkit::Vec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline Quaternionf FromKit(const pkit::Quat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
