#pragma once
// Kit internals shared by its sources: the tags of its Bullet objects, the Bullet shapes of
// mesh geometries, and exact rays and bounds against meshes.
#include "Platform/PhysicsKit/PhysicsKit.h"

class btCollisionShape;

namespace pkit
{
/// User index of our Bullet shapes (user pointer: the Shape) and of our objects.
constexpr int kShapeTag = 0x504B5348;
constexpr int kBodyObject = 0x504B4201;  ///< user pointer: the RigidActor
constexpr int kShapeObject = 0x504B4202; ///< user pointer: the Shape

/// A convex hull of the scaled vertices, or the triangle mesh's shared BVH scaled.
btCollisionShape* CreateMeshBulletShape(const GeometryHolder& geometry);

/// The closest hit of a ray (unit direction) with a mesh geometry at pose; false on a miss.
bool RaycastMesh(const Geometry& geometry, const Transform& pose, const Vec3& origin, const Vec3& unitDir,
                 float maxDist, RaycastHit& hit);

/// The mesh's local box under its mesh scale; false for other geometries.
bool ScaledMeshBounds(const Geometry& geometry, Vec3& minimum, Vec3& maximum);
} // namespace pkit
