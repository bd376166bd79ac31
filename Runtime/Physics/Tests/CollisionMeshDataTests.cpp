// Collision meshes from Mesh assets: the memory stream's growth and reads, extraction of strips,
// refused topologies and non-readable meshes, welding, the cooking parameters, and kit meshes
// from cooked bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/Tests/PhysicsMeshFixture.h"

namespace
{
using namespace physicstest;

// Checks the way from a Mesh asset to a kit collision mesh, one stage at a time.
// ExtractCollisionData turns a mesh into welded positions and a plain triangle list,
// CreateKitCollisionMesh cooks that into a kit mesh, and the module's CookMesh and
// CreateMeshFromCookedData do the same in two steps with a byte buffer in between. Refusals are
// checked through their return values and the exact texts in the fixture's Errors() list, which
// tests clear when earlier messages would get in the way. Kit meshes that a test creates are its
// own to release.
class CollisionMeshDataTest : public PhysicsMeshTest
{
protected:
    // Copies the indices into a std::vector, so they can be compared with a literal list. The
    // check is an EXPECT because GoogleTest's ASSERT macros can't be used in a function that
    // returns a value.
    std::vector<uint16_t> Triangles(Mesh& mesh)
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        EXPECT_TRUE(ExtractCollisionData(mesh, positions, indices));
        return std::vector<uint16_t>(indices.begin(), indices.end());
    }
    // The points zigzag between y 0 and 1. All are distinct, so welding leaves the indices as they
    // are, and no three neighbours lie on one line.
    static std::vector<Vector3f> Row(int count)
    {
        std::vector<Vector3f> row;
        for (int i = 0; i < count; ++i)
            row.push_back(Vector3f(float(i), float(i % 2), 0));
        return row;
    }
};

TEST_F(CollisionMeshDataTest, TheStreamGrowsBy4096OrTwiceTheCountAndReadsStopAtTheWrittenLength)
{
    // Growth is added to the present capacity and is the larger of 4096 and twice the count being
    // written. Ten bytes add 4096. The 5000 bytes no longer fit behind the 20 already there, so
    // they add 10000, which makes 14096.
    MemoryStream stream(0u);
    const std::vector<uint8_t> small(10, 7), large(5000, 9);
    EXPECT_EQ(stream.write(small.data(), 10), 10u);
    EXPECT_EQ(stream.GetCapacity(), 4096u);
    stream.write(small.data(), 10);
    EXPECT_EQ(stream.GetCapacity(), 4096u) << "in place while it fits";
    stream.write(large.data(), 5000);
    EXPECT_EQ(stream.GetCapacity(), 4096u + 10000u);
    EXPECT_EQ(stream.GetWrittenLength(), 5020u);

    std::vector<uint8_t> back(20000);
    // Reading keeps its own position, apart from writing. It starts at the first byte, and after
    // 20 bytes 5020 - 20 = 5000 are left, however many are asked for.
    EXPECT_EQ(stream.read(back.data(), 20), 20u);
    EXPECT_EQ(back[19], 7);
    EXPECT_EQ(stream.read(back.data(), 20000), 5000u) << "never the bytes past the written length";
    EXPECT_EQ(stream.read(back.data(), 1), 0u);

    const uint8_t owned[3] = {1, 2, 3};
    // Reads directly from a given array: a request for 8 stops after the 3 bytes that exist.
    MemoryStream over(owned, 3);
    uint8_t read[8] = {};
    EXPECT_EQ(over.read(read, 8), 3u);
    EXPECT_EQ(read[2], 3);
}

