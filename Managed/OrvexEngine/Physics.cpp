/*
 * Runs the scene queries of the script API by handing them to the engine's internal calls. An
 * overload may unpack a ray or fill in defaults, then goes through a general function to an
 * INTERNAL_CALL wrapper, which fetches the native function and calls it. Vectors travel by value
 * until the last step, where the addresses of local copies are handed over. Single-hit queries
 * answer with a bool and a caller-supplied RaycastHit, the others with an array.
 */
#include "Managed/OrvexEngine/Physics.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_PHYSICS_INTERNAL_CALLS(X)                                                                      \
    X(GetGravity, "OrvexEngine.Physics::INTERNAL_get_gravity(OrvexEngine.Vector3&)", void (*)(Vector3*))     \
    X(CallRaycastAll,                                                                                        \
      "OrvexEngine.Physics::INTERNAL_CALL_RaycastAll(OrvexEngine.Vector3&,OrvexEngine.Vector3&,System."      \
      "Single,System.Int32,OrvexEngine.QueryTriggerInteraction)",                                            \
      QuarnArray* (*)(Vector3*, Vector3*, float, int32_t, int32_t))                                          \
    X(CallOverlapSphere,                                                                                     \
      "OrvexEngine.Physics::INTERNAL_CALL_OverlapSphere(OrvexEngine.Vector3&,System.Single,System.Int32,"    \
      "OrvexEngine.QueryTriggerInteraction)",                                                                \
      QuarnArray* (*)(Vector3*, float, int32_t, int32_t))                                                    \
    X(CallInternalRaycast,                                                                                   \
      "OrvexEngine.Physics::INTERNAL_CALL_Internal_Raycast(OrvexEngine.Vector3&,OrvexEngine.Vector3&,"       \
      "OrvexEngine.RaycastHit&,System.Single,System.Int32,OrvexEngine.QueryTriggerInteraction)",             \
      int32_t (*)(Vector3*, Vector3*, RaycastHit*, float, int32_t, int32_t))                                 \
    X(CallInternalCapsuleCast,                                                                               \
      "OrvexEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast(OrvexEngine.Vector3&,OrvexEngine.Vector3&,"   \
      "System.Single,OrvexEngine.Vector3&,OrvexEngine.RaycastHit&,System.Single,System.Int32,OrvexEngine."   \
      "QueryTriggerInteraction)",                                                                            \
      int32_t (*)(Vector3*, Vector3*, float, Vector3*, RaycastHit*, float, int32_t, int32_t))

namespace
{
// Each row of the list becomes an accessor named by its first column. Calling the accessor yields
// the function to call, hence the double parentheses in GetGravity()(&value). A row's text and its
// pointer type describe the same parameters, so change them together: the compiler cannot compare
// the two.
ORVEX_PHYSICS_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

Vector3 INTERNAL_get_gravity()
{
    // The native call returns void and writes through the pointer, so the vector starts at zero
    // and is returned by value afterwards.
    Vector3 value{};
    GetGravity()(&value);
    return value;
}
QuarnArray* INTERNAL_CALL_RaycastAll(Vector3* origin, Vector3* direction, float maxDistance, int32_t layerMask,
                                     int32_t queryTriggerInteraction)
{
    return CallRaycastAll()(origin, direction, maxDistance, layerMask, queryTriggerInteraction);
}
QuarnArray* INTERNAL_CALL_OverlapSphere(Vector3* position, float radius, int32_t layerMask,
                                        int32_t queryTriggerInteraction)
{
    return CallOverlapSphere()(position, radius, layerMask, queryTriggerInteraction);
}
bool INTERNAL_CALL_Internal_Raycast(Vector3* origin, Vector3* direction, RaycastHit* hitInfo, float maxDistance,
                                    int32_t layerMask, int32_t queryTriggerInteraction)
{
    // The native result is a 32-bit integer; comparing it with 0 turns any nonzero value, not just
    // 1, into true.
    return CallInternalRaycast()(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction) != 0;
}
// Argument order matters: radius sits between the end points and the direction, maxDistance after
// the hit. Both are floats, so swapping them would compile unnoticed.
bool INTERNAL_CALL_Internal_CapsuleCast(Vector3* point1, Vector3* point2, float radius, Vector3* direction,
                                        RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                                        int32_t queryTriggerInteraction)
{
    return CallInternalCapsuleCast()(point1, point2, radius, direction, hitInfo, maxDistance, layerMask,
                                     queryTriggerInteraction) != 0;
}

// The overloads as the class declares them.
bool RaycastFour(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance)
{
    // A registered function pointer carries no default arguments, so this wrapper makes the call
    // that fills them in: layerMask becomes -5 and the trigger setting 0.
    return Physics_Raycast(origin, direction, hitInfo, maxDistance);
}
bool RaycastSix(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                int32_t queryTriggerInteraction)
{
    return Physics_Raycast(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}
bool RaycastRay(Ray ray, RaycastHit* hitInfo)
{
    // Three defaults apply here: infinite distance, mask -5 and trigger setting 0.
    return Physics_Raycast(ray, hitInfo);
}
bool RaycastRayMask(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask)
{
    return Physics_Raycast(ray, hitInfo, maxDistance, layerMask);
}
bool RaycastRayAll(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                   int32_t queryTriggerInteraction)
{
    return Physics_Raycast(ray, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}
QuarnArray* RaycastAllRay(Ray ray, float maxDistance, int32_t layerMask)
{
    // The mask is the caller's own; only the trigger setting is filled in, with 0.
    return Physics_RaycastAll(ray, maxDistance, layerMask);
}
QuarnArray* RaycastAllRayTrigger(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return Physics_RaycastAll(ray, maxDistance, layerMask, queryTriggerInteraction);
}
QuarnArray* RaycastAllVectors(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                              int32_t queryTriggerInteraction)
{
    return Physics_RaycastAll(origin, direction, maxDistance, layerMask, queryTriggerInteraction);
}
bool SphereCastFive(Vector3 origin, float radius, Vector3 direction, RaycastHit* hitInfo, float maxDistance)
{
    // Supplies mask -5 and trigger setting 0, so a five-argument sphere cast also skips layer 2.
    return Physics_SphereCast(origin, radius, direction, hitInfo, maxDistance);
}
bool SphereCastSeven(Vector3 origin, float radius, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                     int32_t layerMask, int32_t queryTriggerInteraction)
{
    return Physics_SphereCast(origin, radius, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}
} // namespace

Vector3 Physics_get_gravity()
{
    return INTERNAL_get_gravity();
}

// The shared end of the single-hit ray queries. origin and direction are this function's own
// copies, so their addresses stay valid during the call and a write through them cannot reach the
// caller's vectors. hitInfo is the caller's pointer and is passed straight on.
bool Physics_Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                              int32_t layerMask, int32_t queryTriggerInteraction)
{
    return INTERNAL_CALL_Internal_Raycast(&origin, &direction, hitInfo, maxDistance, layerMask,
                                          queryTriggerInteraction);
}

bool Physics_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                     int32_t queryTriggerInteraction)
{
    return Physics_Internal_Raycast(origin, direction, hitInfo, maxDistance, layerMask, queryTriggerInteraction);
}

// Splits the ray and joins the same path as the vector overload; the direction is passed as
// stored, with no normalising here.
bool Physics_Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                     int32_t queryTriggerInteraction)
{
    return Physics_Internal_Raycast(ray.m_Origin, ray.m_Direction, hitInfo, maxDistance, layerMask,
                                    queryTriggerInteraction);
}

