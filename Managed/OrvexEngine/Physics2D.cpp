/*
 * Serves 2D ray queries to scripts and gives read access to hits and collisions. A query makes the
 * class ready, then passes the addresses of its vector copies to an engine internal call, which
 * fills a RaycastHit2D or returns an array. Many accessors just return a stored field, while the
 * transform lookups prefer the attached body and fall back to the collider. DeclareCollider2D has
 * to come before DeclarePhysics2D, whose field types refer to the Collider2D class.
 */
#include "Managed/OrvexEngine/Physics2D.h"

#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnException.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_PHYSICS2D_INTERNAL_CALLS(X)                                                                    \
    X(CallInternalRaycast2D,                                                                                   \
      "OrvexEngine.Physics2D::INTERNAL_CALL_Internal_Raycast(OrvexEngine.Vector2&,OrvexEngine.Vector2&,"     \
      "System.Single,System.Int32,System.Single,System.Single,OrvexEngine.RaycastHit2D&)",                   \
      void (*)(Vector2*, Vector2*, float, int32_t, float, float, RaycastHit2D*))                             \
    X(CallRaycastAll2D,                                                                                        \
      "OrvexEngine.Physics2D::INTERNAL_CALL_RaycastAll(OrvexEngine.Vector2&,OrvexEngine.Vector2&,System."    \
      "Single,System.Int32,System.Single,System.Single)",                                                    \
      QuarnArray* (*)(Vector2*, Vector2*, float, int32_t, float, float))
// This call belongs to Collider2D, as its signature text shows, but expands through the same
// accessor macro as the Physics2D list.
#define ORVEX_COLLIDER2D_INTERNAL_CALLS(X)                                                                   \
    X(GetAttachedRigidbody2D, "OrvexEngine.Collider2D::get_attachedRigidbody()", Component* (*)(Collider2D*))

namespace
{
ORVEX_PHYSICS2D_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
ORVEX_COLLIDER2D_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

/// Every member first makes sure the class is ready.
void Ready2D()
{
    quarn_class_init(QuarnClassOf<Physics2D>);
}

void Physics2D_cctor()
{
    // Runs as the class's static constructor and stores a new Component list in the class's static
    // storage, not in an instance.
    QuarnStatics<Physics2DStatics>(QuarnClassOf<Physics2D>)->s_Bodies =
        quarn_list_new(quarn_list_class(QuarnClassOf<Component>), 0);
}

// False both for a null reference and for a managed object without a native counterpart. The null
// test comes first, so Object_HasNativeObject is not called with null.
bool Exists2D(Object* object)
{
    return object && Object_HasNativeObject(object);
}

void INTERNAL_CALL_Internal_Raycast2D(Vector2* origin, Vector2* direction, float distance, int32_t layerMask,
                                    float minDepth, float maxDepth, RaycastHit2D* raycastHit)
{
    CallInternalRaycast2D()(origin, direction, distance, layerMask, minDepth, maxDepth, raycastHit);
}
QuarnArray* INTERNAL_CALL_RaycastAll2D(Vector2* origin, Vector2* direction, float distance, int32_t layerMask,
                                     float minDepth, float maxDepth)
{
    return CallRaycastAll2D()(origin, direction, distance, layerMask, minDepth, maxDepth);
}

// The overloads as the class declares them.
RaycastHit2D Raycast2DFour(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    // Leaves the depth range to the default arguments of Physics2D_Raycast; the six-argument form
    // below passes the script's own range.
    return Physics2D_Raycast(origin, direction, distance, layerMask);
}
RaycastHit2D Raycast2DSix(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                        float maxDepth)
{
    return Physics2D_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth);
}
QuarnArray* RaycastAll2DFour(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    return Physics2D_RaycastAll(origin, direction, distance, layerMask);
}

Component* BodyOrCollider2D(Collision2D* self)
{
    // The body wins when the engine's own inequality operator says it is not null. Otherwise the
    // collider is used, and a null collider raises a null reference exception here, before either
    // caller goes on to use it.
    if (Object_op_Inequality(reinterpret_cast<Object*>(self->m_Rigidbody), nullptr))
        return self->m_Rigidbody;
    if (!self->m_Collider)
        quarn_raise_exception(quarn_null_reference_exception(nullptr));
    return self->m_Collider;
}
} // namespace

