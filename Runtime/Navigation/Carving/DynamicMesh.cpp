/*
 * Cuts obstacle hulls out of a mesh of small convex polygons and leaves a clean, connected mesh
 * behind. Each hull is a set of planes with its inside on the negative side; a polygon is clipped
 * to find the part inside, and the ring around that part is split into triangles, which are merged
 * back into polygons of up to 6 corners. New corners go through a hash grid, so that pieces cut
 * from neighbouring polygons share vertex indices. Polygons and their sources are parallel arrays
 * and must change together. Finalizing comes after the last carve, because it renumbers the
 * vertices without updating the grid.
 */
#include "Runtime/Navigation/Carving/DynamicMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nav
{
namespace
{
/// Fixed storage for the common case; moves onto TempAlloc when a caller needs more, so a
/// hull with many planes cannot write past it.
template <class T, int N>
struct HullClipScratch
{
    T fixed[N];
    dynamic_array<T> heap{kMemTempAlloc};
    // Points into this same object until the storage moves to the heap, so a copied scratch would
    // still refer to the original's array.
    T* data = fixed;
    int capacity = N;

    /// Room for n entries, keeping the first keep.
    void Ensure(int n, int keep)
    {
        if (n <= capacity)
            return;
        // The fixed entries need copying just once, on the first move; later growth is left to the
        // heap array's own resize.
        const bool onHeap = data != fixed;
        heap.resize_uninitialized(size_t(n));
        if (!onHeap)
            std::memcpy(static_cast<void*>(heap.data()), fixed, sizeof(T) * size_t(keep));
        data = heap.data();
        capacity = n;
    }
};

// Bitwise equality is enough for finding shared edges, since pieces of one polygon copy their
// corners from the same sources. Points that are merely close do not match.
bool SamePositionBits(const Vector3f& a, const Vector3f& b)
{
    return std::memcmp(&a, &b, sizeof(Vector3f)) == 0;
}

// The test is for exactly zero, which catches repeated corners and exactly collinear ones. Thin
// slivers pass and are dealt with in RemoveDegeneratePolygons.
bool ZeroAreaTriangle3D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return SqrMagnitude(Cross(b - a, c - a)) == 0.0f;
}
} // namespace

// The unsigned casts let negative cells wrap instead of overflowing, and the mask needs
// kBucketCount to be a power of two. Different cells may land in one bucket, so a caller still has
// to compare positions.
int VertexWeldGrid::Bucket(int ix, int iy, int iz)
{
    const uint32_t h = uint32_t(ix) * 835u + uint32_t(iy) * 65u + uint32_t(iz) * 799u;
    return int(h & uint32_t(kBucketCount - 1));
}

int VertexWeldGrid::Cell(float v) const
{
    // Cells are ten tolerances wide, so a search box of two tolerances touches at most two cells
    // per axis. A tolerance of zero puts everything into cell 0.
    const float cell = 10.0f * tolerance;
    if (!(cell > 0.0f))
        return 0;
    const float q = v / cell;
    // Positions come from tiles; a damaged one must not overflow the conversion.
    if (!(q > -1e9f && q < 1e9f))
        return 0;
    return int(q);
}

// Returns the first vertex found closer than the tolerance, not the nearest one, and adds p when
// there is none. With tolerance 0.01 the cells are 0.1 wide, so x = 0.305 searches 0.295 to 0.315,
// which is cells 2 and 3. The comparison is strict, so a zero tolerance never welds.
int VertexWeldGrid::FindOrAdd(const Vector3f& p)
{
    const float t = tolerance;
    const float tSqr = t * t;
    const int x0 = Cell(p.x - t), x1 = Cell(p.x + t);
    const int y0 = Cell(p.y - t), y1 = Cell(p.y + t);
    const int z0 = Cell(p.z - t), z1 = Cell(p.z + t);
    for (int iz = z0; iz <= z1; iz++)
        for (int iy = y0; iy <= y1; iy++)
            for (int ix = x0; ix <= x1; ix++)
                for (int v = buckets[Bucket(ix, iy, iz)]; v != -1; v = next[size_t(v)])
                    if (SqrMagnitude((*vertices)[size_t(v)] - p) < tSqr)
                        return v;
    return Add(p);
}

