// Convex and triangle meshes: the geometry holder's references, hull computation and its cut
// to 256 vertices, cooking into the kit's format and the checked reader, the Bullet shapes of
// mesh geometries, and exact rays against meshes.
#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitMeshes.h"

#include <LinearMath/btConvexHullComputer.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pkit
{
namespace
{

// The first bytes of a cooked blob. Writer::header puts down magic, version, kind, flags, vertex
// count and triangle count in that order, and ParseCooked reads them at the same offsets, so the
// two change together.
constexpr char kMagic[4] = {'P', 'K', 'C', 'M'};
constexpr uint16_t kVersion = 1;
constexpr uint8_t kKindConvex = 1, kKindTriangles = 2;
// Flags as stored in the blob's header, separate from the public MeshFlag values. The first gives
// the width of the stored indices; the second records that the winding was already swapped when
// cooking, so a reader must not swap it again.
constexpr uint8_t kFlag16Bit = 0x1, kFlagFlipped = 0x2;
// 4 bytes of magic, 2 of version, 1 of kind, 1 of flags and two 4-byte counts. It is also the
// largest take a Slurped::Cursor can serve, as its straddle buffer holds 16 bytes.
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kMaxHullVertices = 256;
// Bullet's compressed BVH numbers triangles in 21 bits.
constexpr uint32_t kMaxTriangles = (1u << 21) - 1;

// Grows a box from the first point, so the result does not depend on what a default Bounds3 holds.
// That default is what an empty input gets back.
Bounds3 BoundsOf(const Vec3* v, size_t n)
{
    Bounds3 b;
    if (n == 0)
        return b;
    b.minimum = b.maximum = v[0];
    for (size_t i = 1; i < n; ++i)
    {
        b.minimum =
            Vec3(std::min(b.minimum.x, v[i].x), std::min(b.minimum.y, v[i].y), std::min(b.minimum.z, v[i].z));
        b.maximum =
            Vec3(std::max(b.maximum.x, v[i].x), std::max(b.maximum.y, v[i].y), std::max(b.maximum.z, v[i].z));
    }
    return b;
}

bool Finite(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The format must hold exactly one %s for the detail. Longer text is cut to the buffer by
// snprintf, and without a foundation the message is dropped.
void Report(const char* format, const char* detail)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, detail);
    if (Foundation* f = PxGetFoundation())
        f->error(eINVALID_PARAMETER, __FILE__, __LINE__, text);
}

/// Whether a description's points are usable: some, readable and finite.
bool CheckPoints(const BoundedData& points, const char* operation)
{
    // Three floats are read from each point, so a stride under 12 would make neighbouring points
    // overlap. Larger strides are fine: the points may sit inside bigger vertex records.
    if (points.count == 0 || points.data == nullptr || points.stride < 12)
    {
        Report("%s: the description has no points.", operation);
        return false;
    }
    const char* p = static_cast<const char*>(points.data);
    for (uint32_t i = 0; i < points.count; ++i, p += points.stride)
    {
        Vec3 v;
        // Copied out because a caller's stride need not keep the floats aligned.
        std::memcpy(&v, p, 12);
        if (!Finite(v))
        {
            Report("%s: a point is not finite.", operation);
            return false;
        }
    }
    return true;
}

// ---- hulls -----------------------------------------------------------------------------------
/// Outward planes of the hull's faces.
std::vector<ConvexMesh::Plane> HullPlanes(const btConvexHullComputer& hull)
{
    std::vector<ConvexMesh::Plane> planes;
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        // Newell's normal over the face loop; the loop runs counter-clockwise from outside.
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* e = first;
        btVector3 n(0, 0, 0), centre(0, 0, 0);
        int count = 0;
        // Walks the face's edges until the first one comes round again. The count bounds the walk
        // should the loop fail to close, and also serves as the divisor for the centre.
        do
        {
            const btVector3& a = hull.vertices[e->getSourceVertex()];
            const btVector3& b = hull.vertices[e->getTargetVertex()];
            n += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                           (a.x() - b.x()) * (a.y() + b.y()));
            centre += a;
            ++count;
            e = e->getNextEdgeOfFace();
        } while (e != first && count < 4096);
        // A face without area has no direction to normalize. Skipping it means that plane numbers
        // do not match the hull's face numbers.
        if (n.length2() <= 0)
            continue;
        n.normalize();
        centre /= btScalar(count);
        // The offset is taken at the average of the corners, which spreads rounding over the face.
        // A point p lies outside when n·p - d is positive: for the face x = 1 with n = (1, 0, 0)
        // and d = 1, the point (3, 0, 0) is 2 outside.
        planes.push_back({FromBullet(n), float(n.dot(centre))});
    }
    return planes;
}

