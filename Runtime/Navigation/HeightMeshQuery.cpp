/*
 * Finds the ground below a point by clipping height mesh triangles to a thin square column and
 * keeping the highest clipped top under a raised probe. GetGroundHeight raises the probe,
 * SampleHeightMeshes rejects meshes by their bounds, and SampleMesh walks one mesh's tree down to
 * its triangles. The best height so far is handed along this path, so a hit in one mesh narrows
 * the search in the next. AddSurface checks indices and tree once, and sampling then reads the
 * arrays unchecked, so registered meshes must stay unchanged.
 */
#include "Runtime/Navigation/HeightMeshQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// With no width, the two opposite planes would cut a triangle crossing the column down to a
// two-point segment, which counts as a miss.
constexpr float kMinimumColumnHalfWidth = 0.001f;
// Lies below any finite height, so the first hit beats it.
constexpr float kNothing = -std::numeric_limits<float>::infinity();

// In height the box must meet the span from best up to the probe. With the probe at 10 and best at
// 4, a box over 1..3 is rejected and one over 3..6 passes.
bool ColumnOverlaps(const Vector3f& mn, const Vector3f& mx, const Vector3f& q, float r, float best)
{
    return mn.x <= q.x + r && mx.x >= q.x - r && mn.z <= q.z + r && mx.z >= q.z - r && mn.y <= q.y &&
           mx.y >= best;
}
} // namespace

// Goes round the edges starting with the one from the last point to the first, and writes a
// crossing before the current point, so the winding is kept. out must not be the input array,
// which is still being read.
int heightmesh::ClipPolygonByPlane(const Vector3f* polygon, int count, Vector3f* out, const Vector3f& normal,
                                   float offset)
{
    if (count <= 0)
        return 0;
    auto distance = [&](const Vector3f& p) { return normal.x * p.x + normal.y * p.y + normal.z * p.z + offset; };
    int written = 0;
    Vector3f prev = polygon[count - 1];
    float dPrev = distance(prev);
    for (int k = 0; k < count; k++)
    {
        const Vector3f& cur = polygon[k];
        const float dCur = distance(cur);
        // A point on the plane is its own intersection: emitting it again would let a triangle
        // that only touches the column keep three points.
        if ((dPrev > 0 && dCur < 0) || (dPrev < 0 && dCur > 0))
        {
            // The signs differ strictly here, so the divisor is not zero. Distances 3 and -1 give
            // t = 3 / 4, three quarters of the way from prev to cur.
            const float t = dPrev / (dPrev - dCur);
            out[written++] = Vector3f(prev.x + t * (cur.x - prev.x), prev.y + t * (cur.y - prev.y),
                                      prev.z + t * (cur.z - prev.z));
        }
        if (dCur >= 0)
            out[written++] = cur;
        prev = cur;
        dPrev = dCur;
    }
    return written;
}

// Clips by the four sides in turn. The result is the top over the whole column, not the height at
// q: on a slope of 1 that fills a column with r = 0.1, it is 0.1 higher. height is written only on
// success.
bool heightmesh::TriangleTopInColumn(const Vector3f& q, const Vector3f* triangle, float r, float* height)
{
    // Each plane adds at most one point: 3 + 4 is the most a clipped triangle holds.
    Vector3f a[8], b[8];
    a[0] = triangle[0];
    a[1] = triangle[1];
    a[2] = triangle[2];
    int count = 3;
    const Vector3f normals[4] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    // For q.x = 5 and r = 0.5 the first two planes read x - 4.5 >= 0 and 5.5 - x >= 0.
    const float offsets[4] = {-(q.x - r), q.x + r, -(q.z - r), q.z + r};
    Vector3f* from = a;
    Vector3f* to = b;
    for (int plane = 0; plane < 4; plane++)
    {
        count = ClipPolygonByPlane(from, count, to, normals[plane], offsets[plane]);
        if (count < 3)
            return false;
        // The output becomes the next input, so after the loop the final polygon is in from.
        std::swap(from, to);
    }
    // The clipped part is flat, so its highest point is one of its corners.
    float top = from[0].y;
    for (int k = 1; k < count; k++)
        top = std::max(top, from[k].y);
    *height = top;
    return true;
}

bool heightmesh::HeightMeshIsSound(const HeightMeshData& mesh)
{
    const size_t vertexCount = mesh.m_Vertices.size();
    const size_t indexCount = mesh.m_Indices.size();
    if (indexCount % 3 != 0)
        return false;
    for (int32_t index : mesh.m_Indices)
        if (index < 0 || size_t(index) >= vertexCount)
            return false;
    const int64_t triangleCount = int64_t(indexCount / 3);
    const int64_t nodeCount = int64_t(mesh.m_Nodes.size());
    for (int64_t at = 0; at < nodeCount; at++)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[size_t(at)];
        // A node with i >= 0 is a leaf over n triangles from i on. A negative i is a jump: node 4
        // with i = -3 leads to 7, and landing exactly on nodeCount ends the walk.
        if (node.i >= 0)
        {
            // Summed in 64 bits, so a large i and n cannot wrap round to a small total.
            if (node.n < 0 || int64_t(node.i) + node.n > triangleCount)
                return false;
        }
        else if (at - int64_t(node.i) > nodeCount)
            return false;
    }
    return true;
}

void HeightMeshQuery::Init(float verticalRange, float columnHalfWidth)
{
    m_VerticalRange = verticalRange;
    // The comparison is also false for a NaN width, which therefore takes the minimum.
    m_ColumnHalfWidth = columnHalfWidth > kMinimumColumnHalfWidth ? columnHalfWidth : kMinimumColumnHalfWidth;
}

