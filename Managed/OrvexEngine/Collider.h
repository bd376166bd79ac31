#pragma once
// OrvexEngine.Collider, and OrvexEngine.RaycastHit, the ray hit native code fills in place (the
// physics bindings check that the layouts match).
#include <cstdint>

#include "Managed/OrvexEngine/Bounds.h"
#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/Ray.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Rigidbody;

struct Collider : Component
{
};

struct RaycastHit
{
    Vector3 m_Point;
    Vector3 m_Normal;
    int32_t m_FaceID; ///< -1 off triangle meshes
    float m_Distance;
    Vector2 m_UV; ///< barycentric coordinate in the hit triangle
    Collider* m_Collider;
};

// Members whose bodies are internal calls, bound by name on first use.
Rigidbody* Collider_get_attachedRigidbody(Collider* self);
void Collider_set_isTrigger(Collider* self, bool value);
Bounds Collider_get_bounds(Collider* self);
/// The hit names this collider itself.
bool Collider_Raycast(Collider* self, Ray ray, RaycastHit* hitInfo, float maxDistance);

Vector3 RaycastHit_get_point(RaycastHit* self);
Vector3 RaycastHit_get_normal(RaycastHit* self);
float RaycastHit_get_distance(RaycastHit* self);
Collider* RaycastHit_get_collider(RaycastHit* self);
/// The collider's body while the collider still exists, else null.
Rigidbody* RaycastHit_get_rigidbody(RaycastHit* self);
/// The body's transform, else the collider's, else null.
struct Transform* RaycastHit_get_transform(RaycastHit* self);

void DeclareCollider(QuarnImage* image);
void DeclareRaycastHit(QuarnImage* image);
} // namespace OrvexEngine