/// The hull's vertices, greedily cut to the limit: three quarters by farthest-point sampling,
/// which spreads them evenly, then rounds that add, for faces of the hull of the points
/// chosen so far, the point farthest outside each, farthest first.
std::vector<Vec3> ReduceHull(const std::vector<Vec3>& hullPoints, uint32_t limit)
{
    // Expects more points than the limit, and a limit of at least 4, as cookConvexMesh ensures.
    // Each pass of the last loop then finds an unchosen point to add, which is what ends it.
    const size_t n = hullPoints.size();
    std::vector<uint8_t> chosen(n, 0);
    std::vector<Vec3> picked;
    auto pick = [&](size_t i)
    {
        // Picking a point twice has no effect, so on flat input, where both X extremes may be the
        // same point, the starting set is simply smaller.
        if (!chosen[i])
        {
            chosen[i] = 1;
            picked.push_back(hullPoints[i]);
        }
    };
    auto farthestFrom = [&](auto&& distance)
    {
        size_t best = 0;
        // Below any squared distance, so that a point at distance 0 can still be answered when all
        // candidates coincide with what is chosen. On a tie the lowest index stays.
        float bestD = -1;
        for (size_t i = 0; i < n; ++i)
            if (!chosen[i])
            {
                const float d = distance(ToBullet(hullPoints[i]));
                if (d > bestD)
                {
                    bestD = d;
                    best = i;
                }
            }
        return best;
    };
    // A starting simplex: the extremes along X, the point farthest from their line and the
    // one farthest from their plane.
    size_t lo = 0, hi = 0;
    for (size_t i = 1; i < n; ++i)
    {
        if (hullPoints[i].x < hullPoints[lo].x)
            lo = i;
        if (hullPoints[i].x > hullPoints[hi].x)
            hi = i;
    }
    pick(lo);
    pick(hi);
    const btVector3 a = ToBullet(hullPoints[lo]), b = ToBullet(hullPoints[hi]);
    // When both extremes coincide there is no line to follow; the X axis stands in so that nothing
    // is divided by a zero length.
    const btVector3 ab = (b - a).length2() > 0 ? (b - a).normalized() : btVector3(1, 0, 0);
    // Squared distance from the line through a and b: the offset from a with its part along ab
    // taken away.
    pick(farthestFrom([&](const btVector3& p) { return float(((p - a) - ab * (p - a).dot(ab)).length2()); }));
    const btVector3 c = ToBullet(picked.back());
    // Zero when the three points are in line. The distances below are then all 0 and the first
    // unchosen point is taken.
    btVector3 normal = (b - a).cross(c - a);
    if (normal.length2() > 0)
        normal.normalize();
    pick(farthestFrom([&](const btVector3& p) { return float(std::fabs((p - a).dot(normal))); }));

    // Farthest-point sampling: each next vertex is the one farthest from all chosen.
    std::vector<float> nearest(n, FLT_MAX);
    size_t last = 0;
    for (size_t i = 0; i < picked.size(); ++i)
        for (size_t j = 0; j < n; ++j)
            nearest[j] =
                std::min(nearest[j], float((ToBullet(hullPoints[j]) - ToBullet(picked[i])).length2()));
    // With a limit of 256 this stops at 192 points and leaves 64 for the face rounds. With a limit
    // of 4 it would stop at 3, which the starting simplex normally has already passed.
    while (picked.size() < limit * 3 / 4)
    {
        // Here n stands for no point found, since 0 is a real index.
        size_t best = n;
        float bestD = -1;
        for (size_t j = 0; j < n; ++j)
            if (!chosen[j] && nearest[j] > bestD)
            {
                bestD = nearest[j];
                best = j;
            }
        if (best == n)
            break;
        pick(best);
        last = best;
        for (size_t j = 0; j < n; ++j)
            nearest[j] =
                std::min(nearest[j], float((ToBullet(hullPoints[j]) - ToBullet(hullPoints[last])).length2()));
    }
    while (picked.size() < limit)
    {
        btConvexHullComputer hull;
        // The hull is rebuilt each round, since the points just added change its faces. The last
        // two arguments ask for no shrinking, so the planes pass through the chosen points
        // themselves.
        hull.compute(&picked[0].x, sizeof(Vec3), int(picked.size()), 0, 0);
        const std::vector<ConvexMesh::Plane> planes = HullPlanes(hull);
        // One entry per face: the distance of the farthest point outside it and that point's
        // index, where n means that no point is outside.
        std::vector<std::pair<float, size_t>> farthest(planes.size(), {0.0f, n});
        for (size_t i = 0; i < n; ++i)
        {
            if (chosen[i])
                continue;
            // Each unchosen point counts for one face alone, the one it is farthest outside of, so
            // two faces cannot offer the same point. Starting at 0 leaves out points inside or on
            // the hull.
            float best = 0;
            size_t face = planes.size();
            for (size_t f = 0; f < planes.size(); ++f)
            {
                const Vec3& p = hullPoints[i];
                const Vec3& pn = planes[f].n;
                const float d = pn.x * p.x + pn.y * p.y + pn.z * p.z - planes[f].d;
                if (d > best)
                {
                    best = d;
                    face = f;
                }
            }
            if (face < planes.size() && best > farthest[face].first)
                farthest[face] = {best, i};
        }
        std::sort(farthest.begin(), farthest.end(),
                  [](const auto& x, const auto& y) { return x.first > y.first; });
        // A share per round keeps it close to one point at a time: neighbouring faces often
        // see the same bulge.
        const size_t before = picked.size();
        // A quarter of the points so far, at least 4. From 192 a round may add 48 to reach 240;
        // the next could add 60 but stops at the 16 that a limit of 256 leaves.
        const size_t round = std::max<size_t>(4, before / 4);
        for (const auto& f : farthest)
            if (f.second < n && picked.size() < limit && picked.size() - before < round)
                pick(f.second);
        // Without this fallback a round that adds nothing would repeat forever, as the next would
        // build the same hull.
        if (picked.size() == before)
        {
            // Flat or thin input, whose face planes see nothing outside: the point farthest
            // from those chosen.
            pick(farthestFrom(
                [&](const btVector3& p)
                {
                    float d = FLT_MAX;
                    for (const Vec3& q : picked)
                        d = std::min(d, float((p - ToBullet(q)).length2()));
                    return d;
                }));
        }
    }
    return picked;
}

// ---- reading cooked bytes -------------------------------------------------------------------
struct CookedMesh
{
    uint8_t kind = 0, flags = 0;
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices, remap;
};