// Adds without looking for a match. The next list runs parallel to the vertex list, and the new
// index becomes the head of its bucket's chain, so vertices must not be appended by any other
// route.
int VertexWeldGrid::Add(const Vector3f& p)
{
    const int index = int(vertices->size());
    vertices->push_back(p);
    const int bucket = Bucket(Cell(p.x), Cell(p.y), Cell(p.z));
    next.push_back(buckets[bucket]);
    buckets[bucket] = index;
    return index;
}

DynamicMesh::DynamicMesh(float tolerance) : m_Tolerance(tolerance)
{
    m_Weld.tolerance = tolerance;
    // The grid appends straight into this object's vertex list, which ties it to this object's
    // address.
    m_Weld.vertices = &m_Vertices;
    std::fill(m_Weld.buckets, m_Weld.buckets + VertexWeldGrid::kBucketCount, -1);
}

void DynamicMesh::Reserve(int vertexCount, int polygonCount)
{
    m_Vertices.reserve(size_t(vertexCount));
    m_Weld.next.reserve(size_t(vertexCount));
    m_Polygons.reserve(size_t(polygonCount));
    m_Sources.reserve(size_t(polygonCount));
}

// Skips welding on purpose of index order: vertices added first get the indices 0, 1, 2 and so on,
// so polygons given to AddPolygon can use the caller's numbering.
int DynamicMesh::AddVertex(const Vector3f& position)
{
    return m_Weld.Add(position);
}

void DynamicMesh::AddPolygon(const uint16_t* vertexIndices, int count, int32_t source)
{
    Polygon poly = {};
    // A polygon holds at most 6 corners; further ones are dropped.
    count = std::min(count, 6);
    std::copy(vertexIndices, vertexIndices + count, poly.verts);
    poly.vertCount = uint8_t(count);
    m_Polygons.push_back(poly);
    m_Sources.push_back(source);
}

// Welding can give two corners of a small piece the same index. Such repeats stay in the polygon
// until RemoveRepeatedVertices.
DynamicMesh::Polygon DynamicMesh::MakePolygon(const Piece& piece)
{
    Polygon poly = {};
    const int count = std::min(int(piece.size()), 6);
    for (int i = 0; i < count; i++)
        poly.verts[i] = uint16_t(m_Weld.FindOrAdd(piece[size_t(i)]));
    poly.vertCount = uint8_t(count);
    poly.carved = 1;
    return poly;
}

void DynamicMesh::AddCarvedPolygon(const Piece& piece, int32_t source)
{
    m_Polygons.push_back(MakePolygon(piece));
    m_Sources.push_back(source);
}

DynamicMesh::Piece DynamicMesh::GetPolygonPositions(int polygon) const
{
    Piece piece(kMemTempAlloc);
    const Polygon& poly = m_Polygons[size_t(polygon)];
    for (int i = 0; i < poly.vertCount; i++)
        piece.push_back(m_Vertices[poly.verts[i]]);
    return piece;
}