TEST_F(CollisionMeshDataTest, StripsBecomeTrianglesWithEverySecondReversedAndDegenerateOnesDropped)
{
    // The second triangle of the strip is 1, 2, 3 and comes out as 2, 1, 3, so both face the same
    // way.
    EXPECT_EQ(Triangles(MakeMesh("strip", Row(4), {0, 1, 2, 3}, kMeshTopologyTriangleStrip)),
              (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    // The triangles 0, 1, 1 and 1, 1, 2 have a repeated index and are dropped, but they still
    // count for the alternation. The remaining one is third in the strip and therefore not
    // reversed.
    EXPECT_EQ(Triangles(MakeMesh("degenerate", Row(4), {0, 1, 1, 2, 3}, kMeshTopologyTriangleStrip)),
              (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(CollisionMeshDataTest, RefusedTopologiesAndMissingIndicesNameTheSubmeshAndTheMesh)
{
    struct Case
    {
        MeshTopology topology;
        const char* message;
    } cases[] = {
        {kMeshTopologyQuads,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked \"Keep Quads\" on your model's "
         "Import Settings. , Mesh asset path \"\" Mesh name \"Odd\""},
        {kMeshTopologyLines,
         "Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Lines\". Please use either "
         "\"TriangleStrip\" or \"Triangles\". , Mesh asset path \"\" Mesh name \"Odd\""},
    };
    for (const Case& c : cases)
    {
        // Drops the messages of the previous round, so the comparison below sees just this mesh's
        // text.
        Errors().clear();
        Mesh& mesh = MakeMesh("Odd", Row(4), {0, 1, 2, 3}, c.topology);
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        EXPECT_FALSE(ExtractCollisionData(mesh, positions, indices));
        EXPECT_EQ(Errors(), std::vector<std::string>{c.message});
        // The kit mesh is refused along with the extraction. This comes after the comparison,
        // since the second attempt may log again.
        EXPECT_EQ(CreateKitCollisionMesh(mesh, false, Matrix4x4f(), 0), nullptr);
    }

    Errors().clear();
    Mesh& bare = MakeMesh("Bare", Row(3), {});
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    EXPECT_FALSE(ExtractCollisionData(bare, positions, indices));
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Failed getting triangles. Submesh 0 has no indices. , Mesh asset path \"\" Mesh name \"Bare\""});

    Errors().clear();
    // This mesh has no indices either, yet nothing is logged, so the vertex count must be looked
    // at before the submeshes.
    EXPECT_FALSE(ExtractCollisionData(MakeMesh("Empty", {}, {}), positions, indices));
    EXPECT_TRUE(Errors().empty()) << "no vertices is silent";
}

TEST_F(CollisionMeshDataTest, ANonReadableMeshIsRefusedWithItsDescription)
{
    Mesh& mesh = MakeSquare("Locked");
    mesh.SetIsReadable(false);
    GameObject& owner = MakeGameObject("Owner");
    // The owner is what puts the scene path in front of the asset path in the message; the meshes
    // above have none and show the asset part alone.
    mesh.SetOwnerFilter(owner.GetTransform().GetInstanceID());
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    EXPECT_FALSE(ExtractCollisionData(mesh, positions, indices));
    EXPECT_EQ(Errors(), std::vector<std::string>{"CollisionMeshData couldn't be created because the mesh has been "
                                                 "marked as non-accessible. Scene hierarchy path \"Owner\", Mesh asset "
                                                 "path \"\" Mesh name \"Locked\""});
}

TEST_F(CollisionMeshDataTest, BitEqualPositionsWeldAndALastBitDifferenceDoesNot)
{
    const Vector3f a(0.1f, 0.2f, 0.3f);
    // Adding 1 to the bits of a positive float gives the next larger float, the smallest
    // difference a position can have.
    const Vector3f nextBit(std::bit_cast<float>(std::bit_cast<uint32_t>(0.1f) + 1), 0.2f, 0.3f);
    // Vertex 2 repeats vertex 0 and disappears, so vertices 3 and 4 move down to 2 and 3. The
    // indices 0, 1, 4, 2, 3, 4 become 0, 1, 3, 0, 2, 3.
    Mesh& mesh = MakeMesh("welded", {a, Vector3f(1, 0, 0), a, nextBit, Vector3f(0, 1, 0)}, {0, 1, 4, 2, 3, 4});
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    ASSERT_TRUE(ExtractCollisionData(mesh, positions, indices));
    EXPECT_EQ(positions.size(), 4u);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 1, 3, 0, 2, 3}));
}

