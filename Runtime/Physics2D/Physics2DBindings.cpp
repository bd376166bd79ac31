/*
 * Bridges the 2D physics queries and contact records to managed code. The script classes are
 * looked up on first use and kept in s_Classes, which the registered callbacks refill or delete as
 * script classes come and go. Collision messages pass through ConvertCollision2DToScripting, which
 * builds a managed object from the receiver's point of view, while the raycast calls fill managed
 * hit records whose layout matches the native one. Native collider pointers are swapped for their
 * managed wrappers before a result goes back to scripts.
 */
#include "Runtime/Physics2D/Physics2DBindings.h"

#include <cstddef>

#include "Managed/OrvexEngine/Physics2D.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"

// The managed records these calls fill in place have the native layouts.
namespace M = OrvexEngine;
// Internal_Raycast assigns a native hit straight over the managed struct, so a field moved on
// either side has to stop the build here.
static_assert(offsetof(M::RaycastHit2D, m_Centroid) == offsetof(RaycastHit2D, startPoint) &&
                  offsetof(M::RaycastHit2D, m_Point) == offsetof(RaycastHit2D, point) &&
                  offsetof(M::RaycastHit2D, m_Normal) == offsetof(RaycastHit2D, normal) &&
                  offsetof(M::RaycastHit2D, m_Distance) == offsetof(RaycastHit2D, distance) &&
                  offsetof(M::RaycastHit2D, m_Fraction) == offsetof(RaycastHit2D, fraction) &&
                  offsetof(M::RaycastHit2D, m_Collider) == offsetof(RaycastHit2D, collider) &&
                  sizeof(M::RaycastHit2D) == sizeof(RaycastHit2D),
              "RaycastHit2D is the layout of the native hit");

namespace
{
constexpr const char* kEngineAssembly = "OrvexEngine.dll";

Physics2DScriptingClasses* s_Classes = nullptr;

void LookUpPhysics2DScriptingClasses()
{
    // The callback may run while the struct still exists; it is then refilled in place, and
    // references handed out earlier keep pointing at it.
    if (!s_Classes)
        s_Classes = new Physics2DScriptingClasses;
    s_Classes->collision2D = RequireScriptingClass(kEngineAssembly, "OrvexEngine", "Collision2D");
    // This class is required, whereas the next two may be missing and leave null pointers that
    // users have to test.
    s_Classes->contactPoint2D = FindScriptingClass(kEngineAssembly, "OrvexEngine", "ContactPoint2D");
    s_Classes->raycastHit2D = FindScriptingClass(kEngineAssembly, "OrvexEngine", "RaycastHit2D");
}

void ForgetPhysics2DScriptingClasses()
{
    delete s_Classes;
    s_Classes = nullptr;
}

M::Collider2D* Wrapped(Collider2D* collider)
{
    return static_cast<M::Collider2D*>(GetOrCreateScriptingWrapper(collider));
}
} // namespace

// The first call also registers the callbacks. The reference must not be kept across an unload,
// because forgetting the classes deletes the struct.
const Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    if (!s_Classes)
    {
        LookUpPhysics2DScriptingClasses();
        RegisterScriptingClassCallbacks(&LookUpPhysics2DScriptingClasses, &ForgetPhysics2DScriptingClasses);
    }
    return *s_Classes;
}

