/*
 * Answers raycasts, capsule casts, sphere overlaps and batches of screen rays against the current
 * physics scene. The PhysicsQuery methods let CastFilter choose the shapes and turn kit hits into
 * engine records; those that gather many results fill scratch lists held by the query object and
 * return them by reference. Such a result is valid only until the next query of its kind, so
 * callers that keep it must copy it. PhysXRaycast forwards single rays to the manager's query, but
 * tests screen rays itself against candidates found by one box overlap. Without a scene, queries
 * report no hits.
 */
#include "Runtime/Physics/PhysicsQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/KitConversions.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
constexpr uint16_t kHitFlags = pkit::HitFlag::ePOSITION | pkit::HitFlag::eNORMAL | pkit::HitFlag::eDISTANCE |
                               pkit::HitFlag::eUV; // 15
// Overlaps use this set without the post-filter, because postFilter reads a distance and an
// overlap hit has none.
constexpr uint16_t kStaticDynamicPreFilter =
    pkit::QueryFlag::eSTATIC | pkit::QueryFlag::eDYNAMIC | pkit::QueryFlag::ePREFILTER; // 7
constexpr uint16_t kAllQueryFlags = kStaticDynamicPreFilter | pkit::QueryFlag::ePOSTFILTER; // 15
constexpr float kLargestDistance = std::numeric_limits<float>::max(); // 3.4028235e38

// Replaces only +infinity; other values, negative ones included, pass unchanged.
float FiniteDistance(float maxDistance)
{
    return maxDistance == std::numeric_limits<float>::infinity() ? kLargestDistance : maxDistance;
}

// The filter data is left at its default, so the choice of shapes rests with the filter callback
// passed beside it.
pkit::QueryFilterData QueryData(uint16_t flags)
{
    return pkit::QueryFilterData(pkit::FilterData(), flags);
}

// Relies on the shape's userData holding its Collider; the result is null without a shape or when
// nothing was stored.
Collider* ShapeCollider(const pkit::Shape* shape)
{
    return shape ? static_cast<Collider*>(shape->userData) : nullptr;
}
} // namespace

// ---- filter and collectors ------------------------------------------------------------------

pkit::QueryHitType::Enum CastFilter::preFilter(const pkit::FilterData& filterData, const pkit::Shape* shape,
                                               const pkit::RigidActor* actor, uint16_t&)
{
    // One failed test drops the shape. A shape that passes them all gets m_HitType, so the same
    // filter serves nearest-hit queries (eBLOCK) and gather-all queries (eTOUCH).
    if (actor == m_IgnoredActor)
        return pkit::QueryHitType::eNONE;
    if ((shape->getFlags() & pkit::ShapeFlag::eTRIGGER_SHAPE) && !m_HitTriggers)
        return pkit::QueryHitType::eNONE;
    // An actor with no Rigidbody in its userData skips this test and goes on to the layer checks.
    if (const auto* body = static_cast<const Rigidbody*>(actor->userData))
        if (!body->GetDetectCollisions())
            return pkit::QueryHitType::eNONE;
    const pkit::FilterData shapeData = shape->getQueryFilterData();
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
        if (manager->GetIgnoreCollision(filterData, shapeData))
            return pkit::QueryHitType::eNONE;
    // The low five bits of word0 are the layer, and masking with 0x1F keeps the shift within 0 to
    // 31. For layer 8 the bit is 0x100: a mask of 0x100 accepts the shape, a mask of 0xFF rejects
    // it.
    if ((m_LayerMask & (1u << (shapeData.word0 & 0x1F))) == 0)
        return pkit::QueryHitType::eNONE;
    return m_HitType;
}

// A hit at distance 0, where the cast starts already touching or inside the shape, is dropped.
pkit::QueryHitType::Enum CastFilter::postFilter(const pkit::FilterData&, const pkit::QueryHit& hit)
{
    // Raycasts and sweeps hand location hits to the post-filter.
    return static_cast<const pkit::LocationHit&>(hit).distance > 0 ? m_HitType : pkit::QueryHitType::eNONE;
}

