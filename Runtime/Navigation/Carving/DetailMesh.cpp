/*
 * Keeps a baked tile's detail surface in a searchable form and clips it against shapes and
 * polygons. BuildDetailMesh makes one record per polygon, with a bounding volume tree for the
 * larger ones, and QueryDetailBVTree hands a record's triangles in batches to callbacks.
 * BuildDetailHulls uses this to find what a shape cuts, PickDetailPolyHeight to find heights, and
 * ClipDetailMeshes to give cut polygons new detail triangles. Positions are relative to the tile
 * centre until ClipDetailMeshes moves its results to world space. A point is inside a plane at
 * distance zero or less.
 */
#include "Runtime/Navigation/Carving/DetailMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Navigation/Carving/CarveHull.h"
#include "Runtime/Navigation/NavMeshGeometry.h"

namespace nav
{
namespace
{
void GrowDetailBox(Vector3f& bmin, Vector3f& bmax, const Vector3f& v)
{
    for (int k = 0; k < 3; k++)
    {
        bmin[k] = std::min(bmin[k], v[k]);
        bmax[k] = std::max(bmax[k], v[k]);
    }
}

// The triangle number is tile-wide, while the three corner indices stored for it count from the
// polygon's first vertex. Triangles are four numbers apart; the fourth is not a corner.
const Vector3f& DetailTriangleCorner(const DetailMesh& mesh, const DetailPolyRecord& poly, int triangle, int k)
{
    return mesh.vertices[poly.firstVertex + mesh.triangles[size_t(triangle) * 4 + size_t(k)]];
}

void DetailTrianglePolygon(dynamic_array<Vector3f>& out, const DetailMesh& mesh, const DetailPolyRecord& poly, int triangle)
{
    out.clear();
    for (int k = 0; k < 3; k++)
        out.push_back(DetailTriangleCorner(mesh, poly, triangle, k));
}
} // namespace

// Vertices are laid out per polygon, corners first and then its detail vertices, which is the
// numbering the baked triangles use. A corner shared by several polygons is therefore stored once
// for each of them.
void BuildDetailMesh(DetailMesh& mesh, const NavMeshTileHeader& header, const NavMeshTileSections& tile,
                     const Vector3f& c)
{
    mesh.vertices.clear();
    mesh.polygons.clear();
    mesh.nodes.clear();
    mesh.triangles.assign(tile.detailTris, tile.detailTris + size_t(header.detailTriCount) * 4);
    dynamic_array<DetailBVItem> items(kMemTempAlloc);
    for (int32_t i = 0; i < header.polyCount; i++)
    {
        const NavMeshPoly& poly = tile.polys[i];
        const NavMeshPolyDetail& detail = tile.detailMeshes[i];
        DetailPolyRecord record = {};
        record.firstVertex = uint32_t(mesh.vertices.size());
        for (int k = 0; k < poly.vertCount; k++)
        {
            const float* v = tile.verts + size_t(poly.verts[k]) * 3;
            mesh.vertices.push_back(Vector3f(v[0], v[1], v[2]) - c);
        }
        for (int k = 0; k < detail.vertCount; k++)
        {
            const float* v = tile.detailVerts + (size_t(detail.vertBase) + size_t(k)) * 3;
            mesh.vertices.push_back(Vector3f(v[0], v[1], v[2]) - c);
        }
        record.vertexCount = uint32_t(poly.vertCount) + detail.vertCount;
        record.firstTriangle = detail.triBase;
        record.triangleCount = detail.triCount;
        // With up to 6 triangles the record keeps nodeCount 0, and queries go through its
        // triangles one by one.
        if (detail.triCount > 6)
        {
            items.resize_uninitialized(detail.triCount);
            for (int t = 0; t < detail.triCount; t++)
            {
                DetailBVItem& item = items[size_t(t)];
                item.min = item.max = DetailTriangleCorner(mesh, record, int(detail.triBase) + t, 0);
                for (int k = 1; k < 3; k++)
                    GrowDetailBox(item.min, item.max, DetailTriangleCorner(mesh, record, int(detail.triBase) + t, k));
                item.triangle = t;
            }
            record.firstNode = uint32_t(mesh.nodes.size());
            BuildDetailBVTree(mesh.nodes, items.data(), 0, int(items.size()));
            record.nodeCount = uint32_t(mesh.nodes.size()) - record.firstNode;
        }
        mesh.polygons.push_back(record);
    }
}

// Writes the nodes in preorder, so n triangles give 2n - 1 nodes: 7 triangles split into 3 and 4
// and make 13 nodes. Needs at least one item and reorders the items in place.
void BuildDetailBVTree(dynamic_array<DetailBVNode>& nodes, DetailBVItem* items, int first, int end)
{
    // Kept as an index because the recursive calls append to nodes and can move the array.
    const size_t self = nodes.size();
    DetailBVNode node;
    node.min = items[first].min;
    node.max = items[first].max;
    for (int i = first + 1; i < end; i++)
    {
        GrowDetailBox(node.min, node.max, items[i].min);
        GrowDetailBox(node.min, node.max, items[i].max);
    }
    node.index = items[first].triangle;
    nodes.push_back(node);
    if (end - first == 1)
        return;
    const Vector3f size = node.max - node.min;
    int axis = size.y > size.x ? 1 : 0;
    if (size.z > size[axis])
        axis = 2;
    std::sort(items + first, items + end, [axis](const DetailBVItem& a, const DetailBVItem& b) {
        return (a.min[axis] + a.max[axis]) * 0.5f < (b.min[axis] + b.max[axis]) * 0.5f;
    });
    // Splitting by count and not by position ends the recursion even when the centres coincide.
    const int split = first + (end - first) / 2;
    BuildDetailBVTree(nodes, items, first, split);
    BuildDetailBVTree(nodes, items, split, end);
    // An inner node stores minus the number of nodes below it, a leaf a triangle number of 0 or
    // more, so the sign tells them apart. The root of 13 nodes gets -12.
    nodes[self].index = -int32_t(nodes.size() - self - 1);
}

// Tests x and z alone and ignores the box's heights. A record without a tree passes on its
// triangles untested, so a callback has to cope with triangles outside the box.
void QueryDetailBVTree(const DetailMesh& mesh, const DetailPolyRecord& poly, const Vector3f& boxMin,
                       const Vector3f& boxMax, QueryDetailBVTreeCallback& callback)
{
    int batch[QueryDetailBVTreeCallback::kBatchSize];
    int count = 0;
    auto add = [&](int triangle) {
        if (count == QueryDetailBVTreeCallback::kBatchSize)
        {
            callback.Process(mesh, poly, batch, count);
            count = 0;
        }
        batch[count++] = triangle;
    };
    if (poly.nodeCount == 0)
    {
        for (uint32_t i = 0; i < poly.triangleCount; i++)
            add(int(poly.firstTriangle + i));
    }
    else
    {
        const uint32_t end = poly.firstNode + poly.nodeCount;
        for (uint32_t i = poly.firstNode; i < end;)
        {
            const DetailBVNode& node = mesh.nodes[i];
            const bool overlap = node.min.x <= boxMax.x && node.max.x >= boxMin.x && node.min.z <= boxMax.z &&
                                 node.max.z >= boxMin.z;
            const bool leaf = node.index >= 0;
            if (leaf && overlap)
                add(int(poly.firstTriangle) + node.index);
            // An inner node that misses the box is skipped with its subtree: index -12 moves the
            // walk on by 13. In the other cases the next node follows, which for an overlapping
            // inner node is its first child.
            i += overlap || leaf ? 1u : 1u + uint32_t(-node.index);
        }
    }
    if (count > 0)
        callback.Process(mesh, poly, batch, count);
}

// Looks for a triangle over or under p; failing that, takes the height at the nearest edge point
// among the triangles offered. An unknown polygon, or one that offers no triangle, answers p.y.
float PickDetailPolyHeight(const DetailMesh& mesh, int polygon, const Vector3f& p)
{
    class PickHeightCallback : public QueryDetailBVTreeCallback
    {
    public:
        Vector3f position;
        float bestHeight = 0;
        float bestDistance = FLT_MAX;

        void Process(const DetailMesh& m, const DetailPolyRecord& poly, const int* triangles, int count) override
        {
            for (int i = 0; i < count; i++)
            {
                const Vector3f* corner[3];
                for (int k = 0; k < 3; k++)
                    corner[k] = &DetailTriangleCorner(m, poly, triangles[i], k);
                float h;
                if (HeightOnTriangle(position.GetPtr(), corner[0]->GetPtr(), corner[1]->GetPtr(), corner[2]->GetPtr(), h))
                {
                    bestHeight = h;
                    bestDistance = 0;
                    continue;
                }
                // A containing triangle has set the distance to 0, so edges no longer matter.
                if (!(bestDistance > 0))
                    continue;
                float candidateDistance = FLT_MAX, candidateHeight = bestHeight;
                for (int k = 0; k < 3; k++)
                {
                    const Vector3f& a = *corner[k];
                    const Vector3f& b = *corner[(k + 1) % 3];
                    float t;
                    const float d = DistancePointSegmentSqr2D(position.GetPtr(), a.GetPtr(), b.GetPtr(), t);
                    if (d < candidateDistance)
                    {
                        candidateDistance = d;
                        candidateHeight = a.y + (b.y - a.y) * t;
                    }
                }
                if (candidateDistance < bestDistance)
                {
                    bestDistance = candidateDistance;
                    bestHeight = candidateHeight;
                }
            }
        }
    };
    PickHeightCallback callback;
    callback.position = p;
    callback.bestHeight = p.y;
    if (polygon < 0 || size_t(polygon) >= mesh.polygons.size())
        return p.y;
    // The margin of 0.1 lets a point slightly outside the polygon still find the triangles near
    // it.
    QueryDetailBVTree(mesh, mesh.polygons[size_t(polygon)], Vector3f(p.x - 0.1f, p.y, p.z - 0.1f),
                      Vector3f(p.x + 0.1f, p.y, p.z + 0.1f), callback);
    return callback.bestHeight;
}

// Binds the weld to the list it fills and empties that list. While the weld is in use the list may
// grow through FindOrAdd alone, because next runs parallel to it.
void DetailVertexWeld::Reset(float t, dynamic_array<Vector3f>& list)
{
    tolerance = t;
    vertices = &list;
    vertices->clear();
    next.clear();
    std::fill(buckets, buckets + 64, -1);
}

// Answers the index of a stored point nearer than the tolerance, else appends p. Cells are ten
// tolerances wide, and the cells reached by p plus or minus t are searched, so a match across a
// cell border is found: with t 0.01, x 0.095 looks in cells 0 and 1.
int DetailVertexWeld::FindOrAdd(const Vector3f& p)
{
    const float t = tolerance, cell = 10.0f * t;
    auto cellOf = [cell](float v) {
        // Quotients of 1e9 or more either way, and NaN, go to cell 0, which keeps the conversion
        // within the range of int.
        const float q = cell > 0.0f ? v / cell : 0.0f;
        return q > -1e9f && q < 1e9f ? int(q) : 0;
    };
    // Different cells can share one of the 64 buckets, which is why the search still compares
    // distances. Unsigned arithmetic wraps where signed cell numbers could overflow.
    auto bucket = [](int ix, int iy, int iz) {
        return int((uint32_t(ix) * 3u + uint32_t(iy) + uint32_t(iz) * 31u) & 63u);
    };
    for (int iz = cellOf(p.z - t); iz <= cellOf(p.z + t); iz++)
        for (int iy = cellOf(p.y - t); iy <= cellOf(p.y + t); iy++)
            for (int ix = cellOf(p.x - t); ix <= cellOf(p.x + t); ix++)
                for (int v = buckets[bucket(ix, iy, iz)]; v != -1; v = next[size_t(v)])
                    if (SqrMagnitude((*vertices)[size_t(v)] - p) < t * t)
                        return v;
    const int index = int(vertices->size());
    vertices->push_back(p);
    const int b = bucket(cellOf(p.x), cellOf(p.y), cellOf(p.z));
    // The new point becomes the head of its bucket's chain, so the old head has to go into next
    // first.
    next.push_back(buckets[b]);
    buckets[b] = index;
    return index;
}

// Answers -1 when the polygon lies wholly inside or on the plane and 1 when it lies wholly
// outside, leaving out untouched in both cases; 0 means out holds the clipped part. A polygon that
// touches the plane from outside can leave a single point.
int detailclip::ClipPolygonByPlane(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& polygon,
                                   const Plane& plane)
{
    const size_t n = polygon.size();
    float dmin = FLT_MAX, dmax = -FLT_MAX;
    dynamic_array<float> dist(n, 0.0f, kMemTempAlloc);
    for (size_t k = 0; k < n; k++)
    {
        dist[k] = plane.GetDistanceToPoint(polygon[k]);
        dmin = std::min(dmin, dist[k]);
        dmax = std::max(dmax, dist[k]);
    }
    if (dmax <= 0.0f)
        return -1;
    if (dmin > 0.0f)
        return 1;
    out.clear();
    for (size_t k = 0, prev = n - 1; k < n; prev = k, k++)
    {
        const float dp = dist[prev], dc = dist[k];
        if (dp > 0.0f && dc < 0.0f)
        {
            // The outside end is weighted by the inside distance over the total: distances 3 and
            // -1 give 0.25. Both branches weight the ends alike, so two triangles that share an
            // edge in opposite directions get the same cut point.
            const float s = -dc / (dp - dc);
            out.push_back(polygon[prev] * s + polygon[k] * (1.0f - s));
        }
        else if (dp < 0.0f && dc > 0.0f)
        {
            const float s = -dp / (dc - dp);
            out.push_back(polygon[prev] * (1.0f - s) + polygon[k] * s);
        }
        // Points on the plane are kept here and make no crossing above, so they are not added
        // twice.
        if (dc <= 0.0f)
            out.push_back(polygon[k]);
    }
    return 0;
}

void detailclip::ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const dynamic_array<Plane>& planes,
                                     dynamic_array<Vector3f>& scratch)
{
    for (const Plane& plane : planes)
    {
        if (polygon.empty())
            return;
        const int result = ClipPolygonByPlane(scratch, polygon, plane);
        if (result == 1)
        {
            polygon.clear();
            return;
        }
        if (result == 0)
            polygon.assign(scratch.begin(), scratch.end());
    }
}