QuarnArray* Physics_RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                               int32_t queryTriggerInteraction)
{
    return INTERNAL_CALL_RaycastAll(&origin, &direction, maxDistance, layerMask, queryTriggerInteraction);
}

// The first argument passed on is a vector, so this resolves to the overload above and does not
// recurse.
QuarnArray* Physics_RaycastAll(Ray ray, float maxDistance, int32_t layerMask, int32_t queryTriggerInteraction)
{
    return Physics_RaycastAll(ray.m_Origin, ray.m_Direction, maxDistance, layerMask, queryTriggerInteraction);
}

// Has no mask or trigger parameter: it passes -1, which includes layer 2, where the ray queries
// default to -5.
QuarnArray* Physics_OverlapSphere(Vector3 position, float radius)
{
    return INTERNAL_CALL_OverlapSphere(&position, radius, kAllLayers, kQueryTriggerUseGlobal);
}

// point1, point2 and direction are separate by-value copies, so the native side gets three
// distinct addresses even when the same point is given twice, as the sphere cast does.
bool Physics_Internal_CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                  RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                                  int32_t queryTriggerInteraction)
{
    return INTERNAL_CALL_Internal_CapsuleCast(&point1, &point2, radius, &direction, hitInfo, maxDistance, layerMask,
                                              queryTriggerInteraction);
}

bool Physics_SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                        int32_t layerMask, int32_t queryTriggerInteraction)
{
    // A capsule whose end points coincide has no straight section and is a sphere. With origin (0,
    // 1, 0) and radius 0.5, both ends are (0, 1, 0) and the swept shape is a ball of radius 0.5.
    return Physics_Internal_CapsuleCast(origin, origin, radius, direction, hitInfo, maxDistance, layerMask,
                                        queryTriggerInteraction);
}

// Overloads share one managed name and differ by the parameters of the function given.
// Physics_Raycast is itself overloaded in C++, so its bare address would be ambiguous here; the
// distinctly named wrappers avoid that. RaycastRay is registered under two managed names that
// reach the same function.
void DeclarePhysics(QuarnImage* image)
{
    QuarnDeclareClass<Physics>(image, "OrvexEngine", "Physics")
        .StaticMethod("get_gravity", &Physics_get_gravity)
        .StaticMethod("Raycast", &RaycastFour)
        .StaticMethod("Raycast", &RaycastSix)
        .StaticMethod("Raycast", &RaycastRay)
        .StaticMethod("RaycastRay", &RaycastRay)
        .StaticMethod("Raycast", &RaycastRayMask)
        .StaticMethod("Raycast", &RaycastRayAll)
        .StaticMethod("Internal_Raycast", &Physics_Internal_Raycast)
        .StaticMethod("RaycastAll", &RaycastAllRay)
        .StaticMethod("RaycastAll", &RaycastAllRayTrigger)
        .StaticMethod("RaycastAll", &RaycastAllVectors)
        .StaticMethod("OverlapSphere", &Physics_OverlapSphere)
        .StaticMethod("SphereCast", &SphereCastFive)
        .StaticMethod("SphereCast", &SphereCastSeven)
        .StaticMethod("Internal_CapsuleCast", &Physics_Internal_CapsuleCast)
        .StaticMethod("INTERNAL_get_gravity", &INTERNAL_get_gravity, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_RaycastAll", &INTERNAL_CALL_RaycastAll, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_OverlapSphere", &INTERNAL_CALL_OverlapSphere, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_Internal_Raycast", &INTERNAL_CALL_Internal_Raycast, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_Internal_CapsuleCast", &INTERNAL_CALL_Internal_CapsuleCast,
                      kQuarnMethodPrivate);
}
} // namespace OrvexEngine
