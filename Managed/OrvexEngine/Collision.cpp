/*
 * Gives read access to the records that native physics builds for collision messages and
 * controller hits, and declares the three types to the runtime. A contact keeps collider instance
 * IDs, so reaching a collider from it takes an internal call; the other two records hold
 * references and hand them out as stored. Collision finds its transform and game object through
 * the body first and the collider second, while ControllerColliderHit goes straight to its
 * collider. The Declare functions tie the managed field and method names to these structs and
 * functions.
 */
#include "Managed/OrvexEngine/Collision.h"

#include "Managed/OrvexEngine/CharacterController.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnException.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_CONTACT_POINT_INTERNAL_CALLS(X)                                                                \
    X(CallColliderFromInstanceId, "OrvexEngine.ContactPoint::ColliderFromInstanceId(System.Int32)",          \
      Collider* (*)(int32_t))

namespace
{
// Expands to one accessor per table row. CallColliderFromInstanceId() yields the bound function
// pointer, and a second pair of parentheses makes the call. Binding goes by the name string, so
// its parameter list has to stay in step with the signature beside it.
ORVEX_CONTACT_POINT_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

Component* RequireCollider(Collider* collider)
{
    // A plain pointer test, unlike the comparison in BodyOrCollider: a destroyed collider that is
    // still referenced passes here and goes on to the Component call.
    if (!collider)
        quarn_raise_exception(quarn_null_reference_exception(nullptr));
    return collider;
}

/// The body when it compares unequal to null (a destroyed one counts as null), else the collider.
Component* BodyOrCollider(Collision* self)
{
    // Compared through Object's operator because a destroyed body leaves a non-null reference
    // behind. A pointer test would return that body and the collider would not be tried.
    if (Object_op_Inequality(reinterpret_cast<Object*>(self->m_Rigidbody), nullptr))
        return reinterpret_cast<Component*>(self->m_Rigidbody);
    // Reached with no body or a destroyed one. When the collider is null too this raises, so the
    // two callers do not hand a null component on.
    return RequireCollider(self->m_Collider);
}
} // namespace

Vector3 ContactPoint_get_point(ContactPoint* self)
{
    return self->m_Point;
}
Vector3 ContactPoint_get_normal(ContactPoint* self)
{
    return self->m_Normal;
}
// Each read does the lookup again, so two reads can differ if the collider is destroyed in
// between. Keep the result in a local when it is needed more than once.
Collider* ContactPoint_get_thisCollider(ContactPoint* self)
{
    return ContactPoint_ColliderFromInstanceId(self->m_ThisColliderInstanceID);
}
// Differs from get_thisCollider just in the ID it passes; swapping the two would give the receiver
// its own collider as the other party.
Collider* ContactPoint_get_otherCollider(ContactPoint* self)
{
    return ContactPoint_ColliderFromInstanceId(self->m_OtherColliderInstanceID);
}
Collider* ContactPoint_ColliderFromInstanceId(int32_t instanceID)
{
    return CallColliderFromInstanceId()(instanceID);
}

Vector3 Collision_get_relativeVelocity(Collision* self)
{
    return self->m_RelativeVelocity;
}
Vector3 Collision_get_impulse(Collision* self)
{
    return self->m_Impulse;
}
// Hands out the stored reference without the destroyed check of BodyOrCollider, so a non-null
// result can still compare equal to null as an Object.
Rigidbody* Collision_get_rigidbody(Collision* self)
{
    return self->m_Rigidbody;
}
Collider* Collision_get_collider(Collision* self)
{
    return self->m_Collider;
}
// The stored array itself and not a copy: a caller that writes to its elements changes what later
// readers of this Collision see.
QuarnArray* Collision_get_contacts(Collision* self)
{
    return self->m_Contacts;
}
Transform* Collision_get_transform(Collision* self)
{
    return Component_get_transform(BodyOrCollider(self));
}
GameObject* Collision_get_gameObject(Collision* self)
{
    return Component_get_gameObject(BodyOrCollider(self));
}

CharacterController* ControllerColliderHit_get_controller(ControllerColliderHit* self)
{
    return self->m_Controller;
}
Collider* ControllerColliderHit_get_collider(ControllerColliderHit* self)
{
    return self->m_Collider;
}
// The hit stores no body, so it is asked of the collider on each call and reflects the attachment
// at that moment, not at the time of the hit.
Rigidbody* ControllerColliderHit_get_rigidbody(ControllerColliderHit* self)
{
    return Collider_get_attachedRigidbody(self->m_Collider);
}
// No body is preferred here. For a collider on a child of a body this is the child's game object,
// where Collision_get_gameObject would give the body's.
GameObject* ControllerColliderHit_get_gameObject(ControllerColliderHit* self)
{
    return Component_get_gameObject(self->m_Collider);
}
Transform* ControllerColliderHit_get_transform(ControllerColliderHit* self)
{
    return Component_get_transform(self->m_Collider);
}
Vector3 ControllerColliderHit_get_point(ControllerColliderHit* self)
{
    return self->m_Point;
}
Vector3 ControllerColliderHit_get_normal(ControllerColliderHit* self)
{
    return self->m_Normal;
}
Vector3 ControllerColliderHit_get_moveDirection(ControllerColliderHit* self)
{
    return self->m_MoveDirection;
}
float ControllerColliderHit_get_moveLength(ControllerColliderHit* self)
{
    return self->m_MoveLength;
}
bool ControllerColliderHit_get_push(ControllerColliderHit* self)
{
    // Any nonzero value reads as true, so a stored 2 would count as a push just as 1 does.
    return self->m_Push != 0;
}
void ControllerColliderHit_set_push(ControllerColliderHit* self, bool value)
{
    // Writes exactly 1 or 0, so the integer field keeps one form for each bool.
    self->m_Push = value ? 1 : 0;
}

