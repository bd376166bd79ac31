#pragma once
// The kit's records to and from Bullet's, for the kit's own sources.
#include <LinearMath/btTransform.h>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace pkit
{
inline btVector3 ToBullet(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline Vec3 FromBullet(const btVector3& v)
{
    return Vec3(float(v.x()), float(v.y()), float(v.z()));
}
inline btTransform ToBullet(const Transform& t)
{
    return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), ToBullet(t.p));
}
} // namespace pkit