// Clips the corners plane by plane and returns false, with both lists empty, when nothing is left.
// Each code describes the edge that ends at its corner: below 0x80 it is the uncut polygon's edge
// ending at that corner index, otherwise 0x80 plus the plane that made the edge. BuildRemainder
// depends on this. A polygon that only touches the hull can survive as one or two points.
bool DynamicMesh::ClipPolygonToHull(Piece& corners, const dynamic_array<Plane>& planes,
                                    dynamic_array<uint8_t>& codes) const
{
    HullClipScratch<Vector3f, 32> verts[2];
    HullClipScratch<uint8_t, 32> code[2];
    HullClipScratch<float, 32> dist;
    int n = int(corners.size());
    int cur = 0;
    verts[0].Ensure(n, 0);
    code[0].Ensure(n, 0);
    for (int k = 0; k < n; k++)
    {
        verts[0].data[k] = corners[size_t(k)];
        code[0].data[k] = uint8_t(k);
    }
    for (size_t p = 0; p < planes.size() && n > 0; p++)
    {
        const Plane& plane = planes[p];
        // Planes from index 127 on share the code 0xFF, which keeps the code within a byte.
        const uint8_t planeCode = uint8_t(0x80 + std::min<size_t>(p, 0x7F));
        dist.Ensure(n, 0);
        float dmin = INFINITY, dmax = -INFINITY;
        for (int k = 0; k < n; k++)
        {
            float d = plane.GetDistanceToPoint(verts[cur].data[k]);
            // Corners within the tolerance count as lying on the plane, so they are kept as they
            // are instead of producing a second point right beside them.
            if (std::fabs(d) < m_Tolerance)
                d = 0.0f;
            dist.data[k] = d;
            dmin = std::min(dmin, d);
            dmax = std::max(dmax, d);
        }
        if (dmax < 0.0f)
            continue;
        if (dmin > 0.0f)
        {
            n = 0;
            break;
        }
        if (n == 1)
            continue;
        // A convex polygon gains at most one corner per plane; room for two per corner also
        // holds what rounding may make of a nearly flat one.
        const int out = 1 - cur;
        verts[out].Ensure(2 * n, 0);
        code[out].Ensure(2 * n, 0);
        int m = 0;
        for (int k = 0, prev = n - 1; k < n; prev = k, k++)
        {
            const float dp = dist.data[prev], dc = dist.data[k];
            const Vector3f& vp = verts[cur].data[prev];
            const Vector3f& vc = verts[cur].data[k];
            if (dp > 0.0f && dc < 0.0f)
            {
                // The outside corner gets the weight s. For distances 3 and -1, s is 1/4, and 3 *
                // 1/4 - 1 * 3/4 = 0 puts the point on the plane. The leaving case below weights
                // the outside corner the same way, so an edge walked from either side is cut at
                // the same place.
                const float s = -dc / (dp - dc);
                verts[out].data[m] = vp * s + vc * (1.0f - s);
                code[out].data[m++] = planeCode;
            }
            else if (dp < 0.0f && dc > 0.0f)
            {
                const float s = -dp / (dc - dp);
                verts[out].data[m] = vp * (1.0f - s) + vc * s;
                // The point where the outline leaves the hull still ends a stretch of the original
                // edge, so it takes that edge's code and not the plane's.
                code[out].data[m++] = code[cur].data[k];
            }
            if (dc <= 0.0f)
            {
                verts[out].data[m] = vc;
                // A corner on the plane reached from outside closes the cut along the plane, hence
                // the plane's code.
                code[out].data[m++] = dp > 0.0f && dc == 0.0f ? planeCode : code[cur].data[k];
            }
        }
        n = m;
        cur = out;
    }
    corners.assign(verts[cur].data, verts[cur].data + n);
    codes.assign(code[cur].data, code[cur].data + n);
    return n > 0;
}

