/*
 * Forwards collider queries to the native physics side and gives access to the results of a
 * raycast. A raycast fills a RaycastHit supplied by the caller. Its point, normal, distance and
 * collider are then plain field reads, while the rigidbody and transform are worked out from the
 * stored collider on each call. Those two check that objects still exist before using them.
 */
#include "Managed/OrvexEngine/Collider.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/Rigidbody.h"
#include "Managed/OrvexEngine/Transform.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_COLLIDER_INTERNAL_CALLS(X)                                                                     \
    X(GetAttachedRigidbody, "OrvexEngine.Collider::get_attachedRigidbody()", Rigidbody* (*)(Collider*))      \
    X(SetIsTrigger, "OrvexEngine.Collider::set_isTrigger(System.Boolean)", void (*)(Collider*, int32_t))     \
    X(GetBounds, "OrvexEngine.Collider::INTERNAL_get_bounds(OrvexEngine.Bounds&)",                           \
      void (*)(Collider*, Bounds*))                                                                          \
    X(CallInternalRaycast,                                                                                   \
      "OrvexEngine.Collider::INTERNAL_CALL_Internal_Raycast(OrvexEngine.Collider,OrvexEngine.Ray&,"          \
      "OrvexEngine.RaycastHit&,System.Single)",                                                              \
      int32_t (*)(Collider*, Ray*, RaycastHit*, float))

namespace
{
// Provides the accessors. Flags and the raycast result cross as int32_t in these rows, so the
// functions below convert them to and from bool.
ORVEX_COLLIDER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

bool Exists(Object* object)
{
    // A reference can be non-null although its native object is gone, so both tests are needed.
    // The null test comes first and keeps a null pointer from reaching the second.
    return object && Object_HasNativeObject(object);
}

Bounds INTERNAL_get_bounds(Collider* self)
{
    // Starts from zeroed bounds, which the native call then overwrites through the pointer.
    Bounds bounds{};
    GetBounds()(self, &bounds);
    return bounds;
}
bool INTERNAL_CALL_Internal_Raycast(Collider* self, Ray* ray, RaycastHit* hitInfo, float maxDistance)
{
    // Any non-zero number counts as a hit, not just 1.
    return CallInternalRaycast()(self, ray, hitInfo, maxDistance) != 0;
}
} // namespace

Rigidbody* Collider_get_attachedRigidbody(Collider* self)
{
    return GetAttachedRigidbody()(self);
}

void Collider_set_isTrigger(Collider* self, bool value)
{
    // Normalises the flag to exactly 1 or 0 for the native integer parameter.
    SetIsTrigger()(self, value ? 1 : 0);
}

Bounds Collider_get_bounds(Collider* self)
{
    return INTERNAL_get_bounds(self);
}

bool Collider_Raycast(Collider* self, Ray ray, RaycastHit* hitInfo, float maxDistance)
{
    // The ray is a local copy passed by address, while hitInfo is the caller's own pointer, so the
    // result lands directly in the caller's struct.
    return INTERNAL_CALL_Internal_Raycast(self, &ray, hitInfo, maxDistance);
}

Vector3 RaycastHit_get_point(RaycastHit* self)
{
    return self->m_Point;
}
Vector3 RaycastHit_get_normal(RaycastHit* self)
{
    return self->m_Normal;
}
float RaycastHit_get_distance(RaycastHit* self)
{
    return self->m_Distance;
}
Collider* RaycastHit_get_collider(RaycastHit* self)
{
    // Returned as stored, without an existence check, so the collider may have been destroyed
    // since the raycast.
    return self->m_Collider;
}

Rigidbody* RaycastHit_get_rigidbody(RaycastHit* self)
{
    // A missing or destroyed collider yields null without a native call. A living one is asked for
    // its current rigidbody, which need not be the one it had when the ray hit.
    return Exists(self->m_Collider) ? Collider_get_attachedRigidbody(self->m_Collider) : nullptr;
}

Transform* RaycastHit_get_transform(RaycastHit* self)
{
    // The body takes precedence over the collider. If a ray hits a child collider attached to a
    // rigidbody on its parent, the result is the parent's transform, not the child's.
    if (Rigidbody* body = RaycastHit_get_rigidbody(self); Exists(body))
        return Component_get_transform(body);
    // Reached when there is no living rigidbody. The collider is tested again because its absence
    // leads here as well.
    if (Exists(self->m_Collider))
        return Component_get_transform(self->m_Collider);
    // Neither object exists, for example in a hit struct that was never filled.
    return nullptr;
}

void DeclareCollider(QuarnImage* image)
{
    // The two INTERNAL functions are private statics beside the public methods that call them.
    QuarnDeclareClass<Collider>(image, "OrvexEngine", "Collider")
        .Parent(QuarnClassOf<Component>)
        .Method("get_attachedRigidbody", &Collider_get_attachedRigidbody)
        .Method("set_isTrigger", &Collider_set_isTrigger)
        .Method("get_bounds", &Collider_get_bounds)
        .StaticMethod("INTERNAL_get_bounds", &INTERNAL_get_bounds, kQuarnMethodPrivate)
        .Method("Raycast", &Collider_Raycast)
        .StaticMethod("INTERNAL_CALL_Internal_Raycast", &INTERNAL_CALL_Internal_Raycast, kQuarnMethodPrivate);
}

void DeclareRaycastHit(QuarnImage* image)
{
    // Registered as a value type, with its fields described to the runtime one by one. The
    // collider field is given by offset and an explicit class reference, where the others use
    // member pointers. The face and UV fields are registered without getters.
    QuarnDeclareValueType<RaycastHit>(image, "OrvexEngine", "RaycastHit")
        .Field("m_Point", &RaycastHit::m_Point, kQuarnFieldPrivate)
        .Field("m_Normal", &RaycastHit::m_Normal, kQuarnFieldPrivate)
        .Field("m_FaceID", &RaycastHit::m_FaceID, kQuarnFieldPrivate)
        .Field("m_Distance", &RaycastHit::m_Distance, kQuarnFieldPrivate)
        .Field("m_UV", &RaycastHit::m_UV, kQuarnFieldPrivate)
        .Field("m_Collider", QUARN_OFFSETOF(RaycastHit, m_Collider), QuarnTypeRefOfClass(QuarnClassOf<Collider>),
               kQuarnFieldPrivate)
        .Method("get_point", &RaycastHit_get_point)
        .Method("get_normal", &RaycastHit_get_normal)
        .Method("get_distance", &RaycastHit_get_distance)
        .Method("get_collider", &RaycastHit_get_collider)
        .Method("get_rigidbody", &RaycastHit_get_rigidbody)
        .Method("get_transform", &RaycastHit_get_transform);
}
} // namespace OrvexEngine
