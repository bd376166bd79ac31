#pragma once
// Scene queries over the kit's scene: the first hit of a ray, every hit of a ray, the first
// hit of a swept capsule and the colliders overlapping a sphere. One filter decides per shape
// (layer, triggers, bodies without collision detection); collectors turn kit hits into
// engine records. PhysXRaycast offers the same queries to other subsystems. Main thread only,
// outside the simulation step; the scratch record is not reentrant.
#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/RaycastHit.h"

class PhysicsManager;
class Collider;

/// Decides per candidate shape: the ignored actor, triggers, bodies that detect no
/// collisions and the layer mask; the post-filter drops hits that start inside a shape.
class CastFilter : public pkit::QueryFilterCallback
{
public:
    CastFilter(pkit::QueryHitType::Enum hitType, int layerMask, bool hitTriggers)
        : m_HitType(hitType), m_LayerMask(layerMask), m_HitTriggers(hitTriggers)
    {
    }
    pkit::QueryHitType::Enum preFilter(const pkit::FilterData& filterData, const pkit::Shape* shape,
                                       const pkit::RigidActor* actor, uint16_t& hitFlags) override;
    pkit::QueryHitType::Enum postFilter(const pkit::FilterData& filterData, const pkit::QueryHit& hit) override;

private:
    pkit::QueryHitType::Enum m_HitType;
    const pkit::RigidActor* m_IgnoredActor = nullptr;
    int32_t m_LayerMask;
    bool m_HitTriggers;
};

/// The touch buffers handed to the kit and the results of the all-hits raycast and the
/// sphere overlap, which stay valid until the next query of the same kind.
struct QueryScratch
{
    static constexpr uint32_t kTouchCapacity = 128;
    QueryScratch();
    std::vector<pkit::SweepHit> sweepHits;
    std::vector<pkit::RaycastHit> raycastHits;
    std::vector<pkit::OverlapHit> overlapHits;
    std::vector<Collider*> overlapResults;
    std::vector<RaycastHit> raycastResults;
};

/// Appends every touch of every batch, converted, to the result array.
class RaycastCallback : public pkit::RaycastCallback
{
public:
    RaycastCallback(pkit::RaycastHit* buffer, uint32_t capacity, std::vector<RaycastHit>& results)
        : pkit::RaycastCallback(buffer, capacity), m_Results(&results)
    {
    }
    bool processTouches(const pkit::RaycastHit* hits, uint32_t count) override;

private:
    std::vector<RaycastHit>* m_Results;
};

/// Appends the collider of every touched shape of every batch.
class OverlapCallback : public pkit::OverlapCallback
{
public:
    OverlapCallback(pkit::OverlapHit* buffer, uint32_t capacity, std::vector<Collider*>& results)
        : pkit::OverlapCallback(buffer, capacity), m_Results(&results)
    {
    }
    bool processTouches(const pkit::OverlapHit* hits, uint32_t count) override;

private:
    std::vector<Collider*>* m_Results;
};

/// The queries of one physics manager, over the module's scene. The ray queries expect a
/// unit direction.
class PhysicsQuery
{
public:
    explicit PhysicsQuery(const PhysicsManager& manager) : m_Manager(manager) {}

    bool Raycast(const Ray& ray, RaycastHit& out, float maxDistance, int layerMask, int triggerOption);
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerOption);
    bool CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction,
                     RaycastHit& out, float maxDistance, int layerMask, int triggerOption);
    const std::vector<Collider*>& OverlapSphere(const Vector3f& centre, float radius, int layerMask,
                                                int triggerOption);

    /// Whether triggers count under the option (0 follows the physics settings).
    bool HitsTriggers(int triggerOption) const;
    /// The capsule between the two points and its pose: along X, turned onto point1 - point0.
    static pkit::CapsuleGeometry CapsuleGeometryBetween(const Vector3f& point0, const Vector3f& point1, float radius,
                                                        pkit::Transform& pose);

private:
    const PhysicsManager& m_Manager;
    QueryScratch m_Scratch;
};

/// A kit hit as an engine record; the face index goes through the mesh's remap table.
RaycastHit ConvertKitHit(const pkit::LocationHit& hit, float u, float v);

/// The managed hit holds a reference where the native one holds the collider.
void StoreColliderWrapper(RaycastHit& hit, ScriptingObjectPtr wrapper);

/// A new managed RaycastHit array holding the hits, each collider as its wrapper.
ScriptingArrayPtr ConvertRaycastHitsToManaged(const std::vector<RaycastHit>& hits);

/// The engine's IRaycast: the physics manager's queries, and the screen-ray batch.
class PhysXRaycast : public IRaycast
{
public:
    int RaycastScreenRays(const std::vector<ScreenRay>& rays, ScreenRayHit* results, int layerMask,
                          bool includeDynamic, int candidateCapacity, int triggerOption,
                          bool acceptTouching) override;
    bool Raycast(const Ray& ray, int layerMask, int triggerOption, RaycastHit& out, float maxDistance) override;
    void RaycastAll(const Ray& ray, int layerMask, int triggerOption, std::vector<RaycastHit>& out,
                    float maxDistance) override;
    Orvex::GameObject* GetHitGameObject(const RaycastHit& hit) override;
};
