// The stored form of meshes: record sizes, compressed and raw storage, the older layouts the
// tree-driven reader converts, baked collision data and the repairs of stored ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Mesh/MeshCompression.h"
#include "Runtime/Graphics/Mesh/MeshSerializeTraits.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
// Reads the bytes into the mesh as it stands, under the given transfer flags. The reader only
// borrows the memory source, so Detach comes before the locals go away.
template <class Reader = StreamedBinaryReader>
void ReadWithFlags(const Bytes& bytes, Mesh& mesh, uint32_t flags)
{
    MemoryCacheReader source(bytes.data(), bytes.size());
    Reader reader(flags);
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    mesh.Transfer(reader);
    reader.GetCachedReader().Detach();
}

Bytes WriteWithFlags(Mesh& mesh, uint32_t flags)
{
    dynamic_array<uint8_t> out;
    MemoryCacheWriter sink(out);
    StreamedBinaryWriter writer(flags);
    writer.GetCachedWriter().Attach(&sink);
    mesh.Transfer(writer);
    // Finish comes before the copy, as the cached writer may still hold bytes that have not
    // reached the array.
    EXPECT_TRUE(writer.GetCachedWriter().Finish());
    return Bytes(out.begin(), out.end());
}

/// A hand-made stored layout read into the mesh as it stands (no reset first).
template <class Stored>
void SafeReadInto(Stored& stored, Mesh& mesh)
{
    // Tree and bytes come from the same object, so a field that its Transfer leaves out is missing
    // from both. The reader then finds no such node, and the mesh keeps what it had there.
    const TypeTree tree = TreeOf(stored, "Mesh");
    const Bytes bytes = Write(stored);
    MemoryCacheReader source(bytes.data(), bytes.size());
    SafeBinaryReader reader;
    reader.Begin(tree, &source, 0, bytes.size());
    reader.BeginTransfer("Base", "Mesh", nullptr, false);
    mesh.Transfer(reader);
    reader.EndTransfer();
    reader.End();
}

std::vector<Vector3f> Positions(const Mesh& mesh)
{
    std::vector<Vector3f> out(mesh.GetVertexCount());
    mesh.GetVertices(out.data());
    return out;
}

// Version 5 layout, with one array for each channel. The lengths are independent, which the
// old-layout test uses by storing fewer coordinates than positions.
struct StoredMeshV5
{
    EngineString name = "Old";
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uv;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
    }
};

// Version 1 sub-mesh record, in which a separate flag can mark a triangle strip. The strip-flag
// test stores the same topology, 5, in each case yet expects two different results, so a reader
// that merely copied the field would fail.
struct StoredSubMeshV1
{
    uint32_t firstByte = 0, indexCount = 3;
    int32_t topology = 5;
    uint32_t isTriStrip = 0;
    // Static because a choice made per object would be lost in that default element: the tree
    // would list the flag while the bytes left it out, and later fields would be read from the
    // wrong place.
    static inline bool withStripFlag = true; // the tree is declared from a default element
    static const char* GetTypeString() { return "SubMesh"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(topology, "topology");
        if (withStripFlag)
            transfer.Transfer(isTriStrip, "isTriStrip");
    }
};

/// Version 8 fields a test fills in as it needs; the rest are absent from the tree.
struct StoredMesh
{
    EngineString name = "Broken";
    // Both lists are stored as "m_SubMeshes", so a test may fill one or the other; filling both
    // would store the field twice.
    std::vector<StoredSubMeshV1> oldSubMeshes;
    std::vector<SubMesh> subMeshes;
    BlendShapeData shapes;
    bool withShapes = false;
    uint8_t compression = 0;
    std::vector<uint8_t> indexBuffer;
    // Keeps an absent index buffer apart from an empty one; an absent one leaves the mesh's
    // indices alone.
    bool withIndexBuffer = false;
    std::vector<BoneInfluence> skin;
    std::vector<uint8_t> convex, triangle;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(8);
        transfer.Transfer(name, "m_Name");
        if (!oldSubMeshes.empty())
            transfer.Transfer(oldSubMeshes, "m_SubMeshes");
        if (!subMeshes.empty())
            transfer.Transfer(subMeshes, "m_SubMeshes");
        if (withShapes)
            transfer.Transfer(shapes, "m_Shapes");
        transfer.Transfer(compression, "m_MeshCompression");
        transfer.Align();
        if (withIndexBuffer)
            transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        if (!skin.empty())
            transfer.Transfer(skin, "m_Skin");
        // Both collision arrays are stored even when empty. Their lengths can be odd, such as 3
        // and 5 in the physics test, hence an Align after each.
        transfer.Transfer(convex, "m_BakedConvexCollisionMesh");
        transfer.Align();
        transfer.Transfer(triangle, "m_BakedTriangleCollisionMesh");
        transfer.Align();
    }
};
} // namespace