/// Every byte of the stream, kept in the fixed chunks it was read in: memory follows the bytes
/// really there, and a large blob is neither regrown nor copied whole.
class Slurped
{
public:
    explicit Slurped(InputStream& stream)
    {
        for (;;)
        {
            // A read that fills less than a chunk is taken as the end of the stream. Data that
            // ends exactly on a chunk's edge therefore costs one more, empty chunk.
            m_Chunks.emplace_back(new uint8_t[kChunk]);
            // The count is capped so that a stream answering more than was asked cannot push the
            // size past the bytes held.
            const uint32_t got = std::min(stream.read(m_Chunks.back().get(), kChunk), kChunk);
            m_Size += got;
            if (got < kChunk)
                return;
        }
    }
    size_t size() const { return m_Size; }

    /// Reads the bytes in order; each take answers the next n (at most 16) bytes.
    class Cursor
    {
    public:
        // The cursor does not check for the end: the caller must know from size() that the bytes
        // are there. The pointer from take is to be used before the next take, which may overwrite
        // the straddle buffer.
        explicit Cursor(const Slurped& bytes) : m_Bytes(bytes) {}
        const uint8_t* take(uint32_t n)
        {
            const uint8_t* chunk = m_Bytes.m_Chunks[m_Chunk].get();
            // After the 16-byte header, 5460 vertices of 12 bytes end exactly at 65536. The next
            // take then has a head of 0 and comes whole from chunk two. A further 5460 vertices
            // on, the position is 65532, so 4 bytes come from this chunk and 8 from the following
            // one.
            if (m_At + n <= kChunk)
            {
                const uint8_t* p = chunk + m_At;
                m_At += n;
                return p;
            }
            // The value straddles two chunks.
            const uint32_t head = kChunk - m_At;
            std::memcpy(m_Straddle, chunk + m_At, head);
            std::memcpy(m_Straddle + head, m_Bytes.m_Chunks[++m_Chunk].get(), n - head);
            m_At = n - head;
            return m_Straddle;
        }

    private:
        const Slurped& m_Bytes;
        size_t m_Chunk = 0;
        uint32_t m_At = 0;
        uint8_t m_Straddle[16];
    };

private:
    static constexpr uint32_t kChunk = 65536;
    std::vector<std::unique_ptr<uint8_t[]>> m_Chunks;
    size_t m_Size = 0;
};

uint32_t U32(const uint8_t* p)
{
    // Put together byte by byte, lowest first, so that the value depends neither on the machine's
    // byte order nor on the pointer's alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

float F32(const uint8_t* p)
{
    const uint32_t bits = U32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

/// The failed check, or null when the bytes hold a mesh of the kind.
const char* ParseCooked(const Slurped& bytes, uint8_t kind, CookedMesh& out)
{
    // The checks run in a fixed order: the size before the header is taken, then the counts
    // against the bytes left, and only then the allocations. A header with huge counts is thus
    // refused before any memory is reserved for them.
    if (bytes.size() < kHeaderSize)
        return "the header is truncated";
    Slurped::Cursor cursor(bytes);
    const uint8_t* p = cursor.take(kHeaderSize);
    if (std::memcmp(p, kMagic, 4) != 0)
        return "wrong magic";
    if (U16(p + 4) != kVersion)
        return "unsupported version";
    // Both known kinds have a valid layout, so a mesh handed to the wrong create call gets a
    // message of its own.
    if (p[6] != kind)
        return p[6] == kKindConvex || p[6] == kKindTriangles ? "wrong mesh kind" : "unknown mesh kind";
    out.kind = p[6];
    out.flags = p[7];
    const uint32_t vertexCount = U32(p + 8), triangleCount = U32(p + 12);
    uint64_t remaining = bytes.size() - kHeaderSize;
    if (kind == kKindConvex && (vertexCount < 1 || vertexCount > kMaxHullVertices))
        return "a convex mesh needs 1 to 256 vertices";
    if (kind == kKindConvex && triangleCount != 0)
        return "a convex mesh has no triangles";
    if (kind == kKindTriangles && (vertexCount < 1 || triangleCount < 1))
        return "a triangle mesh needs vertices and triangles";
    if (triangleCount > kMaxTriangles)
        return "too many triangles";
    // Multiplied in 64 bits: 357913942 vertices need 4294967304 bytes, which in 32 bits would wrap
    // to 8 and pass.
    if (uint64_t(vertexCount) * 12 > remaining)
        return "the vertex count is larger than the bytes left";
    remaining -= uint64_t(vertexCount) * 12;
    const uint32_t indexSize = (out.flags & kFlag16Bit) != 0 ? 2 : 4;
    // Three indices and a remap entry make 10 bytes a triangle with 16-bit indices and 16 with
    // 32-bit ones. Bytes beyond what the counts need are not read.
    if (uint64_t(triangleCount) * (3 * indexSize + 4) > remaining)
        return "the triangle count is larger than the bytes left";
    out.vertices.resize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        p = cursor.take(12);
        out.vertices[i] = Vec3(F32(p), F32(p + 4), F32(p + 8));
        if (!Finite(out.vertices[i]))
            return "a vertex is not finite";
    }
    out.indices.resize(size_t(triangleCount) * 3);
    uint32_t largest = 0;
    if (indexSize == 2)
        for (uint32_t& index : out.indices)
        {
            index = U16(cursor.take(2));
            largest = std::max(largest, index);
        }
    else
        for (uint32_t& index : out.indices)
        {
            index = U32(cursor.take(4));
            largest = std::max(largest, index);
        }
    // The largest index alone decides, so one comparison covers the whole array. Later code uses
    // these indices on the vertex array without checking them again.
    if (!out.indices.empty() && largest >= vertexCount)
        return "an index is not below the vertex count";
    out.remap.resize(triangleCount);
    largest = 0;
    for (uint32_t& entry : out.remap)
    {
        entry = U32(cursor.take(4));
        largest = std::max(largest, entry);
    }
    // The empty test matters here: a convex mesh has no triangles, and its largest value of 0
    // would otherwise count as not below a triangle count of 0.
    if (!out.remap.empty() && largest >= triangleCount)
        return "a remap entry is not below the triangle count";
    return nullptr;
}

bool ReadCooked(InputStream& stream, uint8_t kind, CookedMesh& out)
{
    // The slurped bytes live until this statement ends, which is enough since the parser copies
    // what it keeps and answers with string literals. After a failure the output may be partly
    // filled and is to be dropped.
    const char* failed = ParseCooked(Slurped(stream), kind, out);
    if (failed != nullptr)
        Report("Cooked collision mesh data is invalid: %s", failed);
    return failed == nullptr;
}

// ---- writing ---------------------------------------------------------------------------------
/// A cooked blob of a size known up front, filled in place and handed to the stream in one
/// write (memory streams then grow once).
class Writer
{
public:
    // The put methods do not check for room, so the size given here must match what will be
    // written, to the byte.
    explicit Writer(size_t size) : m_Bytes(new uint8_t[size]), m_Size(size) {}
    void u8(uint8_t v) { m_Bytes[m_At++] = v; }
    void u16(uint16_t v)
    {
        m_Bytes[m_At] = uint8_t(v);
        m_Bytes[m_At + 1] = uint8_t(v >> 8);
        m_At += 2;
    }
    void u32(uint32_t v)
    {
        m_Bytes[m_At] = uint8_t(v);
        m_Bytes[m_At + 1] = uint8_t(v >> 8);
        m_Bytes[m_At + 2] = uint8_t(v >> 16);
        m_Bytes[m_At + 3] = uint8_t(v >> 24);
        m_At += 4;
    }
    void f32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void header(uint8_t kind, uint8_t flags, uint32_t vertices, uint32_t triangles)
    {
        std::memcpy(&m_Bytes[m_At], kMagic, 4);
        m_At += 4;
        u16(kVersion);
        u8(kind);
        u8(flags);
        u32(vertices);
        u32(triangles);
    }
    void vertices(const Vec3* v, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            f32(v[i].x);
            f32(v[i].y);
            f32(v[i].z);
        }
    }
    /// Points straight from a description whose points were checked.
    void vertices(const BoundedData& points)
    {
        const char* p = static_cast<const char*>(points.data);
        for (uint32_t i = 0; i < points.count; ++i, p += points.stride)
        {
            Vec3 v;
            std::memcpy(&v, p, 12);
            vertices(&v, 1);
        }
    }
    /// Whether the blob was filled and the stream took all of it.
    bool flush(OutputStream& stream)
    {
        // The fill is compared first, so a blob whose size was reckoned too large does not reach
        // the stream with unwritten bytes in it.
        return m_At == m_Size && stream.write(m_Bytes.get(), uint32_t(m_Size)) == m_Size;
    }

private:
    std::unique_ptr<uint8_t[]> m_Bytes;
    size_t m_Size, m_At = 0;
};
} // namespace

