// The kit's helpers over single geometries: world bounds, a ray against one primitive, and
// the mass properties of a body from its shapes.
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btTransform.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Platform/PhysicsKit/KitMeshes.h"
#include "Platform/PhysicsKit/KitVectors.h"

namespace pkit
{
namespace
{
constexpr float kPi = 3.14159265358979f;

// Uniform density is assumed over the whole body, so the volume serves as the part's weight:
// multiplied by mass / total volume it becomes the part's mass.
struct MassPart
{
    float volume;
    btVector3 centre;   ///< in the actor frame
    btMatrix3x3 inertia; ///< per unit mass, about the centre, actor axes
};

/// Volume and unit-mass inertia of a primitive about its own centre, in its own axes.
float PrimitiveVolume(const GeometryHolder& g, btVector3& unitInertia)
{
    switch (g.getType())
    {
    case GeometryType::eBOX:
    {
        const Vec3& h = g.box().halfExtents;
        // A solid box has (b² + c²) / 3 about an axis, with b and c the half extents across it.
        // Half extents (1, 2, 3) give (13/3, 10/3, 5/3) and volume 48.
        unitInertia = btVector3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) / 3;
        return 8 * h.x * h.y * h.z;
    }
    case GeometryType::eSPHERE:
    {
        const float r = g.sphere().radius;
        unitInertia = btVector3(1, 1, 1) * (0.4f * r * r);
        return 4.0f / 3.0f * kPi * r * r * r;
    }
    case GeometryType::eCAPSULE:
    {
        // A cylinder along X between two hemispheres, each hemisphere's centre 3r/8 out.
        const float r = g.capsule().radius, h = g.capsule().halfHeight;
        const float cyl = kPi * r * r * 2 * h, caps = 4.0f / 3.0f * kPi * r * r * r, v = cyl + caps;
        // Guards the two divisions by v below: a capsule without volume has no mass fractions.
        if (v <= 0)
        {
            unitInertia = btVector3(0, 0, 0);
            return 0;
        }
        const float mc = cyl / v, mh = caps / v;
        const float axial = mc * r * r / 2 + mh * 0.4f * r * r;
        const float d = h + 3 * r / 8;
        // Each hemisphere has 83/320 r² about its own centroid, then d² moves it to the capsule's
        // centre. With h = 0 this comes to 83/320 + 9/64 = 0.4 r², the solid sphere's value, so a
        // capsule shrunk to a sphere stays consistent.
        const float across = mc * (r * r / 4 + h * h / 3) + mh * (83.0f / 320.0f * r * r + d * d);
        unitInertia = btVector3(axial, across, across);
        return v;
    }
    default:
        unitInertia = btVector3(0, 0, 0);
        return 0;
    }
}

btTransform ToBtPose(const Transform& t) { return btTransform(btQuaternion(t.q.x, t.q.y, t.q.z, t.q.w), ToBt(t.p)); }

/// The closest hit of a ray with a slab box in the box's frame; false when it misses.
bool RayBox(const btVector3& o, const btVector3& d, const btVector3& h, float& t, btVector3& n)
{
    float tNear = -FLT_MAX, tFar = FLT_MAX;
    int axisNear = -1;
    for (int i = 0; i < 3; ++i)
    {
        // A ray parallel to this pair of faces would divide by about zero. It either lies between
        // them, and the axis sets no bound, or can never enter.
        if (std::fabs(d[i]) < 1e-12f)
        {
            if (o[i] < -h[i] || o[i] > h[i])
                return false;
            continue;
        }
        float t0 = (-h[i] - o[i]) / d[i], t1 = (h[i] - o[i]) / d[i];
        if (t0 > t1)
            std::swap(t0, t1);
        // The axis with the latest entry is the face the ray really comes in through, so it gives
        // the normal.
        if (t0 > tNear)
        {
            tNear = t0;
            axisNear = i;
        }
        tFar = std::min(tFar, t1);
        if (tNear > tFar)
            return false;
    }
    // The whole box lies behind the origin.
    if (tFar < 0)
        return false;
    if (tNear <= 0 || axisNear < 0)
    {
        t = 0; // starts inside
        n = -d;
        return true;
    }
    t = tNear;
    n = btVector3(0, 0, 0);
    // The normal faces against the ray along the entry axis.
    n[axisNear] = d[axisNear] > 0 ? -1 : 1;
    return true;
}

// Solves t² + 2bt + cc = 0, which needs d to be of unit length. From 5 away, heading straight at a
// sphere of radius 1: b = -5, cc = 24, disc = 1, t = 4. An origin inside or on the sphere hits at
// 0. No normal is given; callers work it out from t.
bool RaySphere(const btVector3& o, const btVector3& d, const btVector3& c, float r, float& t)
{
    const btVector3 m = o - c;
    const float b = m.dot(d), cc = m.dot(m) - r * r;
    if (cc <= 0)
    {
        t = 0;
        return true;
    }
    // The origin is outside here, so a ray heading away from the centre can't come back to the
    // sphere.
    if (b > 0)
        return false;
    const float disc = b * b - cc;
    if (disc < 0)
        return false;
    t = -b - std::sqrt(disc);
    return true;
}

bool RayCapsule(const btVector3& o, const btVector3& d, float r, float hh, float& t, btVector3& n)
{
    // The nearest of the side cylinder (about X) and the two end spheres.
    bool hit = false;
    float best = FLT_MAX;
    const float a = d.y() * d.y() + d.z() * d.z();
    const float b = o.y() * d.y() + o.z() * d.z();
    const float c = o.y() * o.y() + o.z() * o.z() - r * r;
    // Catches an origin within the cylindrical part; one inside an end sphere gets t = 0 from
    // RaySphere below.
    if (c <= 0 && std::fabs(o.x()) <= hh)
    {
        t = 0;
        n = -d;
        return true;
    }
    // Along the axis the quadratic loses its leading term, and just the end spheres can be met.
    // Elsewhere a is below 1 unless the ray is square to the axis, hence the division by a.
    if (a > 1e-12f)
    {
        const float disc = b * b - a * c;
        if (disc >= 0)
        {
            const float tc = (-b - std::sqrt(disc)) / a;
            const float x = o.x() + tc * d.x();
            // The quadratic describes an endless cylinder, so a hit beyond the caps' centres is
            // dropped and left to the spheres.
            if (tc >= 0 && std::fabs(x) <= hh)
            {
                best = tc;
                hit = true;
                n = btVector3(0, o.y() + tc * d.y(), o.z() + tc * d.z()).normalized();
            }
        }
    }
    for (float side : {-hh, hh})
    {
        const btVector3 centre(side, 0, 0);
        float ts;
        if (RaySphere(o, d, centre, r, ts) && ts < best)
        {
            best = ts;
            hit = true;
            n = ts > 0 ? (o + d * ts - centre).normalized() : -d;
        }
    }
    t = best;
    return hit;
}
} // namespace