// Measures how much one kind of record adds to the stored size of a plain quad. The difference is
// exactly the records, because an empty array already has its count in the base and only elements
// add bytes.
TEST_F(MeshTest, StoredRecordsHaveTheirFixedSizes)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    const size_t base = Write(mesh).size();

    struct Case
    {
        const char* what;
        void (*grow)(Mesh&);
        size_t bytes;
    } cases[] = {
        {"sub-mesh", [](Mesh& m) { m.SetSubMeshCount(2, false); }, 44},
        {"bind pose", [](Mesh& m) { const Matrix4x4f pose; m.SetBindPoses(&pose, 1); }, 64},
        {"skin of four vertices",
         [](Mesh& m) {
             const BoneInfluence skin[4];
             m.SetBoneWeights(skin, 4);
         },
         4 * 32},
        {"blend vertex",
         [](Mesh& m) {
             BlendShapeData shapes;
             shapes.vertices.resize_initialized(1);
             m.SetBlendShapes(shapes);
         },
         40},
        {"blend shape",
         [](Mesh& m) {
             BlendShapeData shapes;
             shapes.shapes.resize_initialized(1);
             m.SetBlendShapes(shapes);
         },
         12},
    };
    for (const Case& c : cases)
    {
        Mesh& grown = Make();
        MakeQuad(grown);
        c.grow(grown);
        EXPECT_EQ(Write(grown).size() - base, c.bytes) << c.what;
    }
}

// Only the element at row 0, column 3 breaks the symmetry of the identity. Stored by rows, the 5
// is the fourth float; stored by columns it would be the thirteenth, and the search would fail.
TEST_F(MeshTest, BindPosesAreStoredRowByRow)
{
    Mesh& mesh = Make();
    Matrix4x4f pose;
    pose.Get(0, 3) = 5.0f;
    mesh.SetBindPoses(&pose, 1);
    const Bytes bytes = Write(mesh);
    const float rows[16] = {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint8_t expected[64];
    std::memcpy(expected, rows, 64);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), expected, expected + 64), bytes.end());
    Mesh& back = Make();
    ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, back));
    EXPECT_EQ(back.GetSharedMeshData().bindPoses[0].Get(0, 3), 5.0f);
}

TEST_F(MeshTest, CompressedMeshesStoreQuantisedGeometryAndEmptyRawFields)
{
    for (int level = 1; level <= 3; ++level)
    {
        Mesh& mesh = Make();
        const Vector3f positions[4] = {{0, 0, 0}, {0.3f, 0, 0}, {1, 0.7f, 0}, {0, 1, 0.1f}};
        mesh.SetVertices(positions, 4);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(mesh.SetTriangles(indices, 6, 0));
        mesh.SetMeshCompression(uint8_t(level));
        const Bytes bytes = Write(mesh);
        // With four vertices the overhead of packing can outweigh the gain, so the compressed form
        // may be up to 199 bytes larger than the raw one.
        EXPECT_LT(bytes.size(), WriteWithFlags(mesh, kTransferFlagDontCompressMeshes).size() + 200);

        Mesh& back = Make();
        ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, back));
        // The longest side of the bounds is 1, so n bits divide it into 2^n - 1 steps; with 8
        // bits, for instance, a step would be 1/255, about 0.0039. Rounding to the nearest step is
        // off by at most half of one, and 0.51 leaves room for float error.
        const float step = 1.0f / float((1u << GetMeshCompressionSettings(level).positionBits) - 1);
        const std::vector<Vector3f> out = Positions(back);
        ASSERT_EQ(out.size(), 4u) << level;
        for (int v = 0; v < 4; ++v)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[v][k], positions[v][k], step * 0.51f) << level;
        std::vector<uint32_t> outIndices;
        back.GetIndices(outIndices, 0);
        EXPECT_EQ(outIndices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));

        // Read as raw storage, the same bytes hold no geometry outside "m_CompressedMesh".
        Mesh& raw = Make();
        ReadWithFlags(bytes, raw, kTransferFlagDontCompressMeshes);
        EXPECT_EQ(raw.GetVertexCount(), 0u) << level;
        EXPECT_TRUE(raw.GetSharedMeshData().indexBuffer.empty()) << level;
    }
}

// Level 2 is set, but the flag makes the writer store plain arrays. Writing the mesh again must
// give identical bytes, and the level itself survives as a setting.
TEST_F(MeshTest, TheRawStorageFlagKeepsACompressedMeshExact)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    mesh.SetMeshCompression(2);
    const Bytes bytes = WriteWithFlags(mesh, kTransferFlagDontCompressMeshes);
    Mesh& back = Make();
    ReadWithFlags(bytes, back, kTransferFlagDontCompressMeshes);
    EXPECT_EQ(Positions(back)[2], Vector3f(1, 1, 0));
    EXPECT_EQ(WriteWithFlags(back, kTransferFlagDontCompressMeshes), bytes);
    EXPECT_EQ(back.GetMeshCompression(), 2);
}

