/*
 * Tests ground-height lookups over small meshes built from lists of triangle corners. MeshOf can
 * build the same triangles with or without a tree, so the main table of cases runs through both
 * forms and expects equal answers. The other tests cover empty, removed and damaged surfaces, and
 * the plane clipping on its own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Navigation/HeightMeshQuery.h"

namespace
{
/// A mesh of the given triangles (each three corners), with or without a one-leaf-per-
/// triangle tree under a root.
HeightMeshData MeshOf(const std::vector<Vector3f>& corners, bool withNodes)
{
    HeightMeshData mesh;
    MinMaxAABB all;
    for (const Vector3f& c : corners)
    {
        // Vertices are not shared: each corner gets its own, so index k simply names vertex k.
        mesh.m_Indices.push_back(int32_t(mesh.m_Vertices.size()));
        mesh.m_Vertices.push_back(c);
        all.Encapsulate(c);
    }
    mesh.m_Bounds = AABB(all);
    if (!withNodes)
        return mesh;
    const int triangles = int(corners.size() / 3);
    HeightMeshBVNode root;
    root.min = all.m_Min;
    root.max = all.m_Max;
    // Minus the node count of the whole tree: two triangles give -3, for the root and two leaves,
    // and skipping the root lands just past the last node.
    root.i = -(triangles + 1);
    mesh.m_Nodes.push_back(root);
    for (int t = 0; t < triangles; t++)
    {
        MinMaxAABB box;
        for (int k = 0; k < 3; k++)
            box.Encapsulate(corners[3 * t + k]);
        HeightMeshBVNode leaf;
        leaf.min = box.m_Min;
        leaf.max = box.m_Max;
        // A leaf names its first triangle and how many follow from there, here one.
        leaf.i = t;
        leaf.n = 1;
        mesh.m_Nodes.push_back(leaf);
    }
    return mesh;
}

/// Two triangles covering the square x, z in [x0, x1] at height y.
std::vector<Vector3f> Square(float x0, float x1, float y)
{
    // Both triangles are wound to face up and share the diagonal from (x0, x0) to (x1, x1), so a
    // point at x = z lies on their common edge.
    return {Vector3f(x0, y, x0), Vector3f(x0, y, x1), Vector3f(x1, y, x1),
            Vector3f(x0, y, x0), Vector3f(x1, y, x1), Vector3f(x1, y, x0)};
}

// Takes a by value, so calls can be nested to stack several squares.
std::vector<Vector3f> Join(std::vector<Vector3f> a, const std::vector<Vector3f>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace

TEST(HeightMeshQueryTest, GroundHeightCases)
{
    struct Case
    {
        const char* name;
        std::vector<Vector3f> corners;
        Vector3f point;
        bool found;
        // The expected y afterwards; for a miss it is the point's own y, which must stay
        // unchanged.
        float height;
    };
    const Case cases[] = {
        {"a point 1.0 above a flat mesh", Square(-5, 5, 2), Vector3f(0.3f, 3, 0.2f), true, 2},
        {"far below still counts", Square(-5, 5, -40), Vector3f(0, 3, 0), true, -40},
        // The probe starts 0.5 above the point: a part exactly there does not count.
        {"a part at the probe's height", Square(-5, 5, 3.5f), Vector3f(0, 3, 0), false, 3},
        {"under an overhang the highest part below wins", Join(Join(Square(-5, 5, 0), Square(-5, 5, 3.2f)),
                                                              Square(-5, 5, 9)),
         Vector3f(0, 3, 0), true, 3.2f},
        // The column is 0.1 wide around x = 5.1: it meets the square's edge at x = 5 only.
        {"touching along an edge", Square(-5, 5, 0), Vector3f(5.1f, 1, 0), false, 1},
        {"touching at a corner", Square(-5, 5, 0), Vector3f(5.1f, 1, 5.1f), false, 1},
        {"outside the bounds", Square(-5, 5, 0), Vector3f(9, 1, 0), false, 1},
    };
    for (const Case& c : cases)
        for (bool withNodes : {false, true})
        {
            const NavMeshData::HeightMeshList meshes = {MeshOf(c.corners, withNodes)};
            HeightMeshQuery query;
            // The probe starts 0.5 above the point and the column reaches 0.1 to each side, the
            // numbers the cases are built on. In the overhang case the probe starts at 3.5, so the
            // part at 3.2 counts and the one at 9 does not.
            query.Init(0.5f, 0.1f);
            query.AddSurface(1, nullptr, &meshes);
            Vector3f p = c.point;
            EXPECT_EQ(query.GetGroundHeight(p), c.found) << c.name << (withNodes ? " (tree)" : "");
            EXPECT_FLOAT_EQ(p.y, c.height) << c.name << (withNodes ? " (tree)" : "");
        }
}

TEST(HeightMeshQueryTest, WithoutSurfacesNothingIsFoundAndThePointStays)
{
    HeightMeshQuery query;
    query.Init(1, 0);
    // A half width of 0 is raised to a small minimum.
    EXPECT_EQ(query.GetColumnHalfWidth(), 0.001f);
    Vector3f p(1, 2, 3);
    EXPECT_FALSE(query.GetGroundHeight(p));
    EXPECT_EQ(p.y, 2.0f);

    const NavMeshData::HeightMeshList none;
    const NavMeshData::HeightmapList noMaps;
    query.AddSurface(1, &noMaps, &none); // empty lists register nothing
    EXPECT_FALSE(query.GetGroundHeight(p));

    const NavMeshData::HeightMeshList meshes = {MeshOf(Square(0, 4, 1), true)};
    query.AddSurface(2, nullptr, &meshes);
    EXPECT_TRUE(query.GetGroundHeight(p));
    query.RemoveSurface(2);
    // The hit above moved the point down to 1; putting it back lets the last check show that a
    // miss leaves it alone.
    p.y = 2;
    EXPECT_FALSE(query.GetGroundHeight(p));
    EXPECT_EQ(p.y, 2.0f);
}

TEST(HeightMeshQueryTest, DamagedMeshesAreLeftOutWhileTheOthersAnswer)
{
    HeightMeshData indexPastVertices = MeshOf(Square(-5, 5, 2), false);
    // Six vertices allow indices 0 to 5, so 6 is one past the end.
    indexPastVertices.m_Indices[4] = 6;
    HeightMeshData escapePastNodes = MeshOf(Square(-5, 5, 2), true);
    // The tree has three nodes, and an escape of 4 leads beyond them.
    escapePastNodes.m_Nodes[0].i = -4;
    HeightMeshData leafPastTriangles = MeshOf(Square(-5, 5, 2), true);
    // Node 2 is the leaf of triangle 1, so a count of 2 would take in a triangle 2 that does not
    // exist.
    leafPastTriangles.m_Nodes[2].n = 2;
    HeightMeshData partialTriangle = MeshOf(Square(-5, 5, 2), false);
    // Five indices do not divide into whole triangles.
    partialTriangle.m_Indices.pop_back();
    for (const HeightMeshData& damaged : {indexPastVertices, escapePastNodes, leafPastTriangles, partialTriangle})
    {
        EXPECT_FALSE(heightmesh::HeightMeshIsSound(damaged));
        const NavMeshData::HeightMeshList meshes = {damaged, MeshOf(Square(-5, 5, 1), true)};
        HeightMeshQuery query;
        query.Init(0.5f, 0.1f);
        query.AddSurface(3, nullptr, &meshes);
        // The probe at 2.7 is above both meshes, and the damaged one is the higher at 2. An answer
        // of 1 therefore shows that it was skipped, not merely outranked.
        Vector3f p(0, 2.2f, 0);
        EXPECT_TRUE(query.GetGroundHeight(p));
        EXPECT_FLOAT_EQ(p.y, 1.0f);
    }
}

TEST(HeightMeshQueryTest, ClippingByAPlaneCountsTheKeptPoints)
{
    const Vector3f triangle[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 0, 2)};
    // One plane adds at most one point to a convex polygon, so a triangle needs room for four.
    Vector3f out[4];
    // Points with normal · p + distance >= 0 are kept. Here the corner at x = 2 is cut off and
    // replaced by (1, 0, 0) and (1, 0, 1), making four.
    EXPECT_EQ(heightmesh::ClipPolygonByPlane(triangle, 3, out, Vector3f(-1, 0, 0), 1), 4); // x <= 1
    EXPECT_EQ(heightmesh::ClipPolygonByPlane(triangle, 3, out, Vector3f(1, 0, 0), -3), 0);  // x >= 3
    EXPECT_EQ(heightmesh::ClipPolygonByPlane(triangle, 3, out, Vector3f(1, 0, 0), 1), 3);   // x >= -1
}