// Inflation multiplies the half extents about the box's centre, so 1 leaves the bounds as they
// are. A type without a case gets a zero extent, a point at the pose's origin.
Bounds3 GeometryQuery::getWorldBounds(const Geometry& geometry, const Transform& pose, float inflation)
{
    const btTransform t = ToBtPose(pose);
    // With absolute entries, basis * h gives the half size of the axis-aligned box around the
    // turned one. A cube of half extent 1 turned 45° about Z reaches 0.707 + 0.707 = 1.414 in X
    // and Y.
    const btMatrix3x3 basis = t.getBasis().absolute();
    btVector3 extent(0, 0, 0);
    Vec3 lo, hi;
    if (ScaledMeshBounds(geometry, lo, hi))
    {
        // Mesh bounds need not be centred on the mesh's origin, so their middle is carried through
        // the pose.
        const btVector3 centre = t * ((ToBt(lo) + ToBt(hi)) * btScalar(0.5));
        extent = basis * ((ToBt(hi) - ToBt(lo)) * btScalar(0.5)) * inflation;
        return Bounds3{FromBt(centre - extent), FromBt(centre + extent)};
    }
    switch (geometry.getType())
    {
    case GeometryType::eBOX:
        extent = basis * ToBt(static_cast<const BoxGeometry&>(geometry).halfExtents);
        break;
    case GeometryType::eSPHERE:
    {
        const float r = static_cast<const SphereGeometry&>(geometry).radius;
        extent = btVector3(r, r, r);
        break;
    }
    case GeometryType::eCAPSULE:
    {
        const CapsuleGeometry& c = static_cast<const CapsuleGeometry&>(geometry);
        // The segment between the caps' centres runs along the local X axis, which is column 0;
        // the radius reaches equally far whatever the rotation.
        extent = basis.getColumn(0) * c.halfHeight + btVector3(c.radius, c.radius, c.radius);
        break;
    }
    default:
        break;
    }
    extent *= inflation;
    const btVector3 centre = t.getOrigin();
    return Bounds3{FromBt(centre - extent), FromBt(centre + extent)};
}