void DeclareContactPoint(QuarnImage* image)
{
    // A value type, so an array of contacts holds the 32-byte structs inline: three contacts take
    // 96 bytes of elements.
    QuarnDeclareValueType<ContactPoint>(image, "OrvexEngine", "ContactPoint")
        .Field("m_Point", &ContactPoint::m_Point, kQuarnFieldPrivate)
        .Field("m_Normal", &ContactPoint::m_Normal, kQuarnFieldPrivate)
        .Field("m_ThisColliderInstanceID", &ContactPoint::m_ThisColliderInstanceID, kQuarnFieldPrivate)
        .Field("m_OtherColliderInstanceID", &ContactPoint::m_OtherColliderInstanceID, kQuarnFieldPrivate)
        .Method("get_point", &ContactPoint_get_point)
        .Method("get_normal", &ContactPoint_get_normal)
        .Method("get_thisCollider", &ContactPoint_get_thisCollider)
        .Method("get_otherCollider", &ContactPoint_get_otherCollider)
        .StaticMethod("ColliderFromInstanceId", &ContactPoint_ColliderFromInstanceId, kQuarnMethodPrivate);
}

void DeclareCollision(QuarnImage* image)
{
    // The reference fields are given by offset with their class named, while the Vector3 fields
    // pass a member pointer that carries the type. The array class for m_Contacts is built here
    // from ContactPoint's class, which must therefore be set by the time this runs.
    QuarnDeclareClass<Collision>(image, "OrvexEngine", "Collision")
        .Flags(kQuarnTypeSealed)
        .Field("m_Impulse", &Collision::m_Impulse, kQuarnFieldPrivate)
        .Field("m_RelativeVelocity", &Collision::m_RelativeVelocity, kQuarnFieldPrivate)
        .Field("m_Rigidbody", QUARN_OFFSETOF(Collision, m_Rigidbody), QuarnTypeRefOfClass(QuarnClassOf<Rigidbody>),
               kQuarnFieldPrivate)
        .Field("m_Collider", QUARN_OFFSETOF(Collision, m_Collider), QuarnTypeRefOfClass(QuarnClassOf<Collider>),
               kQuarnFieldPrivate)
        .Field("m_Contacts", QUARN_OFFSETOF(Collision, m_Contacts),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<ContactPoint>, 1)), kQuarnFieldPrivate)
        .Method("get_relativeVelocity", &Collision_get_relativeVelocity)
        .Method("get_impulse", &Collision_get_impulse)
        .Method("get_rigidbody", &Collision_get_rigidbody)
        .Method("get_collider", &Collision_get_collider)
        .Method("get_contacts", &Collision_get_contacts)
        .Method("get_transform", &Collision_get_transform)
        .Method("get_gameObject", &Collision_get_gameObject);
}

void DeclareControllerColliderHit(QuarnImage* image)
{
    // m_Push is declared as the 32-bit integer it is stored as; scripts see a bool through
    // get_push and set_push.
    QuarnDeclareClass<ControllerColliderHit>(image, "OrvexEngine", "ControllerColliderHit")
        .Field("m_Controller", QUARN_OFFSETOF(ControllerColliderHit, m_Controller),
               QuarnTypeRefOfClass(QuarnClassOf<CharacterController>), kQuarnFieldPrivate)
        .Field("m_Collider", QUARN_OFFSETOF(ControllerColliderHit, m_Collider),
               QuarnTypeRefOfClass(QuarnClassOf<Collider>), kQuarnFieldPrivate)
        .Field("m_Point", &ControllerColliderHit::m_Point, kQuarnFieldPrivate)
        .Field("m_Normal", &ControllerColliderHit::m_Normal, kQuarnFieldPrivate)
        .Field("m_MoveDirection", &ControllerColliderHit::m_MoveDirection, kQuarnFieldPrivate)
        .Field("m_MoveLength", &ControllerColliderHit::m_MoveLength, kQuarnFieldPrivate)
        .Field("m_Push", &ControllerColliderHit::m_Push, kQuarnFieldPrivate)
        .Method("get_controller", &ControllerColliderHit_get_controller)
        .Method("get_collider", &ControllerColliderHit_get_collider)
        .Method("get_rigidbody", &ControllerColliderHit_get_rigidbody)
        .Method("get_gameObject", &ControllerColliderHit_get_gameObject)
        .Method("get_transform", &ControllerColliderHit_get_transform)
        .Method("get_point", &ControllerColliderHit_get_point)
        .Method("get_normal", &ControllerColliderHit_get_normal)
        .Method("get_moveDirection", &ControllerColliderHit_get_moveDirection)
        .Method("get_moveLength", &ControllerColliderHit_get_moveLength)
        .Method("get_push", &ControllerColliderHit_get_push)
        .Method("set_push", &ControllerColliderHit_set_push);
}
} // namespace OrvexEngine