// For edges that run clockwise with x right and z up the normal points outward: from (0, 0) to (0,
// 1) it is (-1, 0, 0), and points with x >= 0 are inside. An edge of length 1e-5 or less gives an
// all-zero plane, which cuts nothing.
Plane detailclip::VerticalEdgePlane(float ax, float az, float bx, float bz)
{
    const float dx = bx - ax, dz = bz - az;
    const float l = std::sqrt(dx * dx + dz * dz);
    if (l <= 1e-5f)
        return Plane(Vector3f(0, 0, 0), 0.0f);
    const Vector3f normal(-dz / l, 0.0f, dx / l);
    return Plane(normal, -(normal.x * ax + normal.z * az));
}

// Marks the polygons whose boxes meet the search box, joins marked neighbours into groups, and
// keeps in each group the polygons that the planes really hit. The outline of the clipped pieces
// in x and z becomes the group's upright planes, so the shape's bottom and top planes decide what
// is hit but are not passed on. New hulls are appended; those with nothing left stay in the list
// without polygons.
void BuildDetailHulls(DetailHullList& hulls, const dynamic_array<Plane>& planes, const MinMaxAABB& searchBox,
                      const DetailMesh& mesh, const NavMeshTileHeader& header, const NavMeshTileSections& tile)
{
    class ClipCallback : public QueryDetailBVTreeCallback
    {
    public:
        const dynamic_array<Plane>* planes = nullptr;
        DetailVertexWeld* points = nullptr;
        dynamic_array<Vector3f> polygon{kMemTempAlloc}, scratch{kMemTempAlloc};
        bool hit = false;

        void Process(const DetailMesh& m, const DetailPolyRecord& poly, const int* triangles, int count) override
        {
            for (int i = 0; i < count; i++)
            {
                DetailTrianglePolygon(polygon, m, poly, triangles[i]);
                detailclip::ClipPolygonByPlanes(polygon, *planes, scratch);
                for (const Vector3f& v : polygon)
                    points->FindOrAdd(v);
                hit = hit || !polygon.empty();
            }
        }
    };

    const int polyCount = std::min<int>(header.polyCount, int(mesh.polygons.size()));
    const Vector3f& boxMin = searchBox.m_Min;
    const Vector3f& boxMax = searchBox.m_Max;
    dynamic_array<uint8_t> marked(size_t(polyCount), 0, kMemTempAlloc);
    for (int i = 0; i < polyCount; i++)
    {
        const DetailPolyRecord& record = mesh.polygons[size_t(i)];
        if (record.vertexCount == 0)
            continue;
        Vector3f bmin = mesh.vertices[record.firstVertex], bmax = bmin;
        for (uint32_t k = 1; k < record.vertexCount; k++)
            GrowDetailBox(bmin, bmax, mesh.vertices[record.firstVertex + k]);
        marked[size_t(i)] = bmin.x <= boxMax.x && bmax.x >= boxMin.x && bmin.y <= boxMax.y && bmax.y >= boxMin.y &&
                            bmin.z <= boxMax.z && bmax.z >= boxMin.z;
    }

    const size_t firstGroup = hulls.size();
    dynamic_array<uint8_t> grouped(size_t(polyCount), 0, kMemTempAlloc);
    dynamic_array<int32_t> stack(kMemTempAlloc);
    for (int i = 0; i < polyCount; i++)
    {
        if (!marked[size_t(i)] || grouped[size_t(i)])
            continue;
        DynamicMesh::DetailHull& hull = hulls.emplace_back();
        // Marked when pushed and not when popped, so no polygon enters the stack twice.
        grouped[size_t(i)] = 1;
        stack.push_back(i);
        while (!stack.empty())
        {
            const int32_t p = stack.back();
            stack.pop_back();
            hull.polygons.push_back(p);
            const NavMeshPoly& poly = tile.polys[p];
            for (int e = 0; e < poly.vertCount; e++)
            {
                // Values 1 to 0x7FFF are a neighbour's index plus one. Walls and border codes fall
                // outside that range, so a group stays within the tile.
                const uint16_t nei = poly.neis[e];
                if (nei < 1 || nei > 0x7FFF)
                    continue;
                const int q = nei - 1;
                if (q < polyCount && marked[size_t(q)] && !grouped[size_t(q)])
                {
                    grouped[size_t(q)] = 1;
                    stack.push_back(q);
                }
            }
        }
    }

    ClipCallback callback;
    callback.planes = &planes;
    DetailVertexWeld weld;
    dynamic_array<Vector3f> points(kMemTempAlloc);
    callback.points = &weld;
    dynamic_array<Vector2f> flat(kMemTempAlloc), hullPoints(kMemTempAlloc);
    for (size_t g = firstGroup; g < hulls.size(); g++)
    {
        DynamicMesh::DetailHull& hull = hulls[g];
        weld.Reset(0.01f, points);
        for (size_t j = 0; j < hull.polygons.size();)
        {
            callback.hit = false;
            QueryDetailBVTree(mesh, mesh.polygons[size_t(hull.polygons[j])], boxMin, boxMax, callback);
            if (callback.hit)
            {
                j++;
                continue;
            }
            // The last polygon takes the freed slot and j stays, so it is tested next. The order
            // within a group is not kept.
            hull.polygons[j] = hull.polygons.back();
            hull.polygons.pop_back();
        }
        if (points.empty())
        {
            hull.polygons.clear();
            continue;
        }
        flat.clear();
        for (const Vector3f& v : points)
            flat.push_back(Vector2f(v.x, v.z));
        ConvexHull2D(hullPoints, flat);
        SimplifyPolygon2D(hullPoints, 0.01f);
        const size_t n = hullPoints.size();
        if (n <= 2)
        {
            hull.polygons.clear();
            continue;
        }
        for (size_t k = 0; k < n; k++)
        {
            const Vector2f& a = hullPoints[k];
            const Vector2f& b = hullPoints[(k + 1) % n];
            hull.planes.push_back(detailclip::VerticalEdgePlane(a.x, a.y, b.x, b.y));
        }
    }
}