// Covers p minus q with triangles, keeping p's winding. Take the square (0,0), (0,4), (4,4), (4,0)
// cut by x <= 1: q is (1,0), (0,0), (0,4), (1,4) with codes 0x80, 0, 1, 2. The plane's edge is
// joined to corner 2, giving (1,0), (1,4), (4,4); the fan at (1,0) then adds (1,0), (4,4), (4,0).
// Their area is 12, which is 16 minus 4.
void DynamicMesh::BuildRemainder(PieceList& out, const Piece& p, const Piece& q, const dynamic_array<uint8_t>& codes,
                                 const dynamic_array<Plane>& planes) const
{
    out.clear();
    const int m = int(p.size()), nq = int(q.size());
    if (m < 3 || nq == 0)
        return;
    // touched[j] means that p's edge ending at corner j needs no further triangle, either because
    // q's outline runs along it or because a fan has used it.
    dynamic_array<uint8_t> touched(size_t(m), 0, kMemTempAlloc);
    for (int i = 0; i < nq; i++)
        if (codes[size_t(i)] < 0x80 && codes[size_t(i)] < m)
            touched[codes[size_t(i)]] = 1;
    auto emit = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c) {
        if (ZeroAreaTriangle3D(a, b, c))
            return false;
        Piece tri(kMemTempAlloc);
        tri.push_back(a);
        tri.push_back(b);
        tri.push_back(c);
        out.push_back(std::move(tri));
        return true;
    };
    // When q is a single point, the remainder is a fan from it over p's edges. If the point is a
    // corner of p, the two edges meeting there give zero area and are skipped.
    if (nq == 1)
    {
        for (int i = 0; i < m; i++)
            if (!touched[size_t((i + 1) % m)])
                emit(q[0], p[size_t(i)], p[size_t((i + 1) % m)]);
        return;
    }
    dynamic_array<int> start(size_t(nq), -1, kMemTempAlloc), end(size_t(nq), -1, kMemTempAlloc);
    for (int i = 0; i < nq; i++)
    {
        if (codes[size_t(i)] < 0x80)
            continue;
        const size_t planeIndex = size_t(codes[size_t(i)] - 0x80);
        if (planeIndex >= planes.size())
            continue;
        int best = -1;
        // A corner has to lie beyond the plane by more than the tolerance. If none does, the plane
        // cuts nothing off and its edge needs no triangle.
        float bestDistance = m_Tolerance;
        for (int j = 0; j < m; j++)
        {
            const float d = planes[planeIndex].GetDistanceToPoint(p[size_t(j)]);
            if (d > bestDistance)
            {
                bestDistance = d;
                best = j;
            }
        }
        if (best < 0)
            continue;
        // Edge i runs from q[i - 1] to q[i]. Its corner of p is where the fan at q[i] starts and
        // where the fan at q[i - 1] ends.
        start[size_t(i)] = best;
        end[size_t((i + nq - 1) % nq)] = best;
        // Taking q's edge backwards gives the triangle on its outer side the same winding as p.
        emit(q[size_t(i)], q[size_t((i + nq - 1) % nq)], p[size_t(best)]);
    }
    // Fills the gaps between the plane triangles with fans around each corner of q. Equal start
    // and end mean the two triangles already share an edge. With one of them missing, q's outline
    // continues along p there, and the walk runs until a touched edge or a zero-area triangle
    // stops it.
    for (int i = 0; i < nq; i++)
    {
        const Vector3f& qi = q[size_t(i)];
        const int s = start[size_t(i)], e = end[size_t(i)];
        if (s >= 0 && s != e)
        {
            for (int a = s;;)
            {
                const int b = (a + 1) % m;
                if (touched[size_t(b)] || !emit(qi, p[size_t(a)], p[size_t(b)]))
                    break;
                touched[size_t(b)] = 1;
                if (b == e)
                    break;
                a = b;
            }
        }
        if (e >= 0 && e != s)
        {
            // Walks backwards from the end corner. When the forward walk has already arrived
            // there, the first touched test stops this one at once.
            for (int b = e;;)
            {
                if (touched[size_t(b)])
                    break;
                const int a = (b + m - 1) % m;
                if (!emit(qi, p[size_t(a)], p[size_t(b)]))
                    break;
                touched[size_t(b)] = 1;
                if (a == s)
                    break;
                b = a;
            }
        }
    }
}