QueryScratch::QueryScratch()
{
    // The kit writes its touches straight into these buffers.
    sweepHits.resize(kTouchCapacity);
    raycastHits.resize(kTouchCapacity);
    overlapHits.resize(kTouchCapacity);
    // The result lists are only reserved, because they are filled with push_back and may grow past
    // kTouchCapacity when a query delivers several batches.
    overlapResults.reserve(kTouchCapacity);
    raycastResults.reserve(kTouchCapacity);
}

// The barycentric values come as parameters because a sweep hit has none; CapsuleCast passes
// zeros.
RaycastHit ConvertKitHit(const pkit::LocationHit& hit, float u, float v)
{
    RaycastHit out;
    out.collider = ShapeCollider(hit.shape);
    out.point = FromKit(hit.position);
    out.normal = FromKit(hit.normal);
    out.distance = hit.distance;
    out.barycentricU = u;
    out.barycentricV = v;
    // Marks "no triangle". It stays for shapes that are not triangle meshes, for meshes without a
    // remap table and for an index out of range.
    out.faceIndex = 0xFFFFFFFFu;
    if (hit.shape && hit.shape->getGeometryType() == pkit::GeometryType::eTRIANGLEMESH)
    {
        // Cooking may reorder triangles, so the kit's index is taken back to the source mesh's:
        // with faceIndex 5 and remap[5] equal to 12, the result is 12.
        const pkit::TriangleMesh* mesh = hit.shape->getGeometry().triangleMesh().triangleMesh;
        const uint32_t* remap = mesh ? mesh->getTrianglesRemap() : nullptr;
        if (remap && hit.faceIndex < mesh->getNbTriangles())
            out.faceIndex = remap[hit.faceIndex];
    }
    return out;
}

// The kit calls this once per full buffer and once for the rest. Hits are copied out at once since
// the buffer is reused, and returning true lets the query go on.
bool RaycastCallback::processTouches(const pkit::RaycastHit* hits, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        m_Results->push_back(ConvertKitHit(hits[i], hits[i].u, hits[i].v));
    return true;
}

// Adds one entry per shape, null where the shape has no collider stored.
bool OverlapCallback::processTouches(const pkit::OverlapHit* hits, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        m_Results->push_back(ShapeCollider(hits[i].shape));
    return true;
}

// ---- PhysicsQuery ---------------------------------------------------------------------------

bool PhysicsQuery::HitsTriggers(int triggerOption) const
{
    // 0 follows the manager's setting, 2 includes triggers, and other values leave them out:
    // option 1 gives false even when the setting is true.
    return triggerOption == 0 ? m_Manager.GetQueriesHitTriggers() : triggerOption == 2;
}

bool PhysicsQuery::Raycast(const Ray& ray, RaycastHit& out, float maxDistance, int layerMask, int triggerOption)
{
    const pkit::Scene* scene = GetDynamicsScene();
    if (!scene)
        return false;
    // With eBLOCK the kit keeps only the nearest accepted hit. On a miss the method returns false
    // and leaves the caller's record untouched.
    CastFilter filter(pkit::QueryHitType::eBLOCK, layerMask, HitsTriggers(triggerOption));
    pkit::RaycastBuffer buffer;
    scene->raycast(ToKit(ray.origin), ToKit(ray.direction), FiniteDistance(maxDistance), buffer, kHitFlags,
                   QueryData(kAllQueryFlags), &filter);
    if (!buffer.hasBlock)
        return false;
    out = ConvertKitHit(buffer.block, buffer.block.u, buffer.block.v);
    return true;
}