// Writes at most one hit, to rayHits[0], however large maxHits is, and returns 0 or 1. Primitives
// are tested in their own frame; the pose has no scale, so the distance holds in the world too.
uint32_t GeometryQuery::raycast(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry,
                                const Transform& pose, float maxDist, uint16_t hitFlags, uint32_t maxHits,
                                RaycastHit* rayHits, bool)
{
    // Written as a negated comparison so that a NaN distance is refused along with negative ones.
    if (maxHits == 0 || rayHits == nullptr || !(maxDist >= 0))
        return 0;
    const uint16_t kept = uint16_t(hitFlags & (HitFlag::ePOSITION | HitFlag::eDISTANCE | HitFlag::eNORMAL | HitFlag::eUV));
    if (geometry.getType() == GeometryType::eCONVEXMESH || geometry.getType() == GeometryType::eTRIANGLEMESH)
    {
        if (!RaycastMesh(geometry, pose, origin, unitDir, maxDist, rayHits[0]))
            return 0;
        rayHits[0].flags = kept;
        return 1;
    }
    const btTransform t = ToBtPose(pose);
    const btTransform inv = t.inverse();
    const btVector3 o = inv * ToBt(origin);
    const btVector3 d = inv.getBasis() * ToBt(unitDir);
    float dist = 0;
    btVector3 n(0, 0, 0);
    bool hit = false;
    switch (geometry.getType())
    {
    case GeometryType::eBOX:
        hit = RayBox(o, d, ToBt(static_cast<const BoxGeometry&>(geometry).halfExtents), dist, n);
        break;
    case GeometryType::eSPHERE:
        hit = RaySphere(o, d, btVector3(0, 0, 0), static_cast<const SphereGeometry&>(geometry).radius, dist);
        if (hit)
            n = dist > 0 ? (o + d * dist).normalized() : -d;
        break;
    case GeometryType::eCAPSULE:
    {
        const CapsuleGeometry& c = static_cast<const CapsuleGeometry&>(geometry);
        hit = RayCapsule(o, d, c.radius, c.halfHeight, dist, n);
        break;
    }
    default:
        break;
    }
    // The primitive tests know no range, so the limit is applied here; a hit exactly at maxDist
    // counts.
    if (!hit || dist > maxDist)
        return 0;
    RaycastHit& h = rayHits[0];
    h = RaycastHit();
    h.distance = dist;
    h.position = FromBt(t * (o + d * dist));
    h.normal = FromBt(t.getBasis() * n);
    h.flags = kept;
    return 1;
}

// Adds up the shapes as parts of one uniform body, then splits the summed inertia into a diagonal
// and the rotation of its principal axes. A given massLocalPose replaces the computed centre of
// mass, and the inertia is then taken about that point.
bool RigidBodyExt::setMassAndUpdateInertia(RigidBody& body, float mass, const Vec3* massLocalPose,
                                           bool includeNonSimShapes)
{
    std::vector<MassPart> parts;
    float volume = 0;
    for (Shape* s : body.shapes())
    {
        const bool counts = includeNonSimShapes ? (s->getFlags() & ShapeFlag::eTRIGGER_SHAPE) == 0
                                                : (s->getFlags() & ShapeFlag::eSIMULATION_SHAPE) != 0;
        if (!counts)
            continue;
        btVector3 unit;
        const float v = PrimitiveVolume(s->getGeometry(), unit);
        // Shapes for which PrimitiveVolume has no formula end here too, and add neither mass nor
        // inertia.
        if (v <= 0)
            continue;
        const btTransform local = ToBtPose(s->getLocalPose());
        const btMatrix3x3& r = local.getBasis();
        // Scaling the columns of r and multiplying by its transpose is r · diag(unit) · rᵀ, the
        // inertia turned from the shape's axes to the actor's.
        MassPart p{v, local.getOrigin(), r.scaled(unit) * r.transpose()};
        parts.push_back(p);
        volume += v;
    }
    body.setMass(mass);
    // Nothing to derive from: the mass is already set, the inertia falls back to 1 on each axis,
    // and false tells the caller so.
    if (parts.empty())
    {
        body.setCMassLocalPose(Transform(massLocalPose ? *massLocalPose : Vec3()));
        body.setMassSpaceInertiaTensor(Vec3(1, 1, 1));
        return false;
    }
    btVector3 com(0, 0, 0);
    for (const MassPart& p : parts)
        com += p.centre * (p.volume / volume);
    if (massLocalPose != nullptr)
        com = ToBt(*massLocalPose);
    btMatrix3x3 inertia(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const MassPart& p : parts)
    {
        // Volumes 1 and 3 under mass 8 get 2 and 6.
        const float m = mass * p.volume / volume;
        const btVector3 d = p.centre - com;
        // Parallel-axis term, |d|² on the diagonal minus d·dᵀ: an offset of (0, 2, 0) adds 4 about
        // X and Z and nothing about Y.
        const btMatrix3x3 shift(d.dot(d) - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(),
                                d.dot(d) - d.y() * d.y(), -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(),
                                d.dot(d) - d.z() * d.z());
        for (int i = 0; i < 3; ++i)
            inertia[i] += (p.inertia[i] + shift[i]) * m;
    }
    // Principal axes: inertia = rot · diag · rotᵀ, rot a proper rotation.
    btMatrix3x3 rot;
    rot.setIdentity();
    btMatrix3x3 diag = inertia;
    diag.diagonalize(rot, btScalar(1e-9), 32);
    // A quaternion can't hold a reflection. Negating the first column turns it into a rotation,
    // and the axis it stands for stays principal, so diag still fits.
    if (rot.determinant() < 0)
        rot.setValue(-rot[0][0], rot[0][1], rot[0][2], -rot[1][0], rot[1][1], rot[1][2], -rot[2][0], rot[2][1],
                     rot[2][2]);
    btQuaternion q;
    rot.getRotation(q);
    body.setCMassLocalPose(Transform(FromBt(com), Quat(float(q.x()), float(q.y()), float(q.z()), float(q.w()))));
    body.setMassSpaceInertiaTensor(Vec3(float(diag[0][0]), float(diag[1][1]), float(diag[2][2])));
    return true;
}

} // namespace pkit
