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

std::vector<uint8_t> WriteMesh(Mesh& mesh)
{
    dynamic_array<uint8_t> buffer;
    MemoryCacheWriter sink(buffer);
    StreamedBinaryWriter writer;
    writer.GetCachedWriter().Attach(&sink);
    mesh.Transfer(writer);
    writer.GetCachedWriter().Finish();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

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

TEST_F(SampleMeshTest, ListedChannelsAndSubMeshes)
{
    std::string error;
    ASSERT_TRUE(Build({{"positions", "[0 0 0, 1 0 0, 0 1 0, 1 1 0]"},
                       {"colours", "[255 0 0 255, 0 255 0 255, 0 0 255 255, 1 2 3 4]"},
                       {"submesh", "[0, 1, 2]"},
                       {"submesh", "[1, 3, 2]"}},
                      error))
        << error;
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
        {{{"primitive", "torus"}}, "line 10: Mesh.primitive: the primitives are cube, quad, plane, sphere, icosahedron, icosphere and pyramid"},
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
    std::vector<ColorRGBA32> colours(24);
    for (uint32_t i = 0; i < 24; ++i)
        colours[i] = ColorRGBA32(uint8_t(i), uint8_t(2 * i), 3, 4);
    m_Mesh->SetColors(colours.data(), 24);
    const std::vector<uint8_t> native = WriteMesh(*m_Mesh);

    // The big-endian file: raw arrays turned as a big-endian writer holds them, then every
    // scalar of the stored form turned by the tree.
    Mesh* other = static_cast<Mesh*>(Object::Produce(ClassID(Mesh), 0, kMemBaseObject, kCreateObjectDefault));
    ReadMesh<StreamedBinaryReader>(native, *other, kSwapEndianess);
    std::vector<uint8_t> big = WriteMesh(*other);
    TypeTree tree;
    BuildTypeTreeOfObject(*m_Mesh, tree, 0);
    ASSERT_TRUE(SwapObjectDataByTree(tree, big, true));
    ASSERT_NE(big, native);

    ReadMesh<SwappingStreamedBinaryReader>(big, *other);
    EXPECT_EQ(WriteMesh(*other), native);
    ColorRGBA32 back[24];
    other->GetColors(back);
    EXPECT_EQ(back[23], colours[23]);
    DeleteObject(other);
}