const std::vector<RaycastHit>& PhysicsQuery::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                                        int triggerOption)
{
    // Cleared before the scene test, so that a query without a scene returns an empty list and not
    // the previous hits.
    m_Scratch.raycastResults.clear();
    if (const pkit::Scene* scene = GetDynamicsScene())
    {
        // With eTOUCH no shape stops the ray, so each accepted shape along it is reported. Nothing
        // sorts the hits by distance.
        CastFilter filter(pkit::QueryHitType::eTOUCH, layerMask, HitsTriggers(triggerOption));
        RaycastCallback callback(m_Scratch.raycastHits.data(), QueryScratch::kTouchCapacity,
                                 m_Scratch.raycastResults);
        scene->raycast(ToKit(ray.origin), ToKit(ray.direction), FiniteDistance(maxDistance), callback, kHitFlags,
                       QueryData(kAllQueryFlags), &filter);
    }
    return m_Scratch.raycastResults;
}

// The kit's capsule lies along its local X axis, so the pose moves it to the middle of the two
// points and turns X onto the line between them.
pkit::CapsuleGeometry PhysicsQuery::CapsuleGeometryBetween(const Vector3f& point0, const Vector3f& point1,
                                                           float radius, pkit::Transform& pose)
{
    const Vector3f d = point1 - point0;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    pose.p = ToKit((point0 + point1) * 0.5f);
    // The shortest turn of X onto d; a half turn about Z when d points along -X or is zero.
    const float w = length + d.x;
    // Here w is nearly zero and so may be the norm, so dividing by it is avoided. For two equal
    // points the capsule is a sphere and its turn makes no difference.
    if (w < 1e-4f)
        pose.q = pkit::Quat(0, 0, 1, 0);
    else
    {
        // For d = (0, 2, 0), length and w are 2 and norm is about 2.828, giving the quaternion (0,
        // 0, 0.707, 0.707): a quarter turn about Z, which takes X onto Y.
        const float norm = std::sqrt(d.z * d.z + d.y * d.y + w * w);
        pose.q = pkit::Quat(0, -d.z / norm, d.y / norm, w / norm);
    }
    // The half height covers only the segment between the points; the round ends reach one radius
    // further on each side.
    return pkit::CapsuleGeometry(radius, length * 0.5f);
}

// The direction goes to the kit as given, so it must already have unit length.
bool PhysicsQuery::CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius,
                               const Vector3f& direction, RaycastHit& out, float maxDistance, int layerMask,
                               int triggerOption)
{
    const pkit::Scene* scene = GetDynamicsScene();
    if (!scene)
        return false;
    pkit::Transform pose;
    const pkit::CapsuleGeometry capsule = CapsuleGeometryBetween(point0, point1, radius, pose);
    CastFilter filter(pkit::QueryHitType::eBLOCK, layerMask, HitsTriggers(triggerOption));
    pkit::SweepBuffer buffer;
    // The sweep takes the distance as it is: +infinity stays unbounded.
    scene->sweep(capsule, pose, ToKit(direction), maxDistance, buffer, kHitFlags, QueryData(kAllQueryFlags),
                 &filter, 0);
    if (!buffer.hasBlock)
        return false;
    out = ConvertKitHit(buffer.block, 0, 0);
    if (!(out.distance > 0))
        out.point = Vector3f(0, 0, 0);
    return true;
}

const std::vector<Collider*>& PhysicsQuery::OverlapSphere(const Vector3f& centre, float radius, int layerMask,
                                                          int triggerOption)
{
    // This list is separate from the raycast results, so an overlap does not disturb hits still
    // being read from RaycastAll.
    m_Scratch.overlapResults.clear();
    if (const pkit::Scene* scene = GetDynamicsScene())
    {
        CastFilter filter(pkit::QueryHitType::eTOUCH, layerMask, HitsTriggers(triggerOption));
        OverlapCallback callback(m_Scratch.overlapHits.data(), QueryScratch::kTouchCapacity,
                                 m_Scratch.overlapResults);
        scene->overlap(pkit::SphereGeometry(radius), pkit::Transform(ToKit(centre)), callback,
                       QueryData(kStaticDynamicPreFilter), &filter);
    }
    return m_Scratch.overlapResults;
}

