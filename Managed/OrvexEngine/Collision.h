#pragma once
// OrvexEngine.ContactPoint, OrvexEngine.Collision and OrvexEngine.ControllerColliderHit: the
// records native physics builds for collision messages and controller hits (the physics
// bindings check that the layouts match).
#include <cstdint>

#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Rigidbody;
struct GameObject;
struct Transform;

struct ContactPoint
{
    Vector3 m_Point;
    Vector3 m_Normal; ///< as the receiver sees it
    int32_t m_ThisColliderInstanceID;
    int32_t m_OtherColliderInstanceID;
};
static_assert(sizeof(ContactPoint) == 32, "ContactPoint elements are 32 bytes");

struct Collision : QuarnObject
{
    Vector3 m_Impulse;
    Vector3 m_RelativeVelocity; ///< the other party's velocity minus the receiver's
    Rigidbody* m_Rigidbody;     ///< the other party's
    Collider* m_Collider;       ///< the other party's
    QuarnArray* m_Contacts;     ///< ContactPoint elements
};

struct CharacterController;
struct ControllerColliderHit : QuarnObject
{
    CharacterController* m_Controller;
    Collider* m_Collider;
    Vector3 m_Point;
    Vector3 m_Normal;
    Vector3 m_MoveDirection;
    float m_MoveLength;
    int32_t m_Push;
};

Vector3 ContactPoint_get_point(ContactPoint* self);
Vector3 ContactPoint_get_normal(ContactPoint* self);
/// Null once the collider is gone.
Collider* ContactPoint_get_thisCollider(ContactPoint* self);
Collider* ContactPoint_get_otherCollider(ContactPoint* self);
Collider* ContactPoint_ColliderFromInstanceId(int32_t instanceID);

Vector3 Collision_get_relativeVelocity(Collision* self);
Vector3 Collision_get_impulse(Collision* self);
Rigidbody* Collision_get_rigidbody(Collision* self);
Collider* Collision_get_collider(Collision* self);
/// The same array on every call.
QuarnArray* Collision_get_contacts(Collision* self);
/// The body's when it still exists, else the collider's.
Transform* Collision_get_transform(Collision* self);
GameObject* Collision_get_gameObject(Collision* self);

CharacterController* ControllerColliderHit_get_controller(ControllerColliderHit* self);
Collider* ControllerColliderHit_get_collider(ControllerColliderHit* self);
/// The collider's body, game object and transform; a null collider raises NullReferenceException.
Rigidbody* ControllerColliderHit_get_rigidbody(ControllerColliderHit* self);
GameObject* ControllerColliderHit_get_gameObject(ControllerColliderHit* self);
Transform* ControllerColliderHit_get_transform(ControllerColliderHit* self);
Vector3 ControllerColliderHit_get_point(ControllerColliderHit* self);
Vector3 ControllerColliderHit_get_normal(ControllerColliderHit* self);
Vector3 ControllerColliderHit_get_moveDirection(ControllerColliderHit* self);
float ControllerColliderHit_get_moveLength(ControllerColliderHit* self);
bool ControllerColliderHit_get_push(ControllerColliderHit* self);
void ControllerColliderHit_set_push(ControllerColliderHit* self, bool value);

void DeclareContactPoint(QuarnImage* image);
void DeclareCollision(QuarnImage* image);
void DeclareControllerColliderHit(QuarnImage* image);
} // namespace OrvexEngine
