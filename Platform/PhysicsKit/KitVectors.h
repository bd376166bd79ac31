#pragma once
// The kit's vectors to Bullet's and back, shared by its sources.
#include <LinearMath/btVector3.h>

#include <cstring>

#include "Platform/PhysicsKit/PhysicsKit.h"

namespace pkit
{
// Read as the pair (x, y) and then z, the halves a caller stores a Vec3 from its registers in:
// one load across both stores would wait for them to retire instead of taking them forwarded.
inline btVector3 ToBt(const Vec3& v)
{
    float xy[2];
    std::memcpy(xy, &v.x, sizeof xy);
    return btVector3(xy[0], xy[1], v.z);
}
inline Vec3 FromBt(const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); }
} // namespace pkit
