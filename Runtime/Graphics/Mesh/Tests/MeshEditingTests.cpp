/*
 * Checks how edits change a mesh's vertices, channels, sub-mesh index ranges, bounds and
 * notifications, and which of them are refused. The first test runs a table of edits, each on its
 * own quad; the later ones build up a mesh and compare it after every stage. Expected numbers come
 * from the quad of MakeQuad, with four vertices and six 16-bit indices, or from the formula in
 * Positions. Later stages rely on the state left by earlier ones, so statements inside a test
 * cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Point i is (i, i % 7, -(i % 3)), so x tells which vertex a value came from. Vertex 0 holds the
// maximum z at 0: five points end at (4, 4, -1), yet their box reaches up to (4, 4, 0).
std::vector<Vector3f> Positions(uint32_t count)
{
    std::vector<Vector3f> out(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = Vector3f(float(i), float(i % 7), -float(i % 3));
    return out;
}

// One row of the table: `edit` runs on a new quad with the console captured, then `check` looks at
// the mesh that results. A null `check` means that the console output, and any expectation inside
// `edit`, is the whole test.
struct EditCase
{
    const char* name;
    std::function<void(Mesh&)> edit;
    const char* message; // logged once, or null for none
    std::function<void(Mesh&)> check;
};

class MeshEditingTest : public MeshTest
{
};
} // namespace

// Refused edits must leave the quad as it was, so most checks after a refusal look for the old
// count, an absent channel or the old six indices. Some refusals log a message and others are
// silent; a row with a null message pins down the silence as well.
TEST_F(MeshEditingTest, SettersAcceptRefuseAndReport)
{
    // One buffer serves both sides of the vertex limit, 65535 accepted and 65536 refused. The UV
    // rows also read it as a flat run of floats from `big[0].x`; the largest of them needs 4
    // vertices of 5 floats, far less than it holds.
    const std::vector<Vector3f> big = Positions(65536);
    // The first seven entries make a count that is no multiple of 3. Starting at `fifteen + 3`
    // gives 3, 4, 5, where 3 is the quad's last vertex and 4 and 5 lie beyond it.
    const uint32_t fifteen[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const EditCase cases[] = {
        {"65535 vertices", [&](Mesh& m) { m.SetVertices(big.data(), 65535); }, nullptr,
         [](Mesh& m) { EXPECT_EQ(m.GetVertexCount(), 65535u); }},
        {"65536 vertices", [&](Mesh& m) { m.SetVertices(big.data(), 65536); },
         "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.",
         [](Mesh& m) { EXPECT_EQ(m.GetVertexCount(), 4u); }},
        {"shrink below a used index",
         [&](Mesh& m) { m.SetVertices(big.data(), 3); },
         "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
         "triangles array.",
         [](Mesh& m) { EXPECT_EQ(m.GetVertexCount(), 4u); }},
        {"shrink without indices",
         [&](Mesh& m) {
             // Dropping the sub-meshes first removes the indices that refer to vertices 2 and 3.
             // With them in place, shrinking to 2 vertices would be refused like the row above.
             m.SetSubMeshCount(0, false);
             m.SetVertices(big.data(), 2);
         },
         nullptr, [](Mesh& m) { EXPECT_EQ(m.GetVertexCount(), 2u); }},
        {"normals of another count", [&](Mesh& m) { m.SetNormals(big.data(), 3); },
         "Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m) { EXPECT_FALSE(m.GetVertexData().HasChannel(kShaderChannelNormal)); }},
        {"uv2 of another count", [&](Mesh& m) { m.SetUVs(1, &big[0].x, 3, 5); },
         "Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         nullptr},
        {"uv of dimension 5", [&](Mesh& m) { m.SetUVs(0, &big[0].x, 5, 4); }, nullptr,
         [](Mesh& m) { EXPECT_FALSE(m.GetVertexData().HasChannel(kShaderChannelTexCoord0)); }},
        {"uv index 4", [&](Mesh& m) { m.SetUVs(4, &big[0].x, 2, 4); }, nullptr, nullptr},
        {"uv3 of dimension 3",
         [&](Mesh& m) { m.SetUVs(2, &big[0].x, 3, 4); }, nullptr,
         [](Mesh& m) {
             // The dimension passed in is kept, not reduced to two components.
             EXPECT_EQ(m.GetVertexData().GetChannel(kShaderChannelTexCoord2).dimension, 3);
             // Three floats per vertex are read back, so vertex 1 starts at `uv[3]`, and Positions
             // gives it x = 1.
             float uv[4 * 3];
             m.GetUV(2, uv, 3);
             EXPECT_EQ(uv[3], 1.0f); // vertex 1's x
         }},
        {"7 triangle indices", [&](Mesh& m) { m.SetTriangles(fifteen, 7, 0); },
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
         [](Mesh& m) { EXPECT_EQ(m.GetSubMesh(0).indexCount, 6u); }},
        {"7 line-strip indices",
         [&](Mesh& m) {
             // Seven indices are fine here because the multiple-of-3 rule belongs to triangles. A
             // strip of n points has n - 1 segments, hence the 6 primitives checked below.
             const uint16_t strip[7] = {0, 1, 2, 3, 2, 1, 0};
             EXPECT_TRUE(m.SetIndices(strip, 7, 0, kMeshTopologyLineStrip, true));
         },
         nullptr,
         [](Mesh& m) {
             EXPECT_EQ(m.GetSubMesh(0).topology, kMeshTopologyLineStrip);
             EXPECT_EQ(m.GetPrimitiveCount(), 6u);
         }},
        {"index past the vertices", [&](Mesh& m) { EXPECT_FALSE(m.SetTriangles(fifteen + 3, 3, 0)); },
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 4",
         nullptr},
        {"sub-mesh out of range", [&](Mesh& m) { EXPECT_FALSE(m.SetTriangles(fifteen, 3, 1)); },
         "Failed setting triangles. Submesh index is out of bounds.", nullptr},
        {"null indices", [&](Mesh& m) { EXPECT_FALSE(m.SetIndices(nullptr, 3, 0, kMeshTopologyPoints, false)); },
         "failed setting triangles. triangles is NULL", nullptr},
        {"indices of a missing sub-mesh",
         [&](Mesh& m) {
             // The vector starts with an element, so finding it empty proves that the failed call
             // cleared it and did not just return early.
             std::vector<uint32_t> out{9};
             m.GetIndices(out, 2);
             EXPECT_TRUE(out.empty());
         },
         "Failed getting indices. Submesh index is out of bounds.", nullptr},
    };
    // Each row gets a new mesh, so an accepted edit cannot affect the rows that follow.
    for (const EditCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh& mesh = Make();
        MakeQuad(mesh);
        // Capturing starts after MakeQuad so that only output of the edit itself is counted.
        ConsoleCapture console;
        c.edit(mesh);
        // A message must appear exactly once. Rows without one compare the entire captured text,
        // so an unexpected warning of any wording fails them.
        if (c.message)
            EXPECT_EQ(console.Count(c.message), 1u) << console.GetText();
        else
            EXPECT_EQ(console.GetText(), "");
        if (c.check)
            c.check(mesh);
    }
}

// Follows one mesh from 0 to 3 to 5 vertices and then through an edit at the same count. Existing
// channels grow with the vertex count, and the bounds are recomputed only when that count changes.
TEST_F(MeshEditingTest, GrowingFillsNewVerticesAndBoundsFollowTheCount)
{
    Mesh& mesh = Make();
    MeshUserProbe& user = AddUser(mesh);
    const std::vector<Vector3f> p = Positions(5);
    mesh.SetVertices(p.data(), 3);
    const ColorRGBA32 colours[3] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 9, 9, 9)};
    mesh.SetColors(colours, 3);
    mesh.SetNormals(p.data(), 3);
    const AABB three = mesh.GetLocalAABB();
    EXPECT_EQ(three.GetMax(), Vector3f(2, 2, 0));
    // Only the step from 0 to 3 vertices counted; setting colours and normals sent no bounds
    // message.
    EXPECT_EQ(user.boundsChanged, 1);

    mesh.SetVertices(p.data(), 5);
    ColorRGBA32 read[5];
    mesh.GetColors(read);
    EXPECT_EQ(read[1].r, 5);
    // Vertices 3 and 4 are new and start as opaque white, while vertex 1 above keeps the colour it
    // was given.
    EXPECT_EQ(read[3].GetUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(read[4].GetUInt32(), 0xFFFFFFFFu);
    // New normals start as zero, unlike new colours, and the three old ones survive the growth.
    EXPECT_EQ(GetChannelBegin<Vector3f>(mesh.GetVertexData(), kShaderChannelNormal)[4], Vector3f(0, 0, 0));
    EXPECT_EQ(GetChannelBegin<Vector3f>(mesh.GetVertexData(), kShaderChannelNormal)[2], p[2]);
    EXPECT_EQ(mesh.GetLocalAABB().GetMax(), Vector3f(4, 4, 0));
    EXPECT_EQ(user.boundsChanged, 2);

    // The same count again leaves the bounds alone.
    const std::vector<Vector3f> far(5, Vector3f(100, 100, 100));
    mesh.SetVertices(far.data(), 5);
    // The positions did change, as the read of vertex 4 further down shows, but the box still
    // describes the former ones. Code that moves vertices without changing their number cannot
    // count on SetVertices to refresh the bounds.
    EXPECT_EQ(mesh.GetLocalAABB().GetMax(), Vector3f(4, 4, 0));
    EXPECT_EQ(user.boundsChanged, 2);

    // Reading into floats converts the stored bytes by dividing by 255, so the green byte 2 of
    // vertex 0 becomes 2/255.
    ColorRGBAf asFloats[5];
    mesh.GetColors(asFloats);
    EXPECT_FLOAT_EQ(asFloats[0].g, 2.0f / 255.0f);
    Vector3f positions[5];
    mesh.GetVertices(positions);
    EXPECT_EQ(positions[4], Vector3f(100, 100, 100));
    // The first element is seeded with 1 so that the zero found later must have been written by
    // GetUV.
    float uv[5 * 2] = {1};
    mesh.GetUV(0, uv, 2);
    EXPECT_EQ(uv[0], 0.0f) << "absent channels read as zeros";

    // Passing no data with a count of 0 removes the channel; it is not treated as a count that
    // differs from the vertices.
    mesh.SetColors(nullptr, 0);
    EXPECT_FALSE(mesh.GetVertexData().HasChannel(kShaderChannelColor));
}

// Sub-meshes share one index buffer without gaps. Each time sub-mesh 0 changes size, sub-mesh 1
// has to move: its `firstByte` follows the end of sub-mesh 0 while its indices stay the same.
TEST_F(MeshEditingTest, SubMeshIndicesStayPacked)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    mesh.SetSubMeshCount(2, false);
    // The new, empty sub-mesh begins where the quad's six 16-bit indices end: 6 * 2 = 12 bytes.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    const uint32_t second[6] = {3, 2, 1, 1, 2, 3};
    ASSERT_TRUE(mesh.SetTriangles(second, 6, 1));
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 12u);
    // The vertex range comes from the indices: the smallest is 1 and the largest 3, giving 3 - 1 +
    // 1 = 3 vertices.
    EXPECT_EQ(mesh.GetSubMesh(1).firstVertex, 1u);
    EXPECT_EQ(mesh.GetSubMesh(1).vertexCount, 3u);

    const uint32_t fewer[3] = {0, 1, 3};
    ASSERT_TRUE(mesh.SetTriangles(fewer, 3, 0));
    // Sub-mesh 0 now takes 3 * 2 = 6 bytes, so sub-mesh 1 slides down from 12 to 6.
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 6u);
    std::vector<uint32_t> indices;
    mesh.GetIndices(indices, 1);
    EXPECT_EQ(indices, (std::vector<uint32_t>{3, 2, 1, 1, 2, 3}));
    // 6 bytes for sub-mesh 0 plus 12 for sub-mesh 1, with nothing left over from the earlier size.
    EXPECT_EQ(mesh.GetSharedMeshData().indexBuffer.size(), 18u);
    // Vertices 0, 1 and 3 are (0,0,0), (1,0,0) and (0,1,0), so their box reaches (1,1,0) even
    // without vertex 2.
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB.GetMax(), Vector3f(1, 1, 0));
    EXPECT_EQ(mesh.GetSubMesh(0).localAABB.GetMin(), Vector3f(0, 0, 0));

    // Growing sub-mesh 0 again pushes sub-mesh 1 back.
    const uint32_t nine[9] = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    ASSERT_TRUE(mesh.SetTriangles(nine, 9, 0));
    EXPECT_EQ(mesh.GetSubMesh(1).firstByte, 18u);
    mesh.GetIndices(indices, 1);
    EXPECT_EQ(indices, (std::vector<uint32_t>{3, 2, 1, 1, 2, 3}));

    mesh.SetSubMeshCount(1, false);
    // Removing the last sub-mesh also cuts its 12 bytes off the buffer, leaving the 9 * 2 = 18 of
    // sub-mesh 0.
    EXPECT_EQ(mesh.GetSharedMeshData().indexBuffer.size(), 18u);
    mesh.SetSubMeshCount(0, false);
    EXPECT_EQ(mesh.GetSubMeshCount(), 0);
    EXPECT_TRUE(mesh.GetSharedMeshData().indexBuffer.empty());
    EXPECT_EQ(mesh.GetPrimitiveCount(), 0u);
}

// Incomplete primitives are dropped and counts too small for one give 0: a strip of 5 makes 5 - 2
// = 3 triangles, but a strip of 1 must not wrap below zero, nor must an empty line strip. Quads
// count as two triangles each, so 10 indices hold 2 whole quads and yield 4.
TEST_F(MeshEditingTest, PrimitiveCountsByTopology)
{
    const struct
    {
        MeshTopology topology;
        uint32_t count;
        uint32_t primitives;
    } cases[] = {
        {kMeshTopologyTriangles, 6, 2}, {kMeshTopologyTriangleStrip, 5, 3}, {kMeshTopologyTriangleStrip, 1, 0},
        {kMeshTopologyQuads, 10, 4},    {kMeshTopologyLines, 5, 2},         {kMeshTopologyLineStrip, 0, 0},
        {kMeshTopologyPoints, 4, 4},
    };
    Mesh& mesh = Make();
    MakeQuad(mesh);
    // Every value stays below 4, so each prefix of this array is valid for the quad whatever the
    // topology.
    const uint16_t indices[10] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(mesh.SetIndices(indices, c.count, 0, c.topology, true));
        EXPECT_EQ(mesh.GetPrimitiveCount(), c.primitives) << c.topology << " " << c.count;
    }
}

// Clearing removes vertices and indices either way; `keep` decides only whether the channel layout
// survives for later use.
TEST_F(MeshEditingTest, ClearKeepsOrDropsTheLayout)
{
    for (bool keep : {true, false})
    {
        SCOPED_TRACE(keep);
        Mesh& mesh = Make();
        MakeQuad(mesh);
        const std::vector<Vector3f> p = Positions(4);
        mesh.SetNormals(p.data(), 4);
        const AABB bounds = mesh.GetLocalAABB();
        // The dirty bits left by the setup are wiped here, and the user is added only after the
        // setup edits, so the bits and the single message checked below come from Clear alone.
        mesh.SetStateBits(0);
        MeshUserProbe& user = AddUser(mesh);

        mesh.Clear(keep);
        EXPECT_EQ(mesh.GetVertexCount(), 0u);
        EXPECT_EQ(mesh.GetVertexData().GetDataPtr(), nullptr);
        EXPECT_EQ(mesh.GetVertexData().GetChannelMask(),
                  keep ? kShaderChannelVertexMask | kShaderChannelNormalMask : 0u);
        // One empty sub-mesh remains, as in a newly made mesh, so a following SetTriangles on
        // sub-mesh 0 has a target.
        ASSERT_EQ(mesh.GetSubMeshCount(), 1);
        EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 0u);
        EXPECT_TRUE(mesh.GetSharedMeshData().indexBuffer.empty());
        EXPECT_TRUE(mesh.GetLocalAABB() == bounds) << "the bounds keep their value";
        EXPECT_EQ(mesh.GetStateBits(), Mesh::kVertexDataDirty | Mesh::kIndexDataDirty);
        EXPECT_EQ(user.modified, 1);
    }
}

// Points receive the full matrix, whereas normals and tangents ignore its translation and are
// brought back to unit length.
TEST_F(MeshEditingTest, CopyTransformedMovesPointsAndTurnsDirections)
{
    Mesh& source = Make();
    MakeQuad(source);
    // The third normal has no length and must come out as zero; dividing by its length would give
    // invalid numbers.
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}};
    source.SetNormals(normals, 4);
    const Vector4f tangents[4] = {{1, 0, 0, -1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    source.SetTangents(tangents, 4);

    Matrix4x4f matrix;
    matrix.SetIdentity();
    // The matrix maps x to 2x and y to x + y, then adds 5 to z. Vertex 1 at (1,0,0) therefore
    // lands on (2,1,5).
    matrix.Get(0, 0) = 2;     // stretch x
    matrix.Get(1, 0) = 1;     // and shear it into y
    matrix.SetPosition(Vector3f(0, 0, 5));

    Mesh& target = Make();
    target.CopyTransformed(source, matrix);
    const VertexData& data = target.GetVertexData();
    EXPECT_EQ(data.GetChannelMask(), source.GetVertexData().GetChannelMask());
    EXPECT_EQ(GetChannelBegin<Vector3f>(data, kShaderChannelVertex)[1], Vector3f(2, 1, 5));
    EXPECT_EQ(GetChannelBegin<Vector3f>(data, kShaderChannelNormal)[0], Vector3f(0, 0, 1));
    EXPECT_EQ(GetChannelBegin<Vector3f>(data, kShaderChannelNormal)[2], Vector3f(0, 0, 0)) << "too short: zero";
    // The tangent (1,0,0) turns into (2,1,0), of length sqrt(5), and is then normalised. Its w
    // holds a sign and not a direction, so it has to pass through as -1.
    const Vector4f t = GetChannelBegin<Vector4f>(data, kShaderChannelTangent)[0];
    EXPECT_FLOAT_EQ(t.x, 2.0f / std::sqrt(5.0f));
    EXPECT_FLOAT_EQ(t.y, 1.0f / std::sqrt(5.0f));
    EXPECT_EQ(t.w, -1.0f);
    std::vector<uint32_t> indices;
    target.GetIndices(indices, 0);
    EXPECT_EQ(indices.size(), 6u);
    EXPECT_TRUE(target.GetLocalAABB() == source.GetLocalAABB()) << "the caller transforms the bounds";
    // The source must keep its own positions, since the copy may not write through to it.
    EXPECT_EQ(GetChannelBegin<Vector3f>(source.GetVertexData(), kShaderChannelVertex)[1], Vector3f(1, 0, 0));
}

// Covers the four inputs: a shared mesh is copied, a mesh the filter already owns is returned as
// it is, null yields a new mesh, and a mesh without vertices is used directly.
TEST_F(MeshEditingTest, InstantiateForFilterMakesOneOwnedCopy)
{
    MeshUserProbe& filter = Make<MeshUserProbe>();
    filter.SetName("Wheel");
    Mesh& shared = Make();
    shared.SetName("Tyre");
    MakeQuad(shared);

    Mesh* instance = InstantiateMeshForFilter(&shared, filter);
    // This has to stop the test on failure: adopting `shared` a second time would make TearDown
    // delete it twice.
    ASSERT_NE(instance, &shared);
    Adopt(instance);
    EXPECT_STREQ(instance->GetName(), "Tyre Instance");
    EXPECT_EQ(instance->GetOwnerFilter(), filter.GetInstanceID());
    EXPECT_EQ(instance->GetVertexCount(), 4u);
    EXPECT_NE(instance->GetInstanceID(), 0);
    EXPECT_NE(instance->GetMeshHandle(), 0u) << "woken";
    // The owner recorded by the first call is what keeps repeated calls from producing copies of
    // copies.
    EXPECT_EQ(InstantiateMeshForFilter(instance, filter), instance);

    Mesh* fresh = InstantiateMeshForFilter(nullptr, filter);
    Adopt(fresh);
    // With no source mesh to name it after, the new one takes the filter's name.
    EXPECT_STREQ(fresh->GetName(), "Wheel");
    EXPECT_EQ(fresh->GetOwnerFilter(), filter.GetInstanceID());
    Mesh& empty = Make();
    EXPECT_EQ(InstantiateMeshForFilter(&empty, filter), &empty) << "nothing to copy: the mesh itself";
    EXPECT_STREQ(empty.GetName(), "Wheel");
}
