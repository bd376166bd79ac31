// Scene queries: the broadphase tree is walked with the ray (or the swept or overlapping
// box), pruned by the closest block so far; each query shape of a candidate object passes its
// query flag, the actor-type flags and the pre-filter, then an exact test at actor pose ×
// local pose and the post-filter. Blocks keep the closest; touches nearer than it go to the
// callback in batches of its buffer.
#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitMeshes.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pkit
{
namespace
{

/// A ray from o along the unit d up to far, against boxes grown by expand.
struct Probe
{
    // Growing each box by expand turns a moving volume into a moving point: the centre enters the
    // grown box just when the volume's bounds meet the box. It stays zero for rays and holds half
    // extents for sweeps and overlaps.
    btVector3 o, d, expand;
    // The collector holds a reference to this value and lowers it at each closer block, so boxes
    // and shapes met later are tested against the shortened reach.
    float far;
};

/// The entry distance of the probe into a box; false when it misses.
bool ProbeBox(const Probe& p, const btVector3& lo, const btVector3& hi, float& enter, float& leave)
{
    // Starting the interval at 0 and far rejects boxes wholly behind the origin or beyond the
    // reach, and makes a probe that starts inside a box enter it at 0.
    float t0 = 0, t1 = p.far;
    for (int i = 0; i < 3; ++i)
    {
        const float a = float(lo[i] - p.expand[i]), b = float(hi[i] + p.expand[i]);
        // An axis without motion would divide by zero, so the origin must simply lie between the
        // two planes. With an all-zero direction, as in an overlap, the whole test becomes a point
        // inside the grown box.
        if (p.d[i] == 0)
        {
            if (p.o[i] < a || p.o[i] > b)
                return false;
            continue;
        }
        // Distances to the two planes of this axis: from x = 0 along +x, a box from 2 to 4 grown
        // by 0.5 gives 1.5 and 4.5. A negative direction yields them reversed, hence the swap
        // below.
        const float inv = 1.0f / float(p.d[i]);
        float ta = (a - float(p.o[i])) * inv, tb = (b - float(p.o[i])) * inv;
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1)
            return false;
    }
    enter = t0;
    leave = t1;
    return true;
}

/// Visits the objects whose broadphase boxes the probe meets; the visitor may shorten the
/// probe and answers false to stop.
template <class Visit> bool Traverse(const Scene& scene, Probe& probe, Visit&& visit)
{
    // The cast is unchecked, so the world must have been built with a btDbvtBroadphase. Its
    // proxies are spread over more than one tree, and each has to be walked.
    btDbvtBroadphase& bp = static_cast<btDbvtBroadphase&>(*scene.getBulletWorld().getBroadphase());
    static thread_local std::vector<const btDbvtNode*> stack;
    for (const btDbvt& set : bp.m_sets)
    {
        if (set.m_root == nullptr)
            continue;
        stack.clear();
        stack.push_back(set.m_root);
        while (!stack.empty())
        {
            const btDbvtNode* node = stack.back();
            stack.pop_back();
            float enter, leave;
            // The node is tested when popped, not when pushed, so a block found in the meantime
            // still prunes what was already waiting on the stack.
            if (!ProbeBox(probe, node->volume.Mins(), node->volume.Maxs(), enter, leave))
                continue;
            if (node->isinternal())
            {
                // The children are not sorted by distance, so objects do not arrive nearest first;
                // the collector has to cope with any order.
                stack.push_back(node->childs[0]);
                stack.push_back(node->childs[1]);
                continue;
            }
            const btBroadphaseProxy* proxy = static_cast<const btBroadphaseProxy*>(node->data);
            if (!visit(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
                return false;
        }
    }
    return true;
}

/// The query shapes an object stands for: a body's simulation shapes, or the shape that owns it.
template <class Each> bool ForShapes(const btCollisionObject* o, Each&& each)
{
    // The user index tells what the user pointer is, a Shape or a RigidActor, so it must be
    // checked before either cast. Objects of another kind are passed over without ending the walk.
    if (o->getUserIndex() == kShapeObject)
        return each(static_cast<Shape*>(o->getUserPointer()));
    if (o->getUserIndex() != kBodyObject)
        return true;
    for (Shape* s : static_cast<RigidActor*>(o->getUserPointer())->shapes())
        if (s->getOwnObject() == nullptr && !each(s))
            return false;
    return true;
}

// Without a pre-filter callback every shape that passes the flags counts as a block. fd.data is
// not compared here, it only goes to the callbacks. hitFlags is a reference so that a change made
// by the callback can reach the exact test.
QueryHitType::Enum PreFilter(const Shape& s, const QueryFilterData& fd, QueryFilterCallback* filter,
                             uint16_t& hitFlags)
{
    if ((s.getFlags() & ShapeFlag::eSCENE_QUERY_SHAPE) == 0)
        return QueryHitType::eNONE;
    const RigidActor* actor = s.getActor();
    if ((fd.flags & (actor->isDynamic() ? QueryFlag::eDYNAMIC : QueryFlag::eSTATIC)) == 0)
        return QueryHitType::eNONE;
    if (filter != nullptr && (fd.flags & QueryFlag::ePREFILTER) != 0)
        return filter->preFilter(fd.data, &s, actor, hitFlags);
    return QueryHitType::eBLOCK;
}

// The callback's answer replaces the pre-filter's type instead of being combined with it, so a
// touch may become a block here or the reverse, or the hit may be dropped.
QueryHitType::Enum PostFilter(const QueryHit& hit, const QueryFilterData& fd, QueryFilterCallback* filter,
                              QueryHitType::Enum type)
{
    if (filter != nullptr && (fd.flags & QueryFlag::ePOSTFILTER) != 0)
        return filter->postFilter(fd.data, hit);
    return type;
}

float DistanceOf(const LocationHit& h)
{
    return h.distance;
}
// Overlaps have no distance. With 0 for all of them the first block stays, since 0 < 0 is false,
// and no touch ever counts as lying behind it.
float DistanceOf(const OverlapHit&)
{
    return 0;
}

/// Keeps the closest block and hands touches nearer than it to the callback in batches.
template <class Hit> class Collector
{
public:
    Collector(HitCallback<Hit>& callback, float& far) : m_Callback(callback), m_Far(far)
    {
        // The results are cleared before any check of the arguments, so a query that ends early
        // leaves no block or touches of an earlier one in the callback.
        callback.hasBlock = false;
        callback.nbTouches = 0;
    }

    /// False once the callback has asked to stop.
    bool add(const Hit& hit, QueryHitType::Enum type)
    {
        const float distance = DistanceOf(hit);
        if (type == QueryHitType::eBLOCK)
        {
            // The strict comparison keeps the first of two blocks at the same distance.
            if (m_Callback.hasBlock && !(distance < DistanceOf(m_Callback.block)))
                return true;
            m_Callback.block = hit;
            m_Callback.hasBlock = true;
            m_Found = true;
            // This writes through to the probe's far, which shortens both the tree walk and the
            // exact tests that follow.
            m_Far = std::min(m_Far, distance);
            // Touches behind the new block are no longer hits.
            Hit* end = std::remove_if(m_Callback.touches, m_Callback.touches + m_Count,
                                      [distance](const Hit& t) { return DistanceOf(t) > distance; });
            // A touch at the block's own distance stays: with touches at 2, 5 and 7, a new block
            // at 5 leaves 2 and 5. Batches already handed over cannot be taken back.
            m_Count = uint32_t(end - m_Callback.touches);
            return true;
        }
        // A hit the post-filter answered with eNONE also ends here. Without a buffer touches are
        // ignored, and the query goes on looking for a block.
        if (type != QueryHitType::eTOUCH || m_Callback.maxNbTouches == 0 || m_Callback.touches == nullptr)
            return true;
        if (m_Callback.hasBlock && distance > DistanceOf(m_Callback.block))
            return true;
        m_Found = true;
        // There is always room for this write, because a full buffer is either emptied below or
        // ends the query.
        m_Callback.touches[m_Count++] = hit;
        if (m_Count < m_Callback.maxNbTouches)
            return true;
        m_Callback.nbTouches = m_Count;
        // A full buffer is handed over at once: with room for 4, ten touches arrive as 4, 4 and,
        // from finish(), 2. After a stop the count is kept, so the last batch remains described by
        // nbTouches.
        m_Stopped = !m_Callback.processTouches(m_Callback.touches, m_Count);
        if (!m_Stopped)
            m_Count = 0;
        return !m_Stopped;
    }

    // Every path of a query must end here, refused ones included, since this is where
    // finalizeQuery() is called. The rest of the touches is delivered unless the callback stopped
    // the query; its answer no longer matters then. True means a block or a touch was found, not
    // necessarily a block.
    bool finish()
    {
        if (!m_Stopped)
        {
            m_Callback.nbTouches = m_Count;
            if (m_Count > 0)
                m_Callback.processTouches(m_Callback.touches, m_Count);
        }
        m_Callback.finalizeQuery();
        return m_Found;
    }

private:
    HitCallback<Hit>& m_Callback;
    float& m_Far;
    uint32_t m_Count = 0;
    bool m_Found = false;
    bool m_Stopped = false;
};

bool Refused(const Scene& scene)
{
    if (!scene.isSimulating())
        return false;
    // The query is refused even when there is no foundation to report the error to.
    if (Foundation* f = PxGetFoundation())
        f->error(eINVALID_OPERATION, __FILE__, __LINE__, "Scene queries: not while the scene simulates.");
    return true;
}

/// A stand-in object for Bullet's pair tests: a shape at a world pose.
struct Placed : btCollisionObject
{
    // The object is never added to the world and only points to the shape, which must outlive it.
    Placed(btCollisionShape* shape, const btTransform& pose)
    {
        setCollisionShape(shape);
        setWorldTransform(pose);
    }
};

/// Whether the two touch or overlap; the triangle of a mesh target is noted.
struct OverlapTest : btCollisionWorld::ContactResultCallback
{
    bool hit = false;
    int triangle = -1;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int index1) override
    {
        // Bullet also reports pairs that are merely close, with a positive distance; those are no
        // overlap. Only the first real contact is kept, so of several touched triangles one is
        // named.
        if (cp.getDistance() <= 0 && !hit)
        {
            hit = true;
            triangle = index1;
        }
        return 0;
    }
};

bool Overlapping(btCollisionWorld& world, btCollisionObject& query, const Shape& target,
                 const btTransform& pose, uint32_t& faceIndex)
{
    // The target is placed at the pose given by the caller, which lets one shape of a body with
    // several be tested alone. It goes second into the pair test because OverlapTest reads the
    // index of the second object.
    Placed other(target.getBulletShape(), pose);
    OverlapTest test;
    world.contactPairTest(&query, &other, test);
    if (test.hit && target.getGeometryType() == GeometryType::eTRIANGLEMESH && test.triangle >= 0)
        faceIndex = uint32_t(test.triangle);
    return test.hit;
}

struct ClosestCast : btCollisionWorld::ConvexResultCallback
{
    btVector3 normal, point;
    int triangle = -1;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override
    {
        // Fractions run from 0 to 1 along the cast. Returning the best one so far lets Bullet skip
        // what lies farther away.
        if (r.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        normal = r.m_hitNormalLocal; // Bullet's casts against shapes answer in world space
        point = r.m_hitPointLocal;
        triangle = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};

Transform WorldPose(const Shape& s)
{
    return s.getActor()->getGlobalPose() * s.getLocalPose();
}

/// Every query shape of the objects the probe meets, through the pre-filter, the exact test
/// (which fills the hit and answers whether there is one) and the post-filter, into the
/// collector.
template <class Hit, class Test>
void Candidates(const Scene& scene, Probe& probe, Collector<Hit>& hits, uint16_t hitFlags,
                const QueryFilterData& filterData, QueryFilterCallback* filterCall, Test&& test)
{
    Traverse(scene, probe,
             [&](const btCollisionObject* o)
             {
                 return ForShapes(o,
                                  [&](Shape* s)
                                  {
                                      // Each shape gets a fresh copy, so what the pre-filter
                                      // changes for one shape does not carry over to the next.
                                      uint16_t flags = hitFlags;
                                      QueryHitType::Enum type = PreFilter(*s, filterData, filterCall, flags);
                                      if (type == QueryHitType::eNONE)
                                          return true;
                                      Hit hit;
                                      if (!test(*s, flags, hit))
                                          return true;
                                      // The exact test does not set shape and actor; they must be
                                      // filled in before the post-filter and the callback see the
                                      // hit.
                                      hit.shape = s;
                                      hit.actor = s->getActor();
                                      // A false from the collector passes back through ForShapes
                                      // and Traverse and ends the walk over both shapes and trees.
                                      return hits.add(hit, PostFilter(hit, filterData, filterCall, type));
                                  });
             });
}

void Fail(const char* message)
{
    if (Foundation* f = PxGetFoundation())
        f->error(eINVALID_PARAMETER, __FILE__, __LINE__, message);
}
} // namespace

bool Scene::raycast(const Vec3& origin, const Vec3& unitDir, float distance, RaycastCallback& hitCall,
                    uint16_t hitFlags, const QueryFilterData& filterData,
                    QueryFilterCallback* filterCall) const
{
    Probe probe{ToBullet(origin), ToBullet(unitDir), btVector3(0, 0, 0), distance};
    Collector<RaycastHit> hits(hitCall, probe.far);
    // Written as a negation so that a NaN distance is refused along with negative ones. Zero is
    // accepted.
    if (Refused(*this) || !(distance >= 0))
        return hits.finish();
    Candidates(*this, probe, hits, hitFlags, filterData, filterCall,
               [&](const Shape& s, uint16_t flags, RaycastHit& hit)
               {
                   // The current probe.far is passed rather than the original distance, so a shape
                   // behind the closest block gives no hit. At most one hit is asked for per
                   // shape.
                   return GeometryQuery::raycast(origin, unitDir, s.getGeometry().any(), WorldPose(s),
                                                 probe.far, flags, 1, &hit) != 0;
               });
    return hits.finish();
}

bool Scene::sweep(const Geometry& geometry, const Transform& pose, const Vec3& unitDir, float distance,
                  SweepCallback& hitCall, uint16_t hitFlags, const QueryFilterData& filterData,
                  QueryFilterCallback* filterCall, float inflation) const
{
    Probe probe{ToBullet(pose.p), ToBullet(unitDir), btVector3(0, 0, 0), distance};
    Collector<SweepHit> hits(hitCall, probe.far);
    float radius = 0, halfHeight = 0;
    if (geometry.getType() == GeometryType::eSPHERE)
        radius = static_cast<const SphereGeometry&>(geometry).radius;
    else if (geometry.getType() == GeometryType::eCAPSULE)
    {
        radius = static_cast<const CapsuleGeometry&>(geometry).radius;
        halfHeight = static_cast<const CapsuleGeometry&>(geometry).halfHeight;
    }
    else
    {
        Fail("Scene::sweep: only capsules and spheres are swept.");
        return hits.finish();
    }
    if (Refused(*this) || !(distance >= 0))
        return hits.finish();
    // A negative inflation counts as none; it never shrinks the swept shape.
    radius += std::max(inflation, 0.0f);
    btSphereShape sphere(radius);
    // Bullet's capsule height is the distance between the sphere centres, hence twice the half
    // height. The axis is the local X axis.
    btCapsuleShapeX capsule(radius, 2 * halfHeight);
    btConvexShape* cast = halfHeight > 0 ? static_cast<btConvexShape*>(&capsule) : &sphere;
    const btTransform start = ToBullet(pose);
    btVector3 lo, hi;
    cast->getAabb(btTransform(start.getBasis()), lo, hi);
    // With the rotation alone the box is centred on the origin, so its upper corner is the half
    // extents. The rotation does not change along the sweep, so they hold for all of it.
    probe.expand = hi;
    Placed query(cast, start);
    btCollisionWorld& world = getBulletWorld();
    Candidates(*this, probe, hits, hitFlags, filterData, filterCall,
               [&](const Shape& s, uint16_t flags, SweepHit& hit)
               {
                   const btTransform at = ToBullet(WorldPose(s));
                   // Only these three kinds of data are filled in by the test, so other requested
                   // flags are not claimed in the hit.
                   hit.flags = uint16_t(flags & (HitFlag::ePOSITION | HitFlag::eNORMAL | HitFlag::eDISTANCE));
                   // A sweep that starts in contact is answered before any cast: distance 0, the
                   // start position, and a normal straight against the motion.
                   if (Overlapping(world, query, s, at, hit.faceIndex))
                   {
                       hit.distance = 0;
                       hit.position = pose.p;
                       hit.normal = Vec3(-unitDir.x, -unitDir.y, -unitDir.z);
                       return true;
                   }
                   // Bullet casts between two poses: only the part of the sweep that can meet the
                   // shape's box, also when the distance is unbounded.
                   btVector3 slo, shi;
                   s.getBulletShape()->getAabb(at, slo, shi);
                   float enter, leave;
                   if (!ProbeBox(probe, slo, shi, enter, leave))
                       return false;
                   // The cast starts slightly before the box and ends slightly after it, so a
                   // contact right at either end is not lost. Entering at 2 and leaving at 3.5
                   // gives a cast from 1.999 to 3.501, cut off at the probe's reach.
                   enter = std::max(0.0f, enter - 1e-3f);
                   leave = std::min(probe.far, leave + 1e-3f);
                   // With no reach left, as in a sweep of distance 0, there is nothing to cast,
                   // and only the overlap test above can give a hit.
                   if (!(leave > enter))
                       return false;
                   btTransform from = start, to = start;
                   from.setOrigin(start.getOrigin() + probe.d * enter);
                   to.setOrigin(start.getOrigin() + probe.d * leave);
                   Placed target(s.getBulletShape(), at);
                   ClosestCast result;
                   btCollisionWorld::objectQuerySingle(cast, from, to, &target, s.getBulletShape(), at,
                                                       result, 0);
                   if (!result.hasHit())
                       return false;
                   // The fraction refers to the shortened cast, not to the whole sweep: 0.5
                   // between 1.999 and 3.501 is a distance of 2.75.
                   hit.distance = enter + float(result.m_closestHitFraction) * (leave - enter);
                   if (hit.distance > probe.far)
                       return false;
                   btVector3 n = result.normal.safeNormalize();
                   // The normal is turned to face against the motion, whichever side of a surface
                   // the cast reported.
                   if (n.dot(probe.d) > 0)
                       n = -n;
                   hit.normal = FromBullet(n);
                   hit.position = FromBullet(result.point);
                   if (s.getGeometryType() == GeometryType::eTRIANGLEMESH && result.triangle >= 0)
                       hit.faceIndex = uint32_t(result.triangle);
                   return true;
               });
    return hits.finish();
}

bool Scene::overlap(const Geometry& geometry, const Transform& pose, OverlapCallback& hitCall,
                    const QueryFilterData& filterData, QueryFilterCallback* filterCall) const
{
    // No direction and no reach: the tree walk then keeps just the boxes that, once grown, contain
    // the centre.
    Probe probe{ToBullet(pose.p), btVector3(0, 0, 0), btVector3(0, 0, 0), 0};
    Collector<OverlapHit> hits(hitCall, probe.far);
    const btTransform at = ToBullet(pose);
    const GeometryType type = geometry.getType();
    if (type != GeometryType::eSPHERE && type != GeometryType::eBOX)
    {
        Fail("Scene::overlap: only spheres and boxes overlap.");
        return hits.finish();
    }
    btSphereShape sphere(type == GeometryType::eSPHERE ? static_cast<const SphereGeometry&>(geometry).radius : 0);
    btBoxShape box(type == GeometryType::eBOX ? ToBullet(static_cast<const BoxGeometry&>(geometry).halfExtents)
                                              : btVector3(0, 0, 0));
    // Bullet keeps a box's outer size when its margin changes, so this leaves the half extents as
    // given.
    box.setMargin(0);
    btConvexShape* shape = type == GeometryType::eSPHERE ? static_cast<btConvexShape*>(&sphere) : &box;
    if (Refused(*this))
        return hits.finish();
    btVector3 lo, hi;
    shape->getAabb(btTransform(at.getBasis()), lo, hi);
    // As in the sweep, the corner of the box around the origin serves as the half extents.
    probe.expand = hi;
    Placed query(shape, at);
    btCollisionWorld& world = getBulletWorld();
    Candidates(*this, probe, hits, 0, filterData, filterCall,
               [&](const Shape& s, uint16_t, OverlapHit& hit)
               { return Overlapping(world, query, s, ToBullet(WorldPose(s)), hit.faceIndex); });
    return hits.finish();
}
} // namespace pkit