// ---- the geometry holder ------------------------------------------------------------------
GeometryHolder& GeometryHolder::operator=(const GeometryHolder& o)
{
    if (this != &o)
    {
        // An empty holder needs its own branch because any() answers the box for it, which store
        // would then keep as a real box.
        if (o.m_Type == GeometryType::eINVALID)
            clear();
        else
            store(o.any());
    }
    return *this;
}

// Gives back the one reference that store took for a mesh. Resetting the type makes a second clear
// release nothing.
void GeometryHolder::clear()
{
    if (m_Type == GeometryType::eCONVEXMESH)
        m_Convex.convexMesh->release();
    else if (m_Type == GeometryType::eTRIANGLEMESH)
        m_Triangles.triangleMesh->release();
    m_Convex.convexMesh = nullptr;
    m_Triangles.triangleMesh = nullptr;
    m_Type = GeometryType::eINVALID;
}

// A null mesh or an unsupported type returns false before clear is called, so the holder keeps
// what it had.
bool GeometryHolder::store(const Geometry& g)
{
    switch (g.getType())
    {
    case GeometryType::eBOX:
        clear();
        m_Box = static_cast<const BoxGeometry&>(g);
        break;
    case GeometryType::eSPHERE:
        clear();
        m_Sphere = static_cast<const SphereGeometry&>(g);
        break;
    case GeometryType::eCAPSULE:
        clear();
        m_Capsule = static_cast<const CapsuleGeometry&>(g);
        break;
    case GeometryType::eCONVEXMESH:
    {
        const ConvexMeshGeometry& c = static_cast<const ConvexMeshGeometry&>(g);
        if (c.convexMesh == nullptr)
            return false;
        c.convexMesh->acquireReference(); // before the old one goes: it may be the same mesh
        clear();
        m_Convex = c;
        break;
    }
    case GeometryType::eTRIANGLEMESH:
    {
        const TriangleMeshGeometry& t = static_cast<const TriangleMeshGeometry&>(g);
        if (t.triangleMesh == nullptr)
            return false;
        // Taken ahead of clear for the same reason as with convex meshes: releasing first could
        // delete the mesh about to be stored.
        t.triangleMesh->acquireReference();
        clear();
        m_Triangles = t;
        break;
    }
    default:
        return false;
    }
    // Set last, since clear resets the type.
    m_Type = g.getType();
    return true;
}