// Joins two pieces across an edge that they run through in opposite directions. The result has na
// + nb - 2 corners, so two triangles give a quad, and it is refused above 6 corners or when it
// would not be convex. On failure out is left unchanged.
bool DynamicMesh::TryMergePieces(Piece& out, const Piece& a, const Piece& b)
{
    const int na = int(a.size()), nb = int(b.size());
    if (na <= 2 || nb <= 2 || na + nb - 2 > 6)
        return false;
    int ia = -1, jb = -1;
    for (int i = 0; i < na && ia < 0; i++)
        for (int j = 0; j < nb; j++)
            if (SamePositionBits(a[size_t(i)], b[size_t((j + 1) % nb)]) && SamePositionBits(a[size_t((i + 1) % na)], b[size_t(j)]))
            {
                ia = i;
                jb = j;
                break;
            }
    if (ia < 0)
        return false;
    // Both are numbered from the shared edge: A(0) equals B(1) and A(1) equals B(0). The double
    // modulo makes negative k wrap around.
    auto A = [&](int k) -> const Vector3f& { return a[size_t(((ia + k) % na + na) % na)]; };
    auto B = [&](int k) -> const Vector3f& { return b[size_t(((jb + k) % nb + nb) % nb)]; };
    // Just the two corners at the ends of the shared edge change their angle, so they are tested
    // before the merged piece is built.
    if (!(DynamicMeshCross(A(-1), A(0), B(2)) > 0.0f) || !(DynamicMeshCross(A(1), A(2), B(-1)) > 0.0f))
        return false;
    Piece merged(kMemTempAlloc);
    // A(0) and B(0) are left out because B(1) and A(1) already supply those positions.
    for (int k = 1; k < na; k++)
        merged.push_back(A(k));
    for (int k = 1; k < nb; k++)
        merged.push_back(B(k));
    const int n = int(merged.size());
    // The margin above zero also refuses corners that are almost straight.
    for (int k = 0; k < n; k++)
        if (!(DynamicMeshCross(merged[size_t((k + n - 1) % n)], merged[size_t(k)], merged[size_t((k + 1) % n)]) > 0.01f))
            return false;
    out = std::move(merged);
    return true;
}

void DynamicMesh::MergePieces(PieceList& pieces)
{
    Piece merged(kMemTempAlloc);
    for (size_t i = 0; i < pieces.size(); i++)
    {
        Piece current = pieces[i];
        // Going from the back lets a merged piece be erased without shifting the ones still to be
        // tried.
        for (size_t j = pieces.size() - 1; j > i; j--)
            if (TryMergePieces(merged, current, pieces[j]))
            {
                current = merged;
                pieces.erase(pieces.begin() + std::ptrdiff_t(j));
            }
        pieces[i] = std::move(current);
    }
}

// Replaces each listed source's polygons by what remains outside the hull and returns whether any
// polygon was hit. Pieces keep their source, so later hulls carve them again.
bool DynamicMesh::CarveByHulls(const DetailHullList& hulls)
{
    bool changed = false;
    PieceList pieces;
    dynamic_array<uint8_t> codes(kMemTempAlloc);
    for (const DetailHull& hull : hulls)
    {
        // Without planes the clip would keep the whole polygon as inside, and it would be removed
        // entirely.
        if (hull.polygons.empty() || hull.planes.empty())
            continue;
        // Pieces are appended behind the first n entries, so this hull does not visit its own
        // results.
        const size_t n = m_Polygons.size();
        size_t removed = 0;
        for (size_t k = 0; k < n; k++)
        {
            const int32_t source = m_Sources[k];
            if (std::find(hull.polygons.begin(), hull.polygons.end(), source) == hull.polygons.end())
                continue;
            const Piece uncut = GetPolygonPositions(int(k));
            Piece inside = uncut;
            if (!ClipPolygonToHull(inside, hull.planes, codes))
                continue;
            BuildRemainder(pieces, uncut, inside, codes, hull.planes);
            MergePieces(pieces);
            // Fills the hole with the first kept polygon, so that the dead entries gather at the
            // front for one erase. With A B C D and B and D carved, the array becomes A A C A, and
            // erasing two leaves C A.
            m_Polygons[k] = m_Polygons[removed];
            m_Sources[k] = m_Sources[removed];
            removed++;
            for (const Piece& piece : pieces)
                AddCarvedPolygon(piece, source);
            changed = true;
        }
        m_Polygons.erase(m_Polygons.begin(), m_Polygons.begin() + removed);
        m_Sources.erase(m_Sources.begin(), m_Sources.begin() + removed);
    }
    return changed;
}