TEST_F(MeshTest, SafeReadOfTheOldVertexLayoutFillsWhatEachArrayHolds)
{
    StoredMeshV5 stored;
    for (int v = 0; v < 10; ++v)
    {
        stored.vertices.push_back(Vector3f(float(v), 0, 0));
        stored.normals.push_back(Vector3f(0, 1, 0));
    }
    for (int v = 0; v < 6; ++v)
        stored.uv.push_back(Vector2f(float(v), 0.5f));
    Mesh& mesh = Make();
    SafeReadInto(stored, mesh);
    EXPECT_STREQ(mesh.GetName(), "Old");
    EXPECT_EQ(mesh.GetVertexCount(), 10u);
    EXPECT_EQ(mesh.GetAvailableChannels(), 0x0Bu);
    EXPECT_EQ(Positions(mesh)[9], Vector3f(9, 0, 0));
    // Two floats per vertex: uv[10] is the x of vertex 5, stored as 5, and uv[12] the x of vertex
    // 6, which lies past the six stored pairs.
    float uv[20];
    mesh.GetUV(0, uv, 2);
    EXPECT_EQ(uv[10], 5.0f);
    EXPECT_EQ(uv[12], 0.0f) << "vertex 6 has no stored coordinate";
}

TEST_F(MeshTest, SafeReadOfVersionOneSubMeshesTakesTheStripFlag)
{
    // The third case stores no flag at all and must give triangles, just like a stored 0.
    struct Case
    {
        bool withFlag;
        uint32_t isTriStrip;
        int topology;
    } cases[] = {{true, 1, kMeshTopologyTriangleStrip},
                 {true, 0, kMeshTopologyTriangles},
                 {false, 0, kMeshTopologyTriangles}};
    for (const Case& c : cases)
    {
        StoredMesh stored;
        stored.oldSubMeshes.resize(1);
        stored.oldSubMeshes[0].isTriStrip = c.isTriStrip;
        StoredSubMeshV1::withStripFlag = c.withFlag;
        Mesh& mesh = Make();
        SafeReadInto(stored, mesh);
        ASSERT_EQ(mesh.GetSubMeshCount(), 1) << c.withFlag << c.isTriStrip;
        EXPECT_EQ(mesh.GetSubMesh(0).topology, c.topology) << c.withFlag << c.isTriStrip;
    }
    // The switch is shared by the whole process, so it returns to its default.
    StoredSubMeshV1::withStripFlag = true;
}

// The stored level says compressed, but the tree has no compressed geometry. The level is taken
// over, while the quad's vertices and its six 16-bit indices, 12 bytes, stay as they were.
TEST_F(MeshTest, SafeReadWithoutCompressedDataKeepsTheMeshsGeometry)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    StoredMesh stored;
    stored.compression = 1;
    SafeReadInto(stored, mesh);
    EXPECT_EQ(mesh.GetMeshCompression(), 1);
    EXPECT_EQ(mesh.GetVertexCount(), 4u);
    EXPECT_EQ(mesh.GetSharedMeshData().indexBuffer.size(), 12u);
}

TEST_F(MeshTest, BakedCollisionDataGoesToPhysicsAndIsNeverWritten)
{
    RecordingPhysics physics;
    // The global pointer refers to a local object, so it must be cleared before the test returns.
    SetIPhysics(&physics);
    StoredMesh stored;
    stored.convex = {1, 2, 3};
    stored.triangle = {4, 5, 6, 7, 8};
    Mesh& mesh = Make();
    SafeReadInto(stored, mesh);
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"cooked convex 3", "cooked triangle 5"}));

    // Written empty: reading the mesh back asks physics for nothing.
    physics.calls.clear();
    Mesh& back = Make();
    ASSERT_TRUE(Read<StreamedBinaryReader>(Write(mesh), back));
    EXPECT_TRUE(physics.calls.empty());
    const Bytes bytes = Write(mesh);
    // An empty array is stored as a four-byte count of zero, so the last two fields give eight
    // zero bytes.
    const uint8_t tail[8] = {};
    EXPECT_TRUE(std::equal(tail, tail + 8, bytes.end() - 8)) << "two empty arrays end the record";

    // Without a physics module the data is read past.
    SetIPhysics(nullptr);
    Mesh& alone = Make();
    SafeReadInto(stored, alone);
    EXPECT_TRUE(physics.calls.empty());
}