TEST_F(CollisionMeshDataTest, TheMatrixIsBakedWhenTheTypeBitsSaySoAndAMirrorFlipsTheTriangles)
{
    Mesh& mesh = MakeSquare();
    Matrix4x4f scale;
    // One negative axis makes the matrix a mirror, which turns the triangles inside out unless
    // their order is flipped. The translation is there to show that it is left out: with it, x
    // would be 2 + 5 = 7.
    scale.SetTRS(Vector3f(5, 5, 5), Quaternionf(0, 0, 0, 1), Vector3f(2, -1, 3));
    auto* plain = static_cast<pkit::TriangleMesh*>(CreateKitCollisionMesh(mesh, false, scale, 0));
    auto* baked = static_cast<pkit::TriangleMesh*>(CreateKitCollisionMesh(mesh, false, scale, 2 | kScaleTypeMirrors));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(baked, nullptr);
    EXPECT_EQ(plain->getVertices()[2].x, 1) << "type 0 leaves the positions as they are";
    EXPECT_EQ(baked->getVertices()[2].x, 2) << "no translation";
    EXPECT_EQ(baked->getVertices()[2].z, 3);
    EXPECT_EQ(plain->getTriangles()[1], 1u);
    EXPECT_NE(baked->getTriangles()[1], 1u) << "the winding is flipped";
    plain->release();
    baked->release();

    auto* hull = static_cast<pkit::ConvexMesh*>(CreateKitCollisionMesh(MakeCube(), true, Matrix4x4f(), 0));
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    hull->release();
}

TEST_F(CollisionMeshDataTest, CookMeshKeepsTheCookingParametersAfterSuccessAndFailure)
{
    pkit::Cooking* cooking = GetDynamicsCooking();
    pkit::CookingParams params = cooking->getParams();
    // A platform other than the one cooked for below, so parameters left behind by CookMesh would
    // show.
    params.targetPlatform = pkit::PlatformTarget::eXENON;
    cooking->setParams(params);

    std::vector<uint8_t> bytes;
    m_Module.CookMesh(MakeSquare(), false, int(pkit::PlatformTarget::eARM), bytes);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(cooking->getParams().targetPlatform, pkit::PlatformTarget::eXENON);
    auto* mesh = static_cast<pkit::TriangleMesh*>(m_Module.CreateMeshFromCookedData(false, bytes.data(), int(bytes.size())));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 2u);
    m_Module.ReleaseTriangleMesh(mesh);

    // The buffer still holds the first mesh's bytes. A failed cook must not leave them looking
    // like a result, and the capacity of 0 shows that the memory is released, not just cleared.
    m_Module.CookMesh(MakeMesh("quads", Row(4), {0, 1, 2, 3}, kMeshTopologyQuads), false, 3, bytes);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(bytes.capacity(), 0u);
    EXPECT_EQ(cooking->getParams().targetPlatform, pkit::PlatformTarget::eXENON);
}

TEST_F(CollisionMeshDataTest, CorruptCookedBytesGiveNullWithTheKitsError)
{
    std::vector<uint8_t> bytes;
    m_Module.CookMesh(MakeSquare(), false, 0, bytes);
    ASSERT_GT(bytes.size(), 8u);
    // Cuts the end off valid data; the size check above makes sure that enough is left to do so.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 5);
    const uint8_t garbage[] = {'P', 'K', 'C', 'M', 0xFF, 0xFF, 0xFF};
    Errors().clear();
    EXPECT_EQ(m_Module.CreateMeshFromCookedData(false, cut.data(), int(cut.size())), nullptr);
    EXPECT_EQ(m_Module.CreateMeshFromCookedData(true, garbage, int(sizeof garbage)), nullptr);
    EXPECT_EQ(m_Module.CreateMeshFromCookedData(true, bytes.data(), int(bytes.size())), nullptr)
        << "triangle data is no convex mesh";
    EXPECT_EQ(m_Module.CreateMeshFromCookedData(false, garbage, -1), nullptr);
    // Four calls are refused but only three messages appear, so one refusal is silent.
    ASSERT_EQ(Errors().size(), 3u);
    for (const std::string& error : Errors())
        EXPECT_NE(error.find("Cooked collision mesh data is invalid"), std::string::npos) << error;
    // Null has to be accepted as nothing to free.
    m_Module.FreeBuffer(nullptr);
}
} // namespace