// Changes the order: the former last polygon takes this index, so a loop must look at the same
// index again.
void DynamicMesh::RemovePolygonSwapLast(int polygon)
{
    m_Polygons[size_t(polygon)] = m_Polygons.back();
    m_Sources[size_t(polygon)] = m_Sources.back();
    m_Polygons.pop_back();
    m_Sources.pop_back();
}

void DynamicMesh::RemoveDegeneratePolygons()
{
    const float limit = 0.01f * m_Tolerance;
    for (size_t i = 0; i < m_Polygons.size();)
    {
        const Polygon& poly = m_Polygons[i];
        if (poly.vertCount > 2)
        {
            const Vector3f& first = m_Vertices[poly.verts[0]];
            float s = 0.0f, longest = 0.0f;
            for (int k = 1; k < poly.vertCount; k++)
            {
                const Vector3f& v = m_Vertices[poly.verts[k]];
                longest = std::max(longest, SqrMagnitude(v - first));
                if (k >= 2)
                    s += DynamicMeshCross(first, m_Vertices[poly.verts[k - 1]], v);
            }
            // s is a cross product sum, compared in squared form with the longest reach from the
            // first corner to avoid a root. With tolerance 0.1 and a reach of 10, s must exceed
            // 0.001 * 10 = 0.01. Polygons with reversed winding fail as well.
            if (s > 0.0f && s * s > limit * limit * longest)
            {
                i++;
                continue;
            }
        }
        CollapsePolygon(int(i));
    }
}

// Removes a sliver and welds its short edges throughout the mesh, so that the polygons on both
// sides can meet. For sides 5, 5 and 0.02 with tolerance 0.05, the short edge becomes one vertex
// and both long edges get the same end points.
void DynamicMesh::CollapsePolygon(int polygon)
{
    // Must be a copy, since ReplaceVertex rewrites the stored polygon during the loop.
    const Polygon poly = m_Polygons[size_t(polygon)];
    uint16_t corners[6];
    float lengths[6];
    int n = poly.vertCount;
    for (int k = 0; k < n; k++)
    {
        corners[k] = poly.verts[k];
        lengths[k] = SqrMagnitude(m_Vertices[poly.verts[(k + 1) % n]] - m_Vertices[poly.verts[k]]);
    }
    const float tSqr = m_Tolerance * m_Tolerance;
    while (n > 2)
    {
        const int k = int(std::min_element(lengths, lengths + n) - lengths);
        if (lengths[k] > tSqr)
            break;
        const uint16_t e = corners[k], f = corners[(k + 1) % n];
        if (e != f)
            ReplaceVertex(e, f);
        std::copy(corners + k + 1, corners + n, corners + k);
        std::copy(lengths + k + 1, lengths + n, lengths + k);
        n--;
    }
    RemovePolygonSwapLast(polygon);
}

void DynamicMesh::ReplaceVertex(uint16_t from, uint16_t to)
{
    for (Polygon& poly : m_Polygons)
        for (int k = 0; k < poly.vertCount; k++)
            if (poly.verts[k] == from)
                poly.verts[k] = to;
}

// Drops corners equal to their successor, which welding and collapsing leave behind, and then
// polygons with fewer than 3 corners. {4, 9, 9, 2} becomes {4, 9, 2}.
void DynamicMesh::RemoveRepeatedVertices()
{
    for (size_t i = 0; i < m_Polygons.size();)
    {
        Polygon& poly = m_Polygons[i];
        for (int k = 0; k < poly.vertCount && poly.vertCount > 1;)
        {
            const int next = (k + 1) % poly.vertCount;
            if (poly.verts[k] != poly.verts[next])
            {
                k++;
                continue;
            }
            std::copy(poly.verts + next + 1, poly.verts + poly.vertCount, poly.verts + next);
            poly.vertCount--;
            // When the last corner equals the first, the first is removed and all others move
            // down, so k follows its corner.
            if (next < k)
                k--;
        }
        if (poly.vertCount < 3)
            RemovePolygonSwapLast(int(i));
        else
            i++;
    }
}