const Geometry& GeometryHolder::any() const
{
    switch (m_Type)
    {
    case GeometryType::eSPHERE:
        return m_Sphere;
    case GeometryType::eCAPSULE:
        return m_Capsule;
    case GeometryType::eCONVEXMESH:
        return m_Convex;
    case GeometryType::eTRIANGLEMESH:
        return m_Triangles;
    // An empty holder ends up here too, so a caller who cares must look at the type first.
    default:
        return m_Box;
    }
}

bool Shape::getConvexMeshGeometry(ConvexMeshGeometry& out) const
{
    // The output is written only when the type matches. No reference is acquired here, so the
    // shape's own keeps the mesh alive.
    if (m_Geometry.getType() != GeometryType::eCONVEXMESH)
        return false;
    out = m_Geometry.convexMesh();
    return true;
}

bool Shape::getTriangleMeshGeometry(TriangleMeshGeometry& out) const
{
    if (m_Geometry.getType() != GeometryType::eTRIANGLEMESH)
        return false;
    out = m_Geometry.triangleMesh();
    return true;
}

// ---- meshes ----------------------------------------------------------------------------------
ConvexMesh* ConvexMesh::create(std::vector<Vec3>&& vertices)
{
    // Needs at least one vertex, as the hull call reads the first; the reader refuses a blob with
    // none. The planes are computed anew because a blob stores vertices only.
    ConvexMesh* mesh = new ConvexMesh();
    mesh->m_Vertices = std::move(vertices);
    mesh->m_Bounds = BoundsOf(mesh->m_Vertices.data(), mesh->m_Vertices.size());
    btConvexHullComputer hull;
    hull.compute(&mesh->m_Vertices[0].x, sizeof(Vec3), int(mesh->m_Vertices.size()), 0, 0);
    mesh->m_Planes = HullPlanes(hull);
    return mesh;
}

void ConvexMesh::release()
{
    // The holder of the last reference must not touch the mesh after this call.
    if (--m_RefCount == 0)
        delete this;
}

// The data behind a TriangleMesh, with a Bullet BVH built over it. Bullet keeps pointers into the
// vertex and index vectors and to the array object, so none of them may be resized or moved while
// the tree exists.
class TriangleMeshImpl
{
public:
    TriangleMeshImpl(CookedMesh&& cooked)
        : vertices(std::move(cooked.vertices)), indices(std::move(cooked.indices)),
          remap(std::move(cooked.remap)),
          flags((cooked.flags & kFlagFlipped) != 0 ? MeshFlag::eFLIPNORMALS : 0)
    {
        bounds = BoundsOf(vertices.data(), vertices.size());
        btIndexedMesh part;
        part.m_numTriangles = int(remap.size());
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        part.m_triangleIndexStride = 12;
        part.m_numVertices = int(vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
        part.m_vertexStride = sizeof(Vec3);
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        array.addIndexedMesh(part, PHY_INTEGER);
        // The first true asks for the quantized tree, the source of the triangle limit above; the
        // second builds it at once, so the vertices must already be in place.
        bvh = new btBvhTriangleMeshShape(&array, true, true);
    }
    // Runs before the members go, so the tree is deleted while the array and vectors it points to
    // still exist.
    ~TriangleMeshImpl() { delete bvh; }

    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> remap;
    uint16_t flags;
    Bounds3 bounds;
    btTriangleIndexVertexArray array;
    btBvhTriangleMeshShape* bvh = nullptr;
};

TriangleMesh::~TriangleMesh()
{
    delete m_Impl;
}
uint32_t TriangleMesh::getNbVertices() const
{
    return uint32_t(m_Impl->vertices.size());
}
const Vec3* TriangleMesh::getVertices() const
{
    return m_Impl->vertices.data();
}
uint32_t TriangleMesh::getNbTriangles() const
{
    return uint32_t(m_Impl->remap.size());
}
const uint32_t* TriangleMesh::getTriangles() const
{
    return m_Impl->indices.data();
}
const uint32_t* TriangleMesh::getTrianglesRemap() const
{
    return m_Impl->remap.data();
}
uint16_t TriangleMesh::getTriangleMeshFlags() const
{
    return m_Impl->flags;
}
Bounds3 TriangleMesh::getLocalBounds() const
{
    return m_Impl->bounds;
}

void TriangleMesh::release()
{
    if (--m_RefCount == 0)
        delete this;
}

ConvexMesh* Physics::createConvexMesh(InputStream& stream)
{
    CookedMesh cooked;
    if (!ReadCooked(stream, kKindConvex, cooked))
        return nullptr;
    return ConvexMesh::create(std::move(cooked.vertices));
}

TriangleMesh* Physics::createTriangleMesh(InputStream& stream)
{
    CookedMesh cooked;
    if (!ReadCooked(stream, kKindTriangles, cooked))
        return nullptr;
    // The mesh takes over the data and deletes it in its destructor.
    return new TriangleMesh(new TriangleMeshImpl(std::move(cooked)));
}

// ---- cooking ---------------------------------------------------------------------------------
bool Cooking::cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) const
{
    if (!CheckPoints(desc.points, "cookConvexMesh"))
        return false;
    std::vector<Vec3> points(desc.points.count);
    const char* p = static_cast<const char*>(desc.points.data);
    for (Vec3& point : points)
    {
        std::memcpy(&point, p, 12);
        p += desc.points.stride;
    }
    // Drops the points inside the hull, so the limit below is compared with true corners rather
    // than with the input count.
    btConvexHullComputer hull;
    hull.compute(&points[0].x, sizeof(Vec3), int(points.size()), 0, 0);
    std::vector<Vec3> vertices;
    vertices.reserve(hull.vertices.size());
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(FromBullet(hull.vertices[i]));
    // Keeps the blob readable when the hull comes out empty, as a convex mesh needs at least one
    // vertex.
    if (vertices.empty())
        vertices.push_back(points[0]);
    // A limit of 0 becomes 4, the fewest corners a solid can have, and one of 1000 becomes 256,
    // the most the reader accepts.
    const uint32_t limit = std::clamp<uint32_t>(desc.vertexLimit, 4, kMaxHullVertices);
    if (vertices.size() > limit)
        vertices = ReduceHull(vertices, limit);
    // A hull of 8 vertices makes 16 + 96 = 112 bytes.
    Writer w(kHeaderSize + vertices.size() * 12);
    w.header(kKindConvex, 0, uint32_t(vertices.size()), 0);
    w.vertices(vertices.data(), vertices.size());
    return w.flush(stream);
}

