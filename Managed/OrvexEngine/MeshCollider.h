#pragma once
// OrvexEngine.MeshCollider: a collider over a mesh; convex or as triangles.
#include "Managed/OrvexEngine/Collider.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct MeshCollider : Collider
{
};

bool MeshCollider_get_convex(MeshCollider* self);
void MeshCollider_set_convex(MeshCollider* self, bool value);

void DeclareMeshCollider(QuarnImage* image);
} // namespace OrvexEngine
