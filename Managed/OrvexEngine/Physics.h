/*
 * Offers the scene queries to C++ callers and holds the mask, trigger and distance constants, most
 * of which serve as default arguments. In a layer mask, bit n stands for layer n.
 */
#pragma once
// OrvexEngine.Physics: the static scene queries. The ray queries skip layer 2 by default,
// the overlap takes every layer.
#include <cstdint>
#include <limits>

#include "Managed/OrvexEngine/Collider.h"
#include "Managed/OrvexEngine/Ray.h"
#include "Managed/OrvexEngine/Vector3.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
// Adds no fields, as the functions registered on this class are all static.
struct Physics : QuarnObject
{
};

// Equals ~(1 << 2), so every bit is set except bit 2. Layer 2 gives -5 & 4 = 0 and is skipped,
// while layer 3 gives -5 & 8 = 8 and is kept.
constexpr int32_t kDefaultRaycastLayers = -5;
// All 32 bits are set, layer 2 included.
constexpr int32_t kAllLayers = -1;
/// QueryTriggerInteraction.UseGlobal: the physics settings decide.
constexpr int32_t kQueryTriggerUseGlobal = 0;
// Puts no limit on the length of a ray.
constexpr float kUnboundedDistance = std::numeric_limits<float>::infinity();

Vector3 Physics_get_gravity();
bool Physics_Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                              int32_t layerMask, int32_t queryTriggerInteraction);
bool Physics_Raycast(Vector3 origin, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                     int32_t layerMask = kDefaultRaycastLayers,
                     int32_t queryTriggerInteraction = kQueryTriggerUseGlobal);
// The ray form may omit the distance; the vector form above must be given one.
bool Physics_Raycast(Ray ray, RaycastHit* hitInfo, float maxDistance = kUnboundedDistance,
                     int32_t layerMask = kDefaultRaycastLayers,
                     int32_t queryTriggerInteraction = kQueryTriggerUseGlobal);
// Has no defaults, so the caller states the mask and trigger setting each time.
QuarnArray* Physics_RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int32_t layerMask,
                               int32_t queryTriggerInteraction);
QuarnArray* Physics_RaycastAll(Ray ray, float maxDistance, int32_t layerMask,
                               int32_t queryTriggerInteraction = kQueryTriggerUseGlobal);
QuarnArray* Physics_OverlapSphere(Vector3 position, float radius);
bool Physics_Internal_CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                  RaycastHit* hitInfo, float maxDistance, int32_t layerMask,
                                  int32_t queryTriggerInteraction);
/// A capsule cast whose two end points are the origin.
bool Physics_SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit* hitInfo, float maxDistance,
                        int32_t layerMask = kDefaultRaycastLayers,
                        int32_t queryTriggerInteraction = kQueryTriggerUseGlobal);

void DeclarePhysics(QuarnImage* image);
} // namespace OrvexEngine