namespace
{
/// Whether every index of the description's triangles is below the point count.
template <typename Index>
bool IndicesInside(const BoundedData& triangles, uint32_t pointCount)
{
    // Index must be the width the description's flags state, and the stride must already be
    // checked to hold three of them.
    const char* t = static_cast<const char*>(triangles.data);
    for (uint32_t i = 0; i < triangles.count; ++i, t += triangles.stride)
    {
        Index v[3];
        std::memcpy(v, t, sizeof(v));
        if (v[0] >= pointCount || v[1] >= pointCount || v[2] >= pointCount)
            return false;
    }
    return true;
}

/// The description's triangles (their indices checked), wound as asked.
template <typename Index, bool Out16>
void WriteTriangles(Writer& w, const BoundedData& triangles, bool flip)
{
    const char* t = static_cast<const char*>(triangles.data);
    for (uint32_t i = 0; i < triangles.count; ++i, t += triangles.stride)
    {
        Index v[3];
        std::memcpy(v, t, sizeof(v));
        // Swapping two corners turns the winding round: (0, 1, 2) becomes (0, 2, 1), which faces
        // the other way.
        if (flip)
            std::swap(v[1], v[2]);
        for (const Index index : v)
            Out16 ? w.u16(uint16_t(index)) : w.u32(uint32_t(index));
    }
}
} // namespace

bool Cooking::cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const
{
    if (!CheckPoints(desc.points, "cookTriangleMesh"))
        return false;
    const bool in16 = (desc.flags & MeshFlag::e16_BIT_INDICES) != 0;
    const uint32_t count = desc.triangles.count, pointCount = desc.points.count;
    // The stride has to cover three indices: 6 bytes for 16-bit ones, 12 for 32-bit ones.
    if (count == 0 || count > kMaxTriangles || desc.triangles.data == nullptr ||
        desc.triangles.stride < (in16 ? 6u : 12u))
    {
        Report("%s: the description has no usable triangles.", "cookTriangleMesh");
        return false;
    }
    if (in16 ? !IndicesInside<uint16_t>(desc.triangles, pointCount)
             : !IndicesInside<uint32_t>(desc.triangles, pointCount))
    {
        Report("%s: an index is outside the points.", "cookTriangleMesh");
        return false;
    }
    const bool flip = (desc.flags & MeshFlag::eFLIPNORMALS) != 0;
    // Chosen by the point count, not by the width of the input. With 65536 points the largest
    // index is 65535 and still fits 16 bits; one point more needs 32. Narrowing loses nothing, as
    // the indices were checked against this count.
    const bool out16 = pointCount <= 0x10000;
    // The 10 or 16 bytes include the triangle's remap entry. A cube of 8 points and 12 triangles
    // takes 16 + 96 + 120 = 232 bytes.
    Writer w(kHeaderSize + size_t(pointCount) * 12 + size_t(count) * (out16 ? 10 : 16));
    w.header(kKindTriangles, uint8_t((out16 ? kFlag16Bit : 0) | (flip ? kFlagFlipped : 0)), pointCount, count);
    w.vertices(desc.points);
    if (in16)
        out16 ? WriteTriangles<uint16_t, true>(w, desc.triangles, flip)
              : WriteTriangles<uint16_t, false>(w, desc.triangles, flip);
    else
        out16 ? WriteTriangles<uint32_t, true>(w, desc.triangles, flip)
              : WriteTriangles<uint32_t, false>(w, desc.triangles, flip);
    // Triangles keep their order: the remap is the identity.
    for (uint32_t i = 0; i < count; ++i)
        w.u32(i);
    return w.flush(stream);
}

// ---- Bullet shapes and exact tests --------------------------------------------------------
btCollisionShape* CreateMeshBulletShape(const GeometryHolder& geometry)
{
    // The caller owns the new shape. Any geometry that is not a triangle mesh is read as a convex
    // one, so other types must not be passed.
    if (geometry.getType() == GeometryType::eTRIANGLEMESH)
    {
        const TriangleMeshGeometry& t = geometry.triangleMesh();
        // Only a thin wrapper is made per scale. It refers to the mesh's tree without owning it,
        // so the mesh must outlive the shape.
        return new btScaledBvhTriangleMeshShape(t.triangleMesh->impl().bvh, ToBullet(t.scale.scale));
    }
    const ConvexMeshGeometry& c = geometry.convexMesh();
    const btVector3 s = ToBullet(c.scale.scale);
    std::vector<btVector3> points;
    for (uint32_t i = 0; i < c.convexMesh->getNbVertices(); ++i)
        points.push_back(ToBullet(c.convexMesh->getVertices()[i]) * s);
    // Bullet rounds a hull by its margin outside the points: the hull shrinks by as much, so
    // that the shape keeps the mesh's size.
    btConvexHullComputer shrunk;
    // Asks for a shrink of 0.02 but at most a quarter of the hull's inner radius. A cube with half
    // extent 1 shrinks by 0.02, one with half extent 0.04 by only 0.01. The result is the amount
    // really used.
    const btScalar margin =
        shrunk.compute(&points[0].x(), sizeof(btVector3), int(points.size()), btScalar(0.02), btScalar(0.25));
    btConvexHullShape* hull = new btConvexHullShape();
    // Flat or very thin hulls cannot be shrunk into a solid. They keep their full points and get
    // no margin, which would otherwise make them grow.
    if (margin > 0 && shrunk.vertices.size() >= 4)
    {
        for (int i = 0; i < shrunk.vertices.size(); ++i)
            hull->addPoint(shrunk.vertices[i], false);
        hull->setMargin(margin);
    }
    else
    {
        for (const btVector3& p : points)
            hull->addPoint(p, false);
        hull->setMargin(0);
    }
    // Adding points with false skips the box update each time. It is done once here, after the
    // margin is set, because the cached box includes the margin.
    hull->recalcLocalAabb();
    return hull;
}

