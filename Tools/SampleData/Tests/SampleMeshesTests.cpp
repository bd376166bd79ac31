/*
 * Builds meshes from text lines with BuildSampleMesh and checks their counts, channels, bounds,
 * winding and error messages, then sends one through both byte orders. The fixture supplies a
 * fresh Mesh per test and its Build helper numbers lines from 10. WriteMesh and ReadMesh run the
 * same Mesh::Transfer with different stream types, so bytes written by one can be fed to the other
 * and compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"
#include "Tools/SampleData/SampleMeshes.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
class SampleMeshTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The class may be registered once per process, so an existing RTTI entry means there is
        // nothing to do; otherwise the derivation table has to take in the new class before a Mesh
        // is produced.
        if (!Object::GetClassRTTI(ClassID(Mesh)))
        {
            RegisterClass_Mesh();
            Object::BuildDerivationTable();
        }
    }
    void SetUp() override
    {
        m_Mesh = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override { DeleteObject(m_Mesh); }

    bool Build(std::vector<std::pair<std::string, std::string>> lines, std::string& error)
    {
        std::vector<SampleFieldLine> fields;
        int line = 10;
        for (auto& [path, value] : lines)
            fields.push_back({path, value, line++});
        return BuildSampleMesh(*m_Mesh, fields, error);
    }

    Mesh* m_Mesh = nullptr;
};

// Serializes the mesh to plain bytes, which lets tests compare two meshes field by field with one
// vector comparison.
std::vector<uint8_t> WriteMesh(Mesh& mesh)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter sink(buffer);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    mesh.Transfer(writer);
    // Finish ends the cached writing before the buffer is copied; bytes still held in the cache
    // would otherwise be absent from the result.
    writer.GetCachedWriter().Finish();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Loads bytes into an existing mesh. The Reader type and flags choose how byte order is treated;
// the caller keeps ownership of the mesh, and the source lives only for this call, so it is
// detached before returning.
template <class Reader>
void ReadMesh(const std::vector<uint8_t>& bytes, Mesh& mesh, uint32_t flags = 0)
{
    MemoryCacheReader source(bytes.data(), bytes.size());
    Reader reader(flags);
    reader.GetCachedReader().Attach(&source, 0, bytes.size());
    mesh.Transfer(reader);
    reader.GetCachedReader().Detach();
}
} // namespace

TEST_F(SampleMeshTest, PrimitivesHaveTheirVerticesChannelsAndBounds)
{
    // Expected counts follow from the grids: a cube has 6 faces of 4 vertices and 6 indices,
    // giving 24 and 36. The plane has 11 × 11 = 121 vertices for 10 × 10 cells, hence 600 indices.
    // The sphere has 25 × 17 vertices around 24 × 16 cells, one more each way than the cells.
    // Extents are half sizes.
    struct Case
    {
        const char* name;
        uint32_t vertices;
        uint32_t indices;
        Vector3f extent;
    } cases[] = {
        {"cube", 24, 36, {0.5f, 0.5f, 0.5f}},
        {"quad", 4, 6, {0.5f, 0.5f, 0}},
        {"plane", 121, 600, {5, 0, 5}},
        {"sphere", 25 * 17, 24 * 16 * 6, {0.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases)
    {
        std::string error;
        // The m_Name line must be accepted without affecting the shape, since an object's fields
        // can mix both kinds of line.
        ASSERT_TRUE(Build({{"primitive", c.name}, {"m_Name", "ignored here"}}, error)) << error;
        EXPECT_EQ(m_Mesh->GetVertexCount(), c.vertices) << c.name;
        EXPECT_EQ(m_Mesh->GetAvailableChannels(), 0x0Bu) << c.name;
        std::vector<uint32_t> indices;
        m_Mesh->GetIndices(indices, 0);
        EXPECT_EQ(indices.size(), c.indices) << c.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m_Mesh->GetLocalAABB().m_Extent[k], c.extent[k], 1e-5f) << c.name << k;
    }
}

// The generated shapes: their vertex and index counts and bounds, and every triangle of the
// closed convex ones facing out, clockwise seen from outside as the cube's do, with vertex
// normals on its side.
TEST_F(SampleMeshTest, GeneratedShapesHaveTheirCountsBoundsAndOutwardFaces)
{
    // Extents are half the sizes on the line: "box 2 1 4" gives 1, 0.5, 2. A wheel's width lies
    // along x, so 0.4 becomes 0.2 there and its radius fills y and z. For N sides the round shapes
    // have 4(N + 1) vertices and 12N indices: 36 and 96 for 8. The creature's centre and extent
    // agree in y, which puts its lowest point at 0.
    struct Case
    {
        const char* line;
        uint32_t vertices;
        uint32_t indices;
        Vector3f centre, extent;
        bool convex;
    } cases[] = {
        {"box 2 1 4", 24, 36, {0, 0, 0}, {1, 0.5f, 2}, true},
        {"cylinder 0.5 2 8", 36, 96, {0, 0, 0}, {0.5f, 1, 0.5f}, true},
        {"wheel 1 0.4 16", 68, 192, {0, 0, 0}, {0.2f, 1, 1}, true},
        {"wing 4 1 0.2", 36, 60, {0, 0, 0}, {2, 0.1f, 0.5f}, true},
        {"grid 20 10 4", 25, 96, {0, 0, 0}, {10, 0, 5}, false},
        {"creature", 144, 216, {0, 0.5625f, 0.1375f}, {0.3f, 0.5625f, 0.6375f}, false},
    };
    for (const Case& c : cases)
    {
        std::string error;
        ASSERT_TRUE(Build({{"primitive", c.line}}, error)) << error;
        // Stops the test on a wrong count, because the arrays below are sized from the expected
        // count and GetVertices and GetNormals receive bare pointers.
        ASSERT_EQ(m_Mesh->GetVertexCount(), c.vertices) << c.line;
        EXPECT_EQ(m_Mesh->GetAvailableChannels(), 0x0Bu) << c.line;
        std::vector<uint32_t> indices;
        m_Mesh->GetIndices(indices, 0);
        EXPECT_EQ(indices.size(), c.indices) << c.line;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(m_Mesh->GetLocalAABB().m_Center[k], c.centre[k], 1e-5f) << c.line << " centre " << k;
            EXPECT_NEAR(m_Mesh->GetLocalAABB().m_Extent[k], c.extent[k], 1e-5f) << c.line << " extent " << k;
        }
        std::vector<Vector3f> positions(c.vertices), normals(c.vertices);
        m_Mesh->GetVertices(positions.data());
        m_Mesh->GetNormals(normals.data());
        int inward = 0, againstNormals = 0;
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const Vector3f a = positions[indices[t]], b = positions[indices[t + 1]], d = positions[indices[t + 2]];
            // The cross product follows the winding, so swapping two corners reverses it. A
            // triangle with no area gives zero and is counted as a failure by the <= 0 tests
            // below.
            const Vector3f face = Cross(b - a, d - a);
            // From the centre of a closed convex shape, a face pointing outwards has a positive
            // dot product with the direction to its own middle. The grid can't be tested this way:
            // its faces point along y while all its points have y = 0, so the product is 0.
            if (c.convex && Dot(face, (a + b + d) / 3.0f - c.centre) <= 0)
                ++inward;
            // Compares with the normal at the triangle's first corner, which also covers the grid
            // and the creature.
            if (Dot(face, normals[indices[t]]) <= 0)
                ++againstNormals;
        }
        EXPECT_EQ(inward, 0) << c.line;
        EXPECT_EQ(againstNormals, 0) << c.line;
    }
}

TEST_F(SampleMeshTest, ListedChannelsAndSubMeshes)
{
    std::string error;
    // Each submesh line adds one submesh in the order given, both indexing the same four vertices.
    ASSERT_TRUE(Build({{"positions", "[0 0 0, 1 0 0, 0 1 0, 1 1 0]"},
                       {"colours", "[255 0 0 255, 0 255 0 255, 0 0 255 255, 1 2 3 4]"},
                       {"submesh", "[0, 1, 2]"},
                       {"submesh", "[1, 3, 2]"}},
                      error))
        << error;
    // Exact equality also shows that no normals or texture coordinates are made up when the lines
    // don't list them.
    EXPECT_EQ(m_Mesh->GetAvailableChannels(), kShaderChannelVertexMask | kShaderChannelColorMask);
    ASSERT_EQ(m_Mesh->GetSubMeshCount(), 2);
    std::vector<uint32_t> indices;
    m_Mesh->GetIndices(indices, 1);
    EXPECT_EQ(indices, (std::vector<uint32_t>{1, 3, 2}));
    ColorRGBA32 colours[4];
    m_Mesh->GetColors(colours);
    EXPECT_EQ(colours[3], ColorRGBA32(1, 2, 3, 4));
}

TEST_F(SampleMeshTest, BadLinesNameTheLineAndTheReason)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> lines;
        const char* message;
    } cases[] = {
        {{{"primitive", "torus"}}, "line 10: Mesh.primitive: the primitives are cube, quad, plane, sphere, icosahedron"},
        {{{"primitive", "box 1 2"}}, "line 10: Mesh.primitive: expected box WIDTH HEIGHT DEPTH"},
        {{{"primitive", "box 1 2 -3"}}, "expected box WIDTH HEIGHT DEPTH, sizes above 0"},
        {{{"primitive", "box 1 2 nan"}}, "expected box WIDTH HEIGHT DEPTH"},
        {{{"primitive", "cylinder 1 2 2"}}, "a round primitive has 3 sides at least"},
        {{{"primitive", "wheel 1 2 2.5"}}, "expected wheel RADIUS WIDTH SIDES"},
        {{{"primitive", "grid 1 1 100000"}}, "a count up to 256"},
        {{{"primitive", "wing 1 1 1e9"}}, "at most 10000"},
        {{{"primitive", "creature 2"}}, "the primitive creature takes no sizes"},
        {{{"positions", "[0 0, 1 0]"}}, "line 10: Mesh.positions: a list of items of 3 numbers is expected"},
        {{{"positions", "[0 0 0]"}, {"colours", "[300 0 0 0]"}}, "line 11: Mesh.colours: colour components are bytes"},
        {{{"positions", "[0 0 0, 1 0 0]"}, {"normals", "[0 1 0]"}}, "Mesh: normals do not match the 2 positions"},
        {{{"positions", "[0 0 0]"}, {"submesh", "[0, 1.5, 0]"}}, "indices are whole numbers"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(Build(c.lines, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(SampleMeshTest, ACubeFromAFileOfTheOtherByteOrderEqualsTheNativeOne)
{
    std::string error;
    ASSERT_TRUE(Build({{"primitive", "cube"}}, error)) << error;
    // The channels of a colour differ for most vertices, so bytes reversed within a colour would
    // show; the largest value, 2 × 23 = 46, fits a byte.
    std::vector<ColorRGBA32> colours(24);
    for (uint32_t i = 0; i < 24; ++i)
        colours[i] = ColorRGBA32(uint8_t(i), uint8_t(2 * i), 3, 4);
    m_Mesh->SetColors(colours.data(), 24);
    const std::vector<uint8_t> native = WriteMesh(*m_Mesh);

    // The big-endian file: raw arrays turned as a big-endian writer holds them, then every
    // scalar of the stored form turned by the tree.
    Mesh* other = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    // Reading native bytes with the swap flag leaves the raw arrays reversed in memory, and
    // writing them out again keeps them so.
    ReadMesh<StreamedBinaryReader>(native, *other, kSwapEndianess);
    std::vector<uint8_t> big = WriteMesh(*other);
    TypeTree tree;
    BuildTypeTreeOfObject(*m_Mesh, tree, 0);
    ASSERT_TRUE(SwapObjectDataByTree(tree, big, true));
    // Guards against an empty proof: if swapping had changed nothing, the round trip below would
    // pass without testing it.
    ASSERT_NE(big, native);

    // Reuses the mesh that held the reversed arrays, so this read has to replace them for the next
    // comparison to hold.
    ReadMesh<SwappingStreamedBinaryReader>(big, *other);
    // Byte equality covers the whole stored form, including fields the test doesn't read one by
    // one.
    EXPECT_EQ(WriteMesh(*other), native);
    ColorRGBA32 back[24];
    other->GetColors(back);
    EXPECT_EQ(back[23], colours[23]);
    // TearDown deletes m_Mesh alone, so this second mesh is deleted here.
    DeleteObject(other);
}