TEST_F(MeshTest, RefusedCookedDataIsCookedFromTheVerticesOnFirstUse)
{
    RecordingPhysics physics;
    physics.refuseCooked = true;
    SetIPhysics(&physics);
    Mesh& mesh = Make();
    // The stored data brings no vertices, so this quad remains as the source for cooking.
    MakeQuad(mesh);
    StoredMesh stored;
    stored.name = "Downloaded";
    stored.triangle = {4, 5, 6};
    LogCapture log;
    SafeReadInto(stored, mesh);
    EXPECT_EQ(log.Get(), std::vector<std::string>{
                             "Cooked collision data of mesh 'Downloaded' could not be read; cooking it from its vertices."});
    // Refused data leaves no collision mesh, and GetCollisionData does not cook one.
    // GetTriangleCollisionMesh does so on request, which adds "create triangle" to the calls.
    EXPECT_EQ(mesh.GetCollisionData().triangleMesh, nullptr);
    EXPECT_EQ(mesh.GetTriangleCollisionMesh(), &physics.handles[0]);
    EXPECT_EQ(physics.calls, (std::vector<std::string>{"cooked triangle 3", "create triangle"}));
    SetIPhysics(nullptr); // the recording module goes with the test, before the mesh
}

// The mesh supplies four vertices and the stored data twelve index bytes, that is six 16-bit
// indices. Ranges that pass these limits are shortened, emptied or dropped, and the read goes on.
TEST_F(MeshTest, ReadsCutStoredRangesThatPassTheirArrays)
{
    Mesh& mesh = Make();
    MakeQuad(mesh);
    StoredMesh stored;
    stored.withIndexBuffer = true;
    stored.indexBuffer.assign(12, 0);
    stored.subMeshes.resize(3);
    stored.subMeshes[0].firstByte = 8, stored.subMeshes[0].indexCount = 6;  // 2 fit
    stored.subMeshes[1].firstByte = 20, stored.subMeshes[1].indexCount = 3; // past the end
    stored.subMeshes[2].firstByte = 0, stored.subMeshes[2].indexCount = 6;  // fits
    // A skin whose length differs from the vertex count is dropped whole, not padded.
    stored.skin.resize(3);                                                  // four vertices
    stored.withShapes = true;
    BlendShapeVertex delta;
    delta.index = 1;
    stored.shapes.vertices.push_back(delta);
    delta.index = 4; // not a vertex of the mesh
    stored.shapes.vertices.push_back(delta);
    delta.index = 2;
    stored.shapes.vertices.push_back(delta);
    stored.shapes.shapes.resize_initialized(2);
    // Covers all three deltas. Once the one for vertex 4 is removed, the count has to shrink to 2,
    // and the delta for vertex 2 moves up to slot 1.
    stored.shapes.shapes[0].firstVertex = 0, stored.shapes.shapes[0].vertexCount = 3;
    // 2 + 2 = 4 passes the three deltas, so the shape goes, and its full weight with it.
    stored.shapes.shapes[1].firstVertex = 2, stored.shapes.shapes[1].vertexCount = 2; // passes the deltas
    stored.shapes.fullWeights.resize_initialized(2, 100.0f);
    stored.shapes.channels.resize(2);
    stored.shapes.channels[0].frameIndex = 0, stored.shapes.channels[0].frameCount = 1;
    // 1 + 2 = 3 passes the two stored shapes, so this channel is dropped; the first, 0 + 1, fits.
    stored.shapes.channels[1].frameIndex = 1, stored.shapes.channels[1].frameCount = 2; // passes the shapes

    ConsoleCapture console;
    SafeReadInto(stored, mesh);
    EXPECT_EQ(mesh.GetSubMesh(0).indexCount, 2u);
    EXPECT_EQ(mesh.GetSubMesh(1).indexCount, 0u);
    EXPECT_EQ(mesh.GetSubMesh(2).indexCount, 6u);
    EXPECT_TRUE(mesh.GetBoneWeightsArray().empty());
    const BlendShapeData& shapes = mesh.GetBlendShapes();
    ASSERT_EQ(shapes.vertices.size(), 2u);
    EXPECT_EQ(shapes.vertices[1].index, 2u);
    ASSERT_EQ(shapes.shapes.size(), 1u);
    EXPECT_EQ(shapes.shapes[0].vertexCount, 2u);
    EXPECT_EQ(shapes.fullWeights.size(), 1u);
    EXPECT_EQ(shapes.channels.size(), 1u);
    // One message per field, however many entries were wrong: two of the sub-meshes are cut, yet
    // m_SubMeshes is named once.
    for (const char* field : {"m_SubMeshes", "m_Skin", "m_Shapes.vertices", "m_Shapes.shapes", "m_Shapes.channels"})
    {
        EXPECT_EQ(console.Count(field), 1u) << field;
    }
    EXPECT_TRUE(console.Contains("Broken"));
}