// Gives a carved polygon the part of its source's detail surface that lies within its edges. The
// out list runs parallel to the polygons, and a null entry means that no clipped mesh was made. A
// failed allocation answers false with the earlier meshes still in out, for the caller to free.
bool ClipDetailMeshes(dynamic_array<ClippedDetailMesh*>& out, const DynamicMesh& dynamicMesh, const DetailMesh& mesh,
                      const Vector3f& c, float t)
{
    class ClipCallback : public QueryDetailBVTreeCallback
    {
    public:
        ClippedDetailMesh* target = nullptr;
        const dynamic_array<Plane>* planes = nullptr;
        DetailVertexWeld weld;
        dynamic_array<Vector3f> polygon{kMemTempAlloc}, scratch{kMemTempAlloc};

        void Process(const DetailMesh& m, const DetailPolyRecord& poly, const int* triangles, int count) override
        {
            for (int i = 0; i < count; i++)
            {
                DetailTrianglePolygon(polygon, m, poly, triangles[i]);
                detailclip::ClipPolygonByPlanes(polygon, *planes, scratch);
                // The fan below reads a first and a second point; a triangle that merely touches
                // the polygon can leave just one.
                if (polygon.size() < 2)
                    continue;
                const int first = weld.FindOrAdd(polygon[0]);
                int prev = weld.FindOrAdd(polygon[1]);
                for (size_t k = 2; k < polygon.size(); k++)
                {
                    const int cur = weld.FindOrAdd(polygon[k]);
                    // Welding can give two corners the same index, and such a triangle has no
                    // area. prev still moves on, so the rest of the fan holds.
                    if (first != prev && prev != cur && cur != first)
                        {
                        // The casts rely on CarveNavMeshTile, which turns down a mesh with more
                        // vertices than 16 bits can index before it reads the triangles.
                        target->triangles.push_back(uint16_t(first));
                        target->triangles.push_back(uint16_t(prev));
                        target->triangles.push_back(uint16_t(cur));
                    }
                    prev = cur;
                }
            }
        }
    };

    const dynamic_array<DynamicMesh::Polygon>& polygons = dynamicMesh.GetPolygons();
    out.resize_initialized(polygons.size(), nullptr);
    ClipCallback callback;
    dynamic_array<Plane> planes(kMemTempAlloc);
    callback.planes = &planes;
    for (size_t i = 0; i < polygons.size(); i++)
    {
        const DynamicMesh::Polygon& poly = polygons[i];
        const int32_t source = dynamicMesh.GetSources()[i];
        if (!poly.carved || source < 0 || size_t(source) >= mesh.polygons.size())
            continue;
        const DetailPolyRecord& record = mesh.polygons[size_t(source)];
        if (record.vertexCount == poly.vertCount)
            continue;
        const DynamicMesh::Piece corners = dynamicMesh.GetPolygonPositions(int(i));
        planes.clear();
        Vector3f bmin = corners[0], bmax = corners[0];
        for (size_t k = 0; k < corners.size(); k++)
        {
            const Vector3f& a = corners[k];
            const Vector3f& b = corners[(k + 1) % corners.size()];
            planes.push_back(detailclip::VerticalEdgePlane(a.x, a.z, b.x, b.z));
            GrowDetailBox(bmin, bmax, a);
        }
        bmin.x -= 2 * t;
        bmin.z -= 2 * t;
        bmax.x += 2 * t;
        bmax.z += 2 * t;
        void* memory = MallocWithLabel(sizeof(ClippedDetailMesh), 16, kMemTempAlloc,
                                       kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (!memory)
            return false;
        ClippedDetailMesh* clipped = new (memory) ClippedDetailMesh();
        out[i] = clipped;
        clipped->polygon = int32_t(i);
        callback.target = clipped;
        callback.weld.Reset(t, clipped->vertices);
        QueryDetailBVTree(mesh, record, bmin, bmax, callback);
        // Moved to world space after the query, since welding compares positions relative to the
        // centre.
        for (Vector3f& v : clipped->vertices)
            v += c;
    }
    return true;
}

void FreeClippedDetailMeshes(dynamic_array<ClippedDetailMesh*>& meshes)
{
    for (ClippedDetailMesh*& mesh : meshes)
        if (mesh)
        {
            // The object was built with placement new, so its destructor is called by hand and the
            // memory goes back under the label it came from.
            mesh->~ClippedDetailMesh();
            FreeWithLabel(mesh, kMemTempAlloc);
            mesh = nullptr;
        }
    meshes.clear();
}
} // namespace nav
