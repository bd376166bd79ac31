#pragma once
// OrvexEngine.Physics2D, OrvexEngine.Collider2D and the records of 2D physics native code
// fills in place: RaycastHit2D, ContactPoint2D and Collision2D (the 2D physics bindings check
// that the layouts match).
#include <cstdint>
#include <limits>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/Vector2.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Transform;
struct GameObject;

struct Collider2D : Behaviour
{
};

struct RaycastHit2D
{
    Vector2 m_Centroid; ///< the origin of a hit found at the ray's start; nothing reads it
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance;
    float m_Fraction;
    Collider2D* m_Collider;
};
static_assert(sizeof(RaycastHit2D) == 40, "RaycastHit2D elements are 40 bytes");

struct ContactPoint2D
{
    Vector2 m_Point;
    Vector2 m_Normal;             ///< from the other party's collider towards the receiver's
    Collider2D* m_Collider;       ///< the other party's
    Collider2D* m_OtherCollider;  ///< the receiver's own
};
static_assert(sizeof(ContactPoint2D) == 32, "ContactPoint2D elements are 32 bytes");

struct Collision2D : QuarnObject
{
    Component* m_Rigidbody; ///< the other party's 2D body, or null
    Collider2D* m_Collider; ///< the other party's
    QuarnArray* m_Contacts; ///< ContactPoint2D elements
    Vector2 m_RelativeVelocity; ///< the receiver's velocity minus the other's
    uint8_t m_Enabled;
};

struct Physics2D : QuarnObject
{
};
/// The one static field; no member of the API reads it.
struct Physics2DStatics
{
    QuarnObject* s_Bodies;
};

constexpr int32_t kDefaultRaycastLayers2D = -5;
constexpr float kInfinity2D = std::numeric_limits<float>::infinity();

RaycastHit2D Physics2D_Raycast(Vector2 origin, Vector2 direction, float distance = kInfinity2D,
                               int32_t layerMask = kDefaultRaycastLayers2D, float minDepth = -kInfinity2D,
                               float maxDepth = kInfinity2D);
void Physics2D_Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth, RaycastHit2D* raycastHit);
QuarnArray* Physics2D_RaycastAll(Vector2 origin, Vector2 direction, float distance = kInfinity2D,
                                 int32_t layerMask = kDefaultRaycastLayers2D);

/// The 2D body the collider belongs to, or null; NullReferenceException for a destroyed one.
Component* Collider2D_get_attachedRigidbody(Collider2D* self);

Vector2 RaycastHit2D_get_point(RaycastHit2D* self);
Vector2 RaycastHit2D_get_normal(RaycastHit2D* self);
float RaycastHit2D_get_fraction(RaycastHit2D* self);
Collider2D* RaycastHit2D_get_collider(RaycastHit2D* self);
/// The collider's body while the collider still exists, else null.
Component* RaycastHit2D_get_rigidbody(RaycastHit2D* self);
/// The body's transform, else the collider's, else null.
Transform* RaycastHit2D_get_transform(RaycastHit2D* self);

bool Collision2D_get_enabled(Collision2D* self);
Component* Collision2D_get_rigidbody(Collision2D* self);
Collider2D* Collision2D_get_collider(Collision2D* self);
QuarnArray* Collision2D_get_contacts(Collision2D* self);
Vector2 Collision2D_get_relativeVelocity(Collision2D* self);
/// The body's when it compares unequal to null, else the collider's.
Transform* Collision2D_get_transform(Collision2D* self);
GameObject* Collision2D_get_gameObject(Collision2D* self);

void DeclareCollider2D(QuarnImage* image);
/// RaycastHit2D, ContactPoint2D, Collision2D and Physics2D.
void DeclarePhysics2D(QuarnImage* image);
} // namespace OrvexEngine