// Renumbers vertices in order of first use and drops the unused ones. The weld grid keeps the old
// numbers, so no vertex may be looked up or added afterwards.
void DynamicMesh::CompactVertices()
{
    dynamic_array<int32_t> remap(m_Vertices.size(), -1, kMemTempAlloc);
    dynamic_array<Vector3f> used(kMemTempAlloc);
    for (Polygon& poly : m_Polygons)
        for (int k = 0; k < poly.vertCount; k++)
        {
            int32_t& index = remap[poly.verts[k]];
            if (index < 0)
            {
                index = int32_t(used.size());
                used.push_back(m_Vertices[poly.verts[k]]);
            }
            poly.verts[k] = uint16_t(index);
        }
    m_Vertices = std::move(used);
}

void DynamicMesh::BuildEdges(dynamic_array<Edge>& edges) const
{
    // One record per edge running from a lower to a higher index, found again from its other side.
    edges.clear();
    edges.reserve(m_Polygons.size() * 6);
    dynamic_array<int32_t> head(m_Vertices.size(), -1, kMemTempAlloc);
    dynamic_array<int32_t> next(kMemTempAlloc);
    next.reserve(m_Polygons.size() * 6);
    for (size_t i = 0; i < m_Polygons.size(); i++)
    {
        const Polygon& poly = m_Polygons[i];
        for (int e = 0; e < poly.vertCount; e++)
        {
            const uint16_t a = poly.verts[e], b = poly.verts[(e + 1) % poly.vertCount];
            if (a < b)
            {
                edges.push_back(Edge{{a, b}, {uint16_t(i), kUnsetEdge}, {uint16_t(e), kUnsetEdge}});
                next.push_back(head[a]);
                head[a] = int32_t(edges.size() - 1);
            }
        }
    }
    // The opposite side is searched under its lower index. An edge that occurs solely from higher
    // to lower index gets no record, and a record without a match keeps kUnsetEdge.
    for (size_t i = 0; i < m_Polygons.size(); i++)
    {
        const Polygon& poly = m_Polygons[i];
        for (int e = 0; e < poly.vertCount; e++)
        {
            const uint16_t a = poly.verts[e], b = poly.verts[(e + 1) % poly.vertCount];
            if (a <= b)
                continue;
            for (int32_t r = head[b]; r != -1; r = next[size_t(r)])
            {
                Edge& edge = edges[size_t(r)];
                if (edge.vert[1] == a)
                {
                    edge.poly[1] = uint16_t(i);
                    edge.slot[1] = uint16_t(e);
                    break;
                }
            }
        }
    }
}

void DynamicMesh::ConnectPolygons()
{
    dynamic_array<Edge> edges(kMemTempAlloc);
    BuildEdges(edges);
    for (Polygon& poly : m_Polygons)
        std::fill(poly.neis, poly.neis + 6, uint16_t(0));
    for (const Edge& edge : edges)
        if (edge.poly[1] != kUnsetEdge)
        {
            // Neighbours are stored as index plus one, leaving 0 for an edge without a neighbour.
            m_Polygons[edge.poly[0]].neis[edge.slot[0]] = uint16_t(edge.poly[1] + 1);
            m_Polygons[edge.poly[1]].neis[edge.slot[1]] = uint16_t(edge.poly[0] + 1);
        }
}

// The order matters: collapsing creates repeated corners, removing those can drop more polygons,
// compaction then sees the vertices still in use, and neighbour links need the final polygon
// indices.
void DynamicMesh::FinalizePolygons()
{
    RemoveDegeneratePolygons();
    RemoveRepeatedVertices();
    CompactVertices();
    ConnectPolygons();
}
} // namespace nav