RaycastHit2D Physics2D_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                               float maxDepth)
{
    Ready2D();
    // Zeroed first, so if the native call writes nothing the caller gets a null m_Collider and a
    // fraction of 0, and RaycastHit2D_get_transform then returns null.
    RaycastHit2D hit{};
    Physics2D_Internal_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth, &hit);
    return hit;
}

void Physics2D_Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth,
                                float maxDepth, RaycastHit2D* raycastHit)
{
    // Repeated even after Physics2D_Raycast has done it, because this function is also registered
    // as a method of its own and can be entered directly.
    Ready2D();
    INTERNAL_CALL_Internal_Raycast2D(&origin, &direction, distance, layerMask, minDepth, maxDepth, raycastHit);
}

QuarnArray* Physics2D_RaycastAll(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    Ready2D();
    // The depth range runs from -kInfinity2D to kInfinity2D, as this form takes no depth limits
    // from the caller.
    return INTERNAL_CALL_RaycastAll2D(&origin, &direction, distance, layerMask, -kInfinity2D, kInfinity2D);
}

Component* Collider2D_get_attachedRigidbody(Collider2D* self)
{
    // Asks the engine on each call and does not test self, which is why RaycastHit2D_get_rigidbody
    // checks the collider first.
    return GetAttachedRigidbody2D()(self);
}

Vector2 RaycastHit2D_get_point(RaycastHit2D* self)
{
    return self->m_Point;
}
Vector2 RaycastHit2D_get_normal(RaycastHit2D* self)
{
    return self->m_Normal;
}
float RaycastHit2D_get_fraction(RaycastHit2D* self)
{
    return self->m_Fraction;
}
Collider2D* RaycastHit2D_get_collider(RaycastHit2D* self)
{
    return self->m_Collider;
}
Component* RaycastHit2D_get_rigidbody(RaycastHit2D* self)
{
    // Without an existing collider the answer is null and the engine is not asked. The body itself
    // is returned untested.
    return Exists2D(self->m_Collider) ? Collider2D_get_attachedRigidbody(self->m_Collider) : nullptr;
}
Transform* RaycastHit2D_get_transform(RaycastHit2D* self)
{
    // Body first, collider second: a hit on a collider with no body gives the collider's own
    // transform, and a hit on nothing gives null. The body is tested here because
    // RaycastHit2D_get_rigidbody vouches only for the collider.
    if (Component* body = RaycastHit2D_get_rigidbody(self); Exists2D(body))
        return Component_get_transform(body);
    if (Exists2D(self->m_Collider))
        return Component_get_transform(self->m_Collider);
    return nullptr;
}

bool Collision2D_get_enabled(Collision2D* self)
{
    return self->m_Enabled != 0;
}
Component* Collision2D_get_rigidbody(Collision2D* self)
{
    // Returns the stored reference as it is, possibly null; only the transform and game object
    // lookups fall back to the collider.
    return self->m_Rigidbody;
}
Collider2D* Collision2D_get_collider(Collision2D* self)
{
    return self->m_Collider;
}
QuarnArray* Collision2D_get_contacts(Collision2D* self)
{
    // Hands out the stored array, not a copy, so a change to its elements shows in later reads.
    return self->m_Contacts;
}
Vector2 Collision2D_get_relativeVelocity(Collision2D* self)
{
    return self->m_RelativeVelocity;
}
Transform* Collision2D_get_transform(Collision2D* self)
{
    // Raises when body and collider are both null, unlike RaycastHit2D_get_transform, which
    // returns null when it finds neither.
    return Component_get_transform(BodyOrCollider2D(self));
}
GameObject* Collision2D_get_gameObject(Collision2D* self)
{
    return Component_get_gameObject(BodyOrCollider2D(self));
}

void DeclareCollider2D(QuarnImage* image)
{
    QuarnDeclareClass<Collider2D>(image, "OrvexEngine", "Collider2D")
        .Parent(QuarnClassOf<Behaviour>)
        .Method("get_attachedRigidbody", &Collider2D_get_attachedRigidbody);
}