// ---- managed results ------------------------------------------------------------------------

ScriptingArrayPtr ConvertRaycastHitsToManaged(const std::vector<RaycastHit>& hits)
{
    const int32_t count = int32_t(hits.size());
    ScriptingArrayPtr array = quarn_array_new(GetPhysicsScriptingClasses().raycastHit, count);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* element = static_cast<RaycastHit*>(quarn_array_element_address(array, sizeof(RaycastHit), i));
        // The whole record is copied first, native collider pointer included, and the wrapper is
        // then written over that pointer. In the other order the copy would undo the wrapper.
        std::memcpy(static_cast<void*>(element), &hits[i], sizeof(RaycastHit));
        StoreColliderWrapper(*element, GetOrCreateScriptingWrapper(hits[i].collider));
    }
    return array;
}

// Afterwards the collider field holds a managed reference and no longer a Collider, so the record
// must not be passed to native code such as GetHitGameObject.
void StoreColliderWrapper(RaycastHit& hit, ScriptingObjectPtr wrapper)
{
    static_assert(sizeof(ScriptingObjectPtr) == sizeof(hit.collider));
    std::memcpy(static_cast<void*>(&hit.collider), &wrapper, sizeof wrapper);
}

// ---- PhysXRaycast ---------------------------------------------------------------------------

namespace
{
/// Gathers the candidate shapes of a screen-ray batch: height fields always, other shapes
/// through the cast filter up to the capacity. It answers none to the kit for every shape.
class CollectBroadphaseTerrain : public pkit::QueryFilterCallback
{
public:
    CollectBroadphaseTerrain(int layerMask, bool hitTriggers, size_t capacity)
        : m_Filter(pkit::QueryHitType::eTOUCH, layerMask, hitTriggers), m_Capacity(capacity)
    {
    }
    pkit::QueryHitType::Enum preFilter(const pkit::FilterData& data, const pkit::Shape* shape,
                                       const pkit::RigidActor* actor, uint16_t& hitFlags) override
    {
        if (shape->getGeometryType() == pkit::GeometryType::eHEIGHTFIELD)
            heightFields.push_back(shape);
        else if (bounded.size() < m_Capacity &&
                 m_Filter.preFilter(data, shape, actor, hitFlags) != pkit::QueryHitType::eNONE)
            bounded.push_back(shape);
        // The shapes are gathered as a side effect. Answering none leaves the kit no hit to store
        // or to stop at, so the overlap goes on through the remaining shapes.
        return pkit::QueryHitType::eNONE;
    }
    pkit::QueryHitType::Enum postFilter(const pkit::FilterData&, const pkit::QueryHit&) override
    {
        return pkit::QueryHitType::eNONE;
    }

    /// The bounded list, then the height fields last found first, which keep the last places.
    std::vector<const pkit::Shape*> Candidates() const
    {
        // With capacity 4, bounded shapes A, B, C and height fields found as H1, H2, the list
        // starts as H2, H1, leaves room for two and ends as A, B, H2, H1; C is dropped. If height
        // fields alone exceed the capacity, those found last are kept.
        std::vector<const pkit::Shape*> out(heightFields.rbegin(), heightFields.rend());
        if (out.size() > m_Capacity)
            out.resize(m_Capacity);
        const size_t room = m_Capacity - out.size();
        out.insert(out.begin(), bounded.begin(), bounded.begin() + std::min(room, bounded.size()));
        return out;
    }