bool ScaledMeshBounds(const Geometry& geometry, Vec3& minimum, Vec3& maximum)
{
    Bounds3 b;
    Vec3 s;
    if (geometry.getType() == GeometryType::eCONVEXMESH)
    {
        const ConvexMeshGeometry& c = static_cast<const ConvexMeshGeometry&>(geometry);
        b = c.convexMesh->getLocalBounds();
        s = c.scale.scale;
    }
    else if (geometry.getType() == GeometryType::eTRIANGLEMESH)
    {
        const TriangleMeshGeometry& t = static_cast<const TriangleMeshGeometry&>(geometry);
        b = t.triangleMesh->getLocalBounds();
        s = t.scale.scale;
    }
    else
        return false;
    // A negative scale swaps the two corners on its axis: 1 to 3 scaled by -2 gives -2 and -6.
    // That is why the smaller and larger values are picked again below.
    const btVector3 a = ToBullet(b.minimum) * ToBullet(s), c = ToBullet(b.maximum) * ToBullet(s);
    minimum = FromBullet(a);
    minimum.x = std::min(float(a.x()), float(c.x()));
    minimum.y = std::min(float(a.y()), float(c.y()));
    minimum.z = std::min(float(a.z()), float(c.z()));
    maximum = Vec3(std::max(float(a.x()), float(c.x())), std::max(float(a.y()), float(c.y())),
                   std::max(float(a.z()), float(c.z())));
    return true;
}

namespace
{
/// The front-facing triangle nearest along a ray in the mesh's unscaled space, by
/// Möller–Trumbore; t is shared with world space since only the direction is scaled.
struct TriangleRay : btNodeOverlapCallback
{
    const TriangleMeshImpl* mesh;
    btVector3 origin, dir;
    // Whether the scale has an odd number of negative axes, which turns every triangle's winding
    // round.
    bool mirrored;
    // Starts as the longest distance allowed and falls with each hit, so that farther triangles
    // drop out.
    float best;
    int hitTriangle = -1;
    // Barycentric weights of the triangle's second and third corners at the hit.
    float u = 0, v = 0;

    // The tree reports candidates in its own order, not by distance, so each is tested and
    // compared with the best so far. The part number is ignored since the mesh was added as a
    // single part.
    void processNode(int, int triangle) override
    {
        const uint32_t* idx = &mesh->indices[size_t(triangle) * 3];
        const btVector3 p0 = ToBullet(mesh->vertices[idx[0]]);
        const btVector3 e1 = ToBullet(mesh->vertices[idx[1]]) - p0;
        const btVector3 e2 = ToBullet(mesh->vertices[idx[2]]) - p0;
        const btVector3 pv = dir.cross(e2);
        // For corners (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25, 0.25, 2) along -z, pv is
        // (1,0,0) and det is 1: a front hit. The lines below then give bu = 0.25, bv = 0.25 and t
        // = 2. A ray parallel to the triangle gives 0 and is rejected.
        const btScalar det = e1.dot(pv);
        // Front faces only: det > 0 means the ray meets the counter-clockwise side.
        if (!(mirrored ? det < 0 : det > 0))
            return;
        const btScalar inv = btScalar(1) / det;
        const btVector3 tv = origin - p0;
        const btScalar bu = tv.dot(pv) * inv;
        if (bu < 0 || bu > 1)
            return;
        const btVector3 qv = tv.cross(e1);
        const btScalar bv = dir.dot(qv) * inv;
        if (bv < 0 || bu + bv > 1)
            return;
        const btScalar t = e2.dot(qv) * inv;
        // A hit exactly at the limit counts, and of two triangles at the same distance the later
        // one reported wins.
        if (t < 0 || t > best)
            return;
        best = float(t);
        hitTriangle = triangle;
        u = float(bu);
        v = float(bv);
    }
};

/// The part [t0, t1] of the ray inside a box; false when it misses.
bool ClipToBox(const btVector3& o, const btVector3& d, const btVector3& lo, const btVector3& hi, float& t0,
               float& t1)
{
    // Narrows the range passed in, axis by axis, so the caller must set t0 and t1 to the ray's
    // limits first.
    for (int i = 0; i < 3; ++i)
    {
        // The ray runs along this pair of sides, so dividing would give huge or undefined values.
        // It is either between them all the way or misses the box.
        if (std::fabs(d[i]) < 1e-20f)
        {
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        float a = float((lo[i] - o[i]) / d[i]), b = float((hi[i] - o[i]) / d[i]);
        // A ray running towards the lower side meets the upper one first. From 5 with direction
        // -2, the sides 1 and 3 give 2 and 1, swapped to 1 and 2.
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1)
            return false;
    }
    return true;
}
} // namespace