void DeclarePhysics2D(QuarnImage* image)
{
    // Reference fields are given by offset plus an explicit class, while plain values such as
    // m_Point need only the member pointer.
    QuarnDeclareValueType<RaycastHit2D>(image, "OrvexEngine", "RaycastHit2D")
        .Field("m_Centroid", &RaycastHit2D::m_Centroid, kQuarnFieldPrivate)
        .Field("m_Point", &RaycastHit2D::m_Point, kQuarnFieldPrivate)
        .Field("m_Normal", &RaycastHit2D::m_Normal, kQuarnFieldPrivate)
        .Field("m_Distance", &RaycastHit2D::m_Distance, kQuarnFieldPrivate)
        .Field("m_Fraction", &RaycastHit2D::m_Fraction, kQuarnFieldPrivate)
        .Field("m_Collider", QUARN_OFFSETOF(RaycastHit2D, m_Collider), QuarnTypeRefOfClass(QuarnClassOf<Collider2D>),
               kQuarnFieldPrivate)
        .Method("get_point", &RaycastHit2D_get_point)
        .Method("get_normal", &RaycastHit2D_get_normal)
        .Method("get_fraction", &RaycastHit2D_get_fraction)
        .Method("get_collider", &RaycastHit2D_get_collider)
        .Method("get_rigidbody", &RaycastHit2D_get_rigidbody)
        .Method("get_transform", &RaycastHit2D_get_transform);

    // Comes before Collision2D, whose m_Contacts is typed as a one-dimensional array of this value
    // type.
    QuarnDeclareValueType<ContactPoint2D>(image, "OrvexEngine", "ContactPoint2D")
        .Field("m_Point", &ContactPoint2D::m_Point, kQuarnFieldPrivate)
        .Field("m_Normal", &ContactPoint2D::m_Normal, kQuarnFieldPrivate)
        .Field("m_Collider", QUARN_OFFSETOF(ContactPoint2D, m_Collider), QuarnTypeRefOfClass(QuarnClassOf<Collider2D>),
               kQuarnFieldPrivate)
        .Field("m_OtherCollider", QUARN_OFFSETOF(ContactPoint2D, m_OtherCollider),
               QuarnTypeRefOfClass(QuarnClassOf<Collider2D>), kQuarnFieldPrivate);

    QuarnDeclareClass<Collision2D>(image, "OrvexEngine", "Collision2D")
        .Field("m_Rigidbody", QUARN_OFFSETOF(Collision2D, m_Rigidbody), QuarnTypeRefOfClass(QuarnClassOf<Component>),
               kQuarnFieldPrivate)
        .Field("m_Collider", QUARN_OFFSETOF(Collision2D, m_Collider), QuarnTypeRefOfClass(QuarnClassOf<Collider2D>),
               kQuarnFieldPrivate)
        .Field("m_Contacts", QUARN_OFFSETOF(Collision2D, m_Contacts),
               QuarnTypeRefOfClass(quarn_array_class(QuarnClassOf<ContactPoint2D>, 1)), kQuarnFieldPrivate)
        .Field("m_RelativeVelocity", &Collision2D::m_RelativeVelocity, kQuarnFieldPrivate)
        .Field("m_Enabled", &Collision2D::m_Enabled, kQuarnFieldPrivate)
        .Method("get_enabled", &Collision2D_get_enabled)
        .Method("get_rigidbody", &Collision2D_get_rigidbody)
        .Method("get_collider", &Collision2D_get_collider)
        .Method("get_contacts", &Collision2D_get_contacts)
        .Method("get_relativeVelocity", &Collision2D_get_relativeVelocity)
        .Method("get_transform", &Collision2D_get_transform)
        .Method("get_gameObject", &Collision2D_get_gameObject);

    // The managed names drop the 2D suffix of the C++ functions and match the names in the
    // internal call texts. s_Bodies is static, so it is described through Physics2DStatics.
    QuarnDeclareClass<Physics2D>(image, "OrvexEngine", "Physics2D")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .StaticField("s_Bodies", &Physics2DStatics::s_Bodies, kQuarnFieldPrivate)
        .StaticConstructor(&Physics2D_cctor)
        .StaticMethod("Raycast", &Raycast2DFour)
        .StaticMethod("Raycast", &Raycast2DSix)
        .StaticMethod("Internal_Raycast", &Physics2D_Internal_Raycast, kQuarnMethodPrivate)
        .StaticMethod("RaycastAll", &RaycastAll2DFour)
        .StaticMethod("INTERNAL_CALL_Internal_Raycast", &INTERNAL_CALL_Internal_Raycast2D, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_RaycastAll", &INTERNAL_CALL_RaycastAll2D, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