// Builds the payload for one receiver. It relies on receiverIsA having been set for the current
// send, and gives null when either needed class is absent.
ScriptingObjectPtr ConvertCollision2DToScripting(const ContactRecord2D& record)
{
    const Physics2DScriptingClasses& classes = GetPhysics2DScriptingClasses();
    if (!classes.collision2D || !classes.contactPoint2D)
        return nullptr;
    // The record's normal and velocity are A's view of B: the receiver A sees them reversed.
    const bool receiverIsA = record.receiverIsA != 0;
    Rigidbody2D* otherBody = receiverIsA ? record.rigidbodyB : record.rigidbodyA;
    Collider2D* otherCollider = receiverIsA ? record.colliderB : record.colliderA;
    Collider2D* ownCollider = receiverIsA ? record.colliderA : record.colliderB;
    const float sign = receiverIsA ? -1.0f : 1.0f;
    // With a floor as A and a ball as B the stored normal is (0, 1): the ball receives (0, 1) and
    // the floor (0, -1).
    const M::Vector2 normal{record.normal.x * sign, record.normal.y * sign};

    auto* body = static_cast<M::Component*>(GetOrCreateScriptingWrapper(otherBody));
    M::Collider2D* other = Wrapped(otherCollider);
    M::Collider2D* own = Wrapped(ownCollider);
    // A record whose manifold was not filled has no points and yields an empty array rather than
    // null.
    const int32_t count = std::clamp(record.pointCount, 0, 2);
    QuarnArray* contacts = quarn_array_new(classes.contactPoint2D, count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Contact points are values stored inside the array, so they are written through the
        // element's address and not created as objects.
        auto* point = static_cast<M::ContactPoint2D*>(
            quarn_array_element_address(contacts, sizeof(M::ContactPoint2D), i));
        point->m_Point = M::Vector2{record.points[i].x, record.points[i].y};
        point->m_Normal = normal;
        // A point names the other side as its collider and the receiver's own as the other
        // collider.
        point->m_Collider = other;
        point->m_OtherCollider = own;
    }
    auto* collision = static_cast<M::Collision2D*>(quarn_object_new(classes.collision2D));
    collision->m_Rigidbody = body;
    collision->m_Collider = other;
    collision->m_Contacts = contacts;
    // Turned like the normal: B falling at 5 onto a still A stores (0, -5), which A receives as
    // (0, 5).
    collision->m_RelativeVelocity = M::Vector2{record.relativeVelocity.x * sign, record.relativeVelocity.y * sign};
    collision->m_Enabled = record.enabled;
    return collision;
}

// ---- OrvexEngine.Physics2D ----

void Physics2D_CUSTOM_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance,
                                                     int32_t layerMask, float minDepth, float maxDepth,
                                                     RaycastHit2D* hit)
{
    // The query writes to a local, so a miss cannot leave a half-filled record with the caller.
    RaycastHit2D found;
    if (Physics2DQueries::Raycast(*origin, *direction, distance, layerMask, &found, 1, minDepth, maxDepth) != 1)
        return; // the caller's record stays as it was
    *hit = found;
    // The copy above put a native pointer into the managed reference field; it has to be replaced
    // by the wrapper before scripts see it.
    hit->collider = reinterpret_cast<Collider2D*>(Wrapped(found.collider));
}

ScriptingArrayPtr Physics2D_CUSTOM_INTERNAL_CALL_RaycastAll(const Vector2f* origin, const Vector2f* direction,
                                                            float distance, int32_t layerMask, float minDepth,
                                                            float maxDepth)
{
    // The hits live in temporary memory and are copied one by one into a managed array of the same
    // length, which is empty when nothing was hit.
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    Physics2DQueries::RaycastAll(*origin, *direction, distance, layerMask, hits, minDepth, maxDepth);
    ScriptingArrayPtr array = quarn_array_new(GetPhysics2DScriptingClasses().raycastHit2D, int32_t(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i)
    {
        const RaycastHit2D& hit = hits[i];
        auto* element = static_cast<M::RaycastHit2D*>(
            quarn_array_element_address(array, sizeof(M::RaycastHit2D), int32_t(i)));
        element->m_Centroid = M::Vector2{hit.startPoint.x, hit.startPoint.y};
        element->m_Point = M::Vector2{hit.point.x, hit.point.y};
        element->m_Normal = M::Vector2{hit.normal.x, hit.normal.y};
        element->m_Distance = hit.distance;
        element->m_Fraction = hit.fraction;
        element->m_Collider = Wrapped(hit.collider);
    }
    return array;
}

// ---- OrvexEngine.Collider2D ----

ScriptingObjectPtr Collider2D_Get_Custom_PropAttachedRigidbody(ScriptingObjectPtr self)
{
    Object* object = GetCachedPtrFromScriptingObject(self);
    // A wrapper with no native object behind it, or one of another type, raises before the cast
    // below.
    if (!object || !object->IsDerivedFrom<Collider2D>())
        RaiseNullReferenceExceptionForWrapper(self);
    return GetOrCreateScriptingWrapper(static_cast<Collider2D*>(object)->GetAttachedRigidbody(true));
}