bool RaycastMesh(const Geometry& geometry, const Transform& pose, const Vec3& origin, const Vec3& unitDir,
                 float maxDist, RaycastHit& hit)
{
    // The geometry must be a convex or a triangle mesh: whatever is not convex is cast to a
    // triangle mesh below.
    const btTransform t(btQuaternion(pose.q.x, pose.q.y, pose.q.z, pose.q.w), ToBullet(pose.p));
    const btMatrix3x3& basis = t.getBasis();
    const btVector3 localO = t.invXform(ToBullet(origin));
    // The transpose of a rotation is its inverse. The direction takes no translation.
    const btVector3 localD = basis.transpose() * ToBullet(unitDir);
    const bool convex = geometry.getType() == GeometryType::eCONVEXMESH;
    const btVector3 s = ToBullet(convex ? static_cast<const ConvexMeshGeometry&>(geometry).scale.scale
                                        : static_cast<const TriangleMeshGeometry&>(geometry).scale.scale);
    // A mesh flattened on an axis has no unscaled space to go back to, so it counts as a miss.
    if (s.x() == 0 || s.y() == 0 || s.z() == 0)
        return false;
    // Unscaled mesh space: o / s + t · d / s.
    const btVector3 o = localO / s, d = localD / s;
    btVector3 normal;
    if (convex)
    {
        const ConvexMesh& mesh = *static_cast<const ConvexMeshGeometry&>(geometry).convexMesh;
        // The hull is the space behind all its planes: the ray is inside from the last plane it
        // enters through to the first it leaves through, within 0 and the longest distance.
        float enter = 0, leave = maxDist;
        int enterPlane = -1;
        for (size_t i = 0; i < mesh.planes().size(); ++i)
        {
            const ConvexMesh::Plane& p = mesh.planes()[i];
            const btVector3 n = ToBullet(p.n);
            const float dist = float(n.dot(o)) - p.d, rate = float(n.dot(d));
            // Parallel to this plane: outside it the ray cannot hit, and behind it the plane sets
            // no limit.
            if (rate == 0)
            {
                if (dist > 0)
                    return false;
                continue;
            }
            const float at = -dist / rate;
            if (rate < 0)
            {
                if (at > enter)
                {
                    enter = at;
                    enterPlane = int(i);
                }
            }
            else
                leave = std::min(leave, at);
            // The ray has left through one plane before entering through another, so it passes by
            // the hull.
            if (enter > leave)
                return false;
        }
        // With no planes nothing would have limited the ray, and it would wrongly count as
        // starting inside.
        if (mesh.planes().empty())
            return false;
        // The result is written once a hit is certain, so a miss leaves the caller's value alone.
        hit = RaycastHit();
        hit.distance = enter;
        // Normals follow the inverse transpose of the scale.
        normal = enterPlane < 0 ? -localD : ToBullet(mesh.planes()[size_t(enterPlane)].n) / s;
    }
    else
    {
        const TriangleMeshImpl& mesh =
            static_cast<const TriangleMeshGeometry&>(geometry).triangleMesh->impl();
        float t0 = 0, t1 = maxDist;
        // Cuts the ray to the mesh's box, so the tree is asked about a short segment even when the
        // longest distance is huge.
        if (!ClipToBox(o, d, ToBullet(mesh.bounds.minimum), ToBullet(mesh.bounds.maximum), t0, t1))
            return false;
        TriangleRay ray;
        ray.mesh = &mesh;
        ray.origin = o;
        ray.dir = d;
        ray.mirrored = s.x() * s.y() * s.z() < 0;
        // The limit is the full distance rather than t1: the clipped range merely selects
        // candidates, so rounding in it cannot turn down a hit.
        ray.best = maxDist;
        // A little past both ends: the tree's boxes are quantized outward anyway.
        const float pad = 1e-3f * (t1 - t0) + 1e-4f;
        // The query runs in unscaled space, where the tree was built. A clipped length of 10 is
        // padded by 0.0101 at each end, though the start is not moved behind the origin.
        mesh.bvh->getOptimizedBvh()->reportRayOverlappingNodex(&ray, o + d * std::max(0.0f, t0 - pad),
                                                               o + d * (t1 + pad));
        if (ray.hitTriangle < 0)
            return false;
        const uint32_t* idx = &mesh.indices[size_t(ray.hitTriangle) * 3];
        const btVector3 e1 = ToBullet(mesh.vertices[idx[1]]) - ToBullet(mesh.vertices[idx[0]]);
        const btVector3 e2 = ToBullet(mesh.vertices[idx[2]]) - ToBullet(mesh.vertices[idx[0]]);
        hit = RaycastHit();
        hit.distance = ray.best;
        // The number in the mesh's own triangle order, matching getTriangles; the remap is not
        // applied.
        hit.faceIndex = uint32_t(ray.hitTriangle);
        hit.u = ray.u;
        hit.v = ray.v;
        normal = e1.cross(e2) / s;
        // The cross product of the scaled edges is this vector times the product of the scale's
        // axes. Its length does not matter, but a negative product turns it round, so the sign is
        // put back to face the ray.
        if (ray.mirrored)
            normal = -normal;
    }
    // Worked out from the world ray itself, as t means the same in both spaces.
    hit.position = FromBullet(ToBullet(origin) + ToBullet(unitDir) * hit.distance);
    // Dividing by the scale changed the length, so the normal is made unit again after being
    // turned into world space.
    hit.normal = FromBullet((basis * normal).normalized());
    return true;
}
} // namespace pkit