void HeightMeshQuery::AddSurface(int surfaceID, const NavMeshData::HeightmapList* heightmaps,
                                 const NavMeshData::HeightMeshList* heightMeshes)
{
    const bool anyHeightmap = heightmaps && !heightmaps->empty();
    const bool anyMesh = heightMeshes && !heightMeshes->empty();
    // With nothing to register the map is left alone, so an earlier entry under this ID stays.
    if (!anyHeightmap && !anyMesh)
        return;
    Surface surface;
    surface.heightmaps = heightmaps;
    if (anyMesh)
        for (const HeightMeshData& mesh : *heightMeshes)
            if (heightmesh::HeightMeshIsSound(mesh))
                surface.heightMeshes.push_back(&mesh);
    m_Surfaces[surfaceID] = std::move(surface);
}

void HeightMeshQuery::RemoveSurface(int surfaceID)
{
    m_Surfaces.erase(surfaceID);
}

// Ground somewhat above the point is found too: at y = 2 with a range of 1, heights below 3 count.
// Downwards there is no limit.
bool HeightMeshQuery::GetGroundHeight(Vector3f& position) const
{
    if (m_Surfaces.empty())
        return false;
    const Vector3f probe(position.x, position.y + m_VerticalRange, position.z);
    float meshHeight = probe.y, mapHeight = probe.y;
    const bool meshFound = SampleHeightMeshes(probe, &meshHeight);
    const bool mapFound = SampleHeightmaps(probe, &mapHeight);
    if (!meshFound && !mapFound)
        return false;
    // The height nearer the probe wins, and a tie goes to the heightmap.
    if (meshFound && mapFound)
        position.y = std::fabs(probe.y - meshHeight) < std::fabs(probe.y - mapHeight) ? meshHeight : mapHeight;
    else
        position.y = meshFound ? meshHeight : mapHeight;
    return true;
}

// Returns the best height after this mesh, which is the value passed in when no triangle beats it.
float HeightMeshQuery::SampleMesh(const HeightMeshData& mesh, const Vector3f& q, float best) const
{
    const float r = m_ColumnHalfWidth;
    const Vector3f* vertices = mesh.m_Vertices.data();
    const int32_t* indices = mesh.m_Indices.data();
    auto testTriangles = [&](size_t first, size_t count) {
        for (size_t t = first; t < first + count; t++)
        {
            const Vector3f triangle[3] = {vertices[indices[3 * t]], vertices[indices[3 * t + 1]],
                                          vertices[indices[3 * t + 2]]};
            // Triangles clear of the column, or wholly outside the height range, cannot give
            // a better height: skip their clipping.
            const float minX = std::min(triangle[0].x, std::min(triangle[1].x, triangle[2].x));
            const float maxX = std::max(triangle[0].x, std::max(triangle[1].x, triangle[2].x));
            const float minZ = std::min(triangle[0].z, std::min(triangle[1].z, triangle[2].z));
            const float maxZ = std::max(triangle[0].z, std::max(triangle[1].z, triangle[2].z));
            const float minY = std::min(triangle[0].y, std::min(triangle[1].y, triangle[2].y));
            const float maxY = std::max(triangle[0].y, std::max(triangle[1].y, triangle[2].y));
            if (maxX < q.x - r || minX > q.x + r || maxZ < q.z - r || minZ > q.z + r || minY >= q.y || maxY <= best)
                continue;
            float h;
            // The top must lie strictly below the probe: a triangle that reaches probe height
            // inside the column is passed over, not cut off there.
            if (heightmesh::TriangleTopInColumn(q, triangle, r, &h) && h < q.y && h > best)
                best = h;
        }
    };
    const size_t nodeCount = mesh.m_Nodes.size();
    // A mesh without a tree has each of its triangles tested.
    if (nodeCount == 0)
    {
        testTriangles(0, mesh.m_Indices.size() / 3);
        return best;
    }
    size_t at = 0;
    while (at < nodeCount)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[at];
        const bool overlaps = ColumnOverlaps(node.min, node.max, q, r, best);
        const bool leaf = node.i >= 0;
        if (leaf && overlaps)
            testTriangles(size_t(node.i), size_t(node.n));
        // A missed inner node skips its whole subtree: node 2 with i = -5 continues at 7.
        // Otherwise the next node in the array follows.
        if (leaf || overlaps)
            at++;
        else
            at += size_t(-int64_t(node.i));
    }
    return best;
}

bool HeightMeshQuery::SampleHeightMeshes(const Vector3f& probe, float* height) const
{
    const float r = m_ColumnHalfWidth;
    float best = kNothing;
    for (const auto& entry : m_Surfaces)
        for (const HeightMeshData* mesh : entry.second.heightMeshes)
        {
            // The bounds are a centre and half sizes. A mesh whose top is below best is skipped
            // here without touching its tree.
            const Vector3f& c = mesh->m_Bounds.m_Center;
            const Vector3f& e = mesh->m_Bounds.m_Extent;
            const Vector3f mn(c.x - e.x, c.y - e.y, c.z - e.z), mx(c.x + e.x, c.y + e.y, c.z + e.z);
            if (!ColumnOverlaps(mn, mx, probe, r, best))
                continue;
            best = SampleMesh(*mesh, probe, best);
        }
    if (best == kNothing)
    {
        *height = probe.y;
        return false;
    }
    *height = best;
    return true;
}

bool HeightMeshQuery::SampleHeightmaps(const Vector3f& probe, float* height) const
{
    // This build has no terrain module, so heightmaps are registered but never sampled.
    *height = probe.y;
    return false;
}