    std::vector<const pkit::Shape*> bounded, heightFields;

private:
    CastFilter m_Filter;
    size_t m_Capacity;
};

// An axis-aligned box in world space. Touches counts shared faces as contact, so the flat box of a
// segment along an axis still meets its neighbours.
struct Box
{
    Vector3f lo, hi;
    void Grow(float by)
    {
        lo -= Vector3f(by, by, by);
        hi += Vector3f(by, by, by);
    }
    bool Touches(const Box& o) const
    {
        return lo.x <= o.hi.x && o.lo.x <= hi.x && lo.y <= o.hi.y && o.lo.y <= hi.y && lo.z <= o.hi.z &&
               o.lo.z <= hi.z;
    }
};

Box SegmentBox(const ScreenRay& ray)
{
    return Box{Vector3f(std::min(ray.start.x, ray.end.x), std::min(ray.start.y, ray.end.y),
                        std::min(ray.start.z, ray.end.z)),
               Vector3f(std::max(ray.start.x, ray.end.x), std::max(ray.start.y, ray.end.y),
                        std::max(ray.start.z, ray.end.z))};
}

// The shape must be attached to an actor; its local pose is relative to that actor.
pkit::Transform ShapeWorldPose(const pkit::Shape& shape)
{
    return shape.getActor()->getGlobalPose() * shape.getLocalPose();
}
} // namespace

// Each ray writes at most one entry, so results needs room for as many entries as there are rays.
// Rays without a hit are skipped and the entries are packed, which is why each carries its
// rayIndex; the return value is their number.
int PhysXRaycast::RaycastScreenRays(const std::vector<ScreenRay>& rays, ScreenRayHit* results, int layerMask,
                                    bool includeDynamic, int candidateCapacity, int triggerOption,
                                    bool acceptTouching)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const pkit::Scene* scene = GetDynamicsScene();
    // Also keeps a negative capacity from turning into a huge one in the size_t cast below.
    if (candidateCapacity < 1 || rays.empty() || !manager || !scene)
        return 0;
    Box all = SegmentBox(rays[0]);
    for (const ScreenRay& ray : rays)
    {
        const Box b = SegmentBox(ray);
        all.lo = Vector3f(std::min(all.lo.x, b.lo.x), std::min(all.lo.y, b.lo.y), std::min(all.lo.z, b.lo.z));
        all.hi = Vector3f(std::max(all.hi.x, b.hi.x), std::max(all.hi.y, b.hi.y), std::max(all.hi.z, b.hi.z));
    }
    // Rays that all lie in one plane would otherwise give a query box with no thickness.
    all.Grow(1e-5f);

    CollectBroadphaseTerrain collect(layerMask, manager->GetQuery().HitsTriggers(triggerOption),
                                     size_t(candidateCapacity));
    pkit::OverlapBuffer none;
    const Vector3f centre = (all.lo + all.hi) * 0.5f, half = (all.hi - all.lo) * 0.5f;
    const uint16_t flags = includeDynamic ? kStaticDynamicPreFilter
                                          : uint16_t(pkit::QueryFlag::eSTATIC | pkit::QueryFlag::ePREFILTER);
    scene->overlap(pkit::BoxGeometry(ToKit(half)), pkit::Transform(ToKit(centre)), none, QueryData(flags), &collect);

    const std::vector<const pkit::Shape*> candidates = collect.Candidates();
    std::vector<Box> boxes;
    boxes.reserve(candidates.size());
    for (const pkit::Shape* shape : candidates)
    {
        // An inflation factor of 1 leaves the bounds unscaled; the small Grow adds the margin.
        // Entry i of boxes belongs to candidate i, and the ray loop relies on that.
        const pkit::Bounds3 b = pkit::GeometryQuery::getWorldBounds(shape->getGeometry().any(), ShapeWorldPose(*shape), 1);
        Box box{FromKit(b.minimum), FromKit(b.maximum)};
        box.Grow(1e-5f);
        boxes.push_back(box);
    }

    const uint16_t hitFlags = acceptTouching ? uint16_t(pkit::HitFlag::ePOSITION | pkit::HitFlag::eNORMAL)
                                             : uint16_t(pkit::HitFlag::ePOSITION | pkit::HitFlag::eNORMAL |
                                                        pkit::HitFlag::eDISTANCE);
    // The test is "greater than", so -1 lets a hit at distance 0 through, while 0 drops it.
    const float minDistance = acceptTouching ? -1.0f : 0.0f;
    int written = 0;
    for (size_t r = 0; r < rays.size(); ++r)
    {
        const ScreenRay& ray = rays[r];
        const Box own = SegmentBox(ray);
        const Vector3f delta = ray.end - ray.start;
        const float length = Magnitude(delta);
        // Very short rays are skipped before the division by length, and the negated test also
        // catches NaN. A ray whose box meets no candidate needs no exact test.
        if (!(length > 1e-6f) || std::none_of(boxes.begin(), boxes.end(), [&](const Box& b) { return own.Touches(b); }))
            continue;
        const Vector3f direction = delta / length;
        const pkit::Shape* best = nullptr;
        pkit::RaycastHit bestHit;
        float bestSquared = 0;
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            if (!own.Touches(boxes[c]))
                continue;
            pkit::RaycastHit hit;
            // Tests the one geometry directly, outside the scene, for at most one hit no further
            // than the end of the segment.
            if (pkit::GeometryQuery::raycast(ToKit(ray.start), ToKit(direction), candidates[c]->getGeometry().any(),
                                             ShapeWorldPose(*candidates[c]), length, hitFlags, 1, &hit) == 0 ||
                !(hit.distance > minDistance))
                continue;
            const Collider* collider = ShapeCollider(candidates[c]);
            // Triggers are never reported here, whatever triggerOption let into the candidate
            // list.
            if (collider && collider->GetIsTrigger())
                continue;
            // Measured from the hit position because the distance is not requested when touching
            // hits are accepted. On a tie the earlier candidate stays, so bounded shapes win over
            // height fields.
            const float squared = SqrMagnitude(FromKit(hit.position) - ray.start);
            if (!best || squared < bestSquared)
            {
                best = candidates[c];
                bestHit = hit;
                bestSquared = squared;
            }
        }
        if (!best)
            continue;
        ScreenRayHit& out = results[written++];
        out.rayIndex = int32_t(r);
        out.point = FromKit(bestHit.position);
        out.normal = FromKit(bestHit.normal);
        const Collider* collider = ShapeCollider(best);
        out.colliderInstanceID = collider ? collider->GetInstanceID() : 0;
        const Rigidbody* body = collider ? collider->GetRigidbody() : nullptr;
        // A collider without a body is its own owner; without a collider both IDs are 0.
        out.ownerInstanceID = body ? body->GetInstanceID() : out.colliderInstanceID;
    }
    return written;
}

bool PhysXRaycast::Raycast(const Ray& ray, int layerMask, int triggerOption, RaycastHit& out, float maxDistance)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // The two methods order their parameters differently, and layerMask and triggerOption are both
    // int, so a mix-up would still compile.
    return manager && manager->GetQuery().Raycast(ray, out, maxDistance, layerMask, triggerOption);
}

void PhysXRaycast::RaycastAll(const Ray& ray, int layerMask, int triggerOption, std::vector<RaycastHit>& out,
                              float maxDistance)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!manager)
        return;
    // Hits are appended to whatever the caller's list already holds. The copy is needed because
    // the next RaycastAll clears the scratch list.
    const std::vector<RaycastHit>& hits = manager->GetQuery().RaycastAll(ray, maxDistance, layerMask, triggerOption);
    out.reserve(out.size() + hits.size());
    out.insert(out.end(), hits.begin(), hits.end());
}

// The body's object wins over the collider's, so a hit on a child collider reports the GameObject
// that carries the Rigidbody.
Orvex::GameObject* PhysXRaycast::GetHitGameObject(const RaycastHit& hit)
{
    if (!hit.collider)
        return nullptr;
    if (Rigidbody* body = hit.collider->GetRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}
