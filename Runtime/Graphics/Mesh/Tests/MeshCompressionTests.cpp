/*
 * Checks what CompressMesh stores, what DecompressMesh rebuilds from it and what it refuses. The
 * round-trip tests compress a mesh built by hand, decompress it into a second one and compare
 * within the error that the bit counts allow. The other tests fill a CompressedMesh directly,
 * through PackFloats and TwoVertices or by setting item counts, so they can describe data that
 * CompressMesh would not be asked to produce. For refused data the target mesh starts as a quad,
 * and the quad must still be there afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Graphics/Mesh/MeshCompression.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Slot k names bone k + 1, so no slot in use has bone 0 and a 0 read back can only mean an empty
// slot.
BoneInfluence Weights(float w0, float w1, float w2, float w3)
{
    BoneInfluence b;
    const float w[4] = {w0, w1, w2, w3};
    for (int k = 0; k < 4; ++k)
    {
        b.weight[k] = w[k];
        b.boneIndex[k] = k + 1;
    }
    return b;
}

std::vector<uint32_t> Ints(const PackedBitVectorInt& packed)
{
    std::vector<uint32_t> out(packed.Count());
    packed.Unpack(out.data());
    return out;
}

// The values are one flat run of single floats, so a position takes three items and the item count
// is the number of floats, not of vertices.
void PackFloats(PackedBitVectorFloat& packed, std::vector<float> values, int bits = 16)
{
    packed.Pack(values.data(), 1, sizeof(float), int(values.size()), bits, false);
}

/// Two vertices at the origin and at (1, 1, 1).
CompressedMesh TwoVertices()
{
    CompressedMesh c;
    PackFloats(c.m_Vertices, {0, 0, 0, 1, 1, 1});
    return c;
}
} // namespace

// Weights are stored in thirty-firsts and a vertex's list ends once its sum reaches 31 or three
// weights are stored. Halves are 15.5 each and become 15 and 16, which add up to 31. Quarters are
// 7.75 each and become 7, 7, 7; the fourth is not stored but comes back as the rest, 31 - 21 = 10.
// Its bone index is still stored, which is why that case has three weights and four bones.
TEST_F(MeshTest, SkinWeightsQuantiseToThirtyFirstsThatAddUp)
{
    struct Case
    {
        BoneInfluence in;
        std::vector<uint32_t> weights;
        std::vector<uint32_t> bones;
        float out[4];
    } cases[] = {
        {Weights(0.5f, 0.5f, 0, 0), {15, 16}, {1, 2}, {15 / 31.0f, 16 / 31.0f, 0, 0}},
        {Weights(0.25f, 0.25f, 0.25f, 0.25f), {7, 7, 7}, {1, 2, 3, 4}, {7 / 31.0f, 7 / 31.0f, 7 / 31.0f, 10 / 31.0f}},
        {Weights(1, 0, 0, 0), {31}, {1}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = Make();
        const Vector3f position(0, 0, 0);
        mesh.SetVertices(&position, 1);
        mesh.SetBoneWeights(&c.in, 1);
        CompressedMesh compressed;
        CompressMesh(compressed, mesh, GetMeshCompressionSettings(1));
        EXPECT_EQ(Ints(compressed.m_Weights), c.weights);
        EXPECT_EQ(Ints(compressed.m_BoneIndices), c.bones);

        Mesh& back = Make();
        ASSERT_TRUE(DecompressMesh(compressed, back));
        ASSERT_EQ(back.GetBoneWeightsArray().size(), 1u);
        const BoneInfluence& out = back.GetBoneWeightsArray()[0];
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(out.weight[k], c.out[k]) << k;
            // Slots past the stored bones must come back as bone 0, not as the k + 1 that went in.
            EXPECT_EQ(out.boneIndex[k], k < int(c.bones.size()) ? k + 1 : 0) << k;
        }
    }
}

TEST_F(MeshTest, CompressedGeometryComesBackWithinEachLevelsQuantisation)
{
    Mesh& mesh = Make();
    const Vector3f positions[3] = {{-1, 0, 2}, {3, 1, 0}, {0.25f, -2, 1}};
    mesh.SetVertices(positions, 3);
    const Vector3f normals[3] = {{0, 0, 1}, {0.6f, 0, -0.8f}, {0, 1, 0}};
    mesh.SetNormals(normals, 3);
    const Vector4f tangents[3] = {{1, 0, 0, 1}, {0, 0.6f, 0.8f, -1}, {0, 0, -1, 1}};
    mesh.SetTangents(tangents, 3);
    const Vector2f uvs[3] = {{0, 0}, {4, 1}, {0.5f, 2}};
    mesh.SetUV(0, uvs, 3);
    const ColorRGBA32 colours[3] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 128, 0, 255),
                                    ColorRGBA32(0, 0, 255, 0)};
    mesh.SetColors(colours, 3);
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh.SetTriangles(indices, 3, 0));

    for (int level = 1; level <= 3; ++level)
    {
        const MeshCompressionSettings& bits = GetMeshCompressionSettings(level);
        CompressedMesh compressed;
        CompressMesh(compressed, mesh, bits);
        // The single nibble 5 stands for a channel 0 of two floats, as in the 0x65 of the texture
        // channel test.
        EXPECT_EQ(compressed.m_UVInfo, 0x5u);
        EXPECT_EQ(compressed.m_UV.GetBitSize(), bits.uvBits + 2) << "a range of 4 adds two bits";
        Mesh& back = Make();
        ASSERT_TRUE(DecompressMesh(compressed, back));
        EXPECT_EQ(back.GetAvailableChannels(), mesh.GetAvailableChannels());

        Vector3f out[3];
        back.GetVertices(out);
        // Positions share one range over x, y and z: the smallest component is -2 and the largest
        // 3, hence 5. Rounding to the nearest step errs by at most half a step, and 0.51 leaves a
        // little room for float error.
        const float step = 5.0f / float((1u << bits.positionBits) - 1);
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[v][k], positions[v][k], step * 0.51f) << level << " " << v;
        Vector3f outNormals[3];
        back.ExtractChannel(kShaderChannelNormal, {kChannelFormatFloat, 3}, outNormals);
        Vector4f outTangents[3];
        back.ExtractChannel(kShaderChannelTangent, {kChannelFormatFloat, 4}, outTangents);
        for (int v = 0; v < 3; ++v)
        {
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(outNormals[v][k], normals[v][k], 0.1f) << level << " " << v;
                EXPECT_NEAR(outTangents[v][k], tangents[v][k], 0.1f) << level << " " << v;
            }
            // The tangent's w is a bare sign, so it has to come back exactly while the direction
            // may drift.
            EXPECT_EQ(outTangents[v].w, tangents[v].w);
        }
        ColorRGBA32 outColours[3];
        back.GetColors(outColours);
        // Colours 0 and 2 hold only 0 and 255, the ends of the range, which survive any bit count.
        // Colour 1 has a 128, which a few bits cannot hold exactly, so it is not compared.
        EXPECT_EQ(outColours[0], colours[0]);
        EXPECT_EQ(outColours[2], colours[2]);
        // Sub-meshes are stored beside the compressed data; the index buffer is rebuilt.
        EXPECT_TRUE(back.GetSharedMeshData().indexBuffer == mesh.GetSharedMeshData().indexBuffer);
    }
}

// Only x and y of a normal are packed, and z is rebuilt from the unit length with a stored sign.
// Here both z values are negative, so the signs are all alike and take 0 bits each. The decoder
// must still give -0.8 and -1 rather than their positive twins.
TEST_F(MeshTest, NormalsThatAllFaceAwayNeedNoSignBits)
{
    Mesh& mesh = Make();
    const Vector3f positions[2] = {{0, 0, 0}, {1, 0, 0}};
    mesh.SetVertices(positions, 2);
    const Vector3f normals[2] = {{0.6f, 0, -0.8f}, {0, 0, -1}};
    mesh.SetNormals(normals, 2);
    CompressedMesh compressed;
    CompressMesh(compressed, mesh, GetMeshCompressionSettings(1));
    EXPECT_EQ(compressed.m_NormalSigns.GetBitSize(), 0);
    Mesh& back = Make();
    ASSERT_TRUE(DecompressMesh(compressed, back));
    Vector3f out[2];
    back.ExtractChannel(kShaderChannelNormal, {kChannelFormatFloat, 3}, out);
    EXPECT_NEAR(out[0].z, -0.8f, 0.01f);
    EXPECT_FLOAT_EQ(out[1].z, -1.0f);
}

TEST_F(MeshTest, DecompressionLaysTextureChannelsAndColourFormatsFromTheData)
{
    CompressedMesh c = TwoVertices();
    c.m_UVInfo = 0x65; // channel 0 of 2 floats, channel 1 of 3
    // With two vertices, channel 0 takes the first 2 x 2 = 4 items and channel 1 the remaining 2 x
    // 3 = 6, so its values run from 10 to 15.
    PackFloats(c.m_UV, {0, 1, 2, 3, 10, 11, 12, 13, 14, 15});
    // The 1.5 lies outside [0, 1], so the colours have to stay floats.
    PackFloats(c.m_FloatColors, {0, 0.5f, 1, 1, 1.5f, 0, 0, 1});
    Mesh& mesh = Make();
    ASSERT_TRUE(DecompressMesh(c, mesh));
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0).dimension, 2);
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 3);
    float uv1[6];
    mesh.GetUV(1, uv1, 3);
    EXPECT_NEAR(uv1[0], 10, 1e-3f);
    EXPECT_NEAR(uv1[5], 15, 1e-3f);
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatFloat);
    ColorRGBAf colours[2];
    mesh.GetColors(colours);
    EXPECT_NEAR(colours[1].r, 1.5f, 1e-3f);

    // Colours within [0, 1] become bytes, with rounding.
    PackFloats(c.m_FloatColors, {0, 0.5f, 1, 1, 1, 0, 0, 1});
    ASSERT_TRUE(DecompressMesh(c, mesh));
    EXPECT_EQ(mesh.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);
    ColorRGBA32 bytes[2];
    mesh.GetColors(bytes);
    // 0.5 x 255 is 127.5, which rounds to 128; truncation would give 127.
    EXPECT_EQ(bytes[0], ColorRGBA32(0, 128, 255, 255));

    // Before the channel info existed: twice as many items mean two channels of 2; any other
    // count is channel 0, filled as far as the items go.
    c.m_UVInfo = 0;
    // Eight items for two vertices are four each, twice what one channel of 2 needs.
    PackFloats(c.m_UV, {0, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(DecompressMesh(c, mesh));
    EXPECT_EQ(mesh.GetAvailableChannels() & 0x18u, 0x18u);
    // Three items hold one whole pair, 4 and 8, for the first vertex. The odd 6 is not used, so
    // the second vertex reads 0, 0.
    PackFloats(c.m_UV, {4, 8, 6});
    ASSERT_TRUE(DecompressMesh(c, mesh));
    EXPECT_EQ(mesh.GetAvailableChannels() & 0x18u, 0x08u);
    float uv0[4];
    mesh.GetUV(0, uv0, 2);
    EXPECT_NEAR(uv0[0], 4, 1e-3f);
    EXPECT_NEAR(uv0[1], 8, 1e-3f);
    EXPECT_EQ(uv0[2], 0.0f) << "no items for the second vertex";
    EXPECT_EQ(uv0[3], 0.0f);
}

// Each case spoils a valid two-vertex mesh in one respect. The target already holds a quad of 4
// vertices and 12 bytes of indices, so a decoder that wrote anything before finding the error
// would be seen.
TEST_F(MeshTest, CorruptCompressedMeshesLeaveTheMeshAlone)
{
    struct Case
    {
        const char* what;
        void (*spoil)(CompressedMesh&);
    } cases[] = {
        {"9 positions, 4 normals",
         [](CompressedMesh& c) {
             // Nine positions are three vertices, while four normal items are two.
             PackFloats(c.m_Vertices, {0, 0, 0, 1, 1, 1, 2, 2, 2});
             PackFloats(c.m_Normals, {0, 0, 1, 1});
         }},
        {"positions not a multiple of 3", [](CompressedMesh& c) { PackFloats(c.m_Vertices, {0, 1, 2, 3}); }},
        {"bit size above 32", [](CompressedMesh& c) { c.m_Vertices.m_BitSize = 33; }},
        {"data too short", [](CompressedMesh& c) { c.m_Vertices.m_Data.resize_uninitialized(5); }},
        {"uv items against the info",
         [](CompressedMesh& c) {
             // Two floats for each of two vertices would be four items; three are given.
             c.m_UVInfo = 0x5;
             PackFloats(c.m_UV, {0, 1, 2});
         }},
        {"weights for one vertex of two",
         [](CompressedMesh& c) {
             // A weight of 31 completes the first vertex, and nothing is left for the second.
             const uint32_t weights[1] = {31}, bones[1] = {0};
             c.m_Weights.Pack(weights, 1);
             c.m_BoneIndices.Pack(bones, 1);
         }},
        {"bone indices left over",
         [](CompressedMesh& c) {
             // Each 31 ends its vertex after one bone, so two bone indices are used and the third
             // belongs to no vertex.
             const uint32_t weights[2] = {31, 31}, bones[3] = {0, 0, 1};
             c.m_Weights.Pack(weights, 2);
             c.m_BoneIndices.Pack(bones, 3);
         }},
        {"index not below the vertex count",
         [](CompressedMesh& c) {
             // Two vertices allow only the indices 0 and 1.
             const uint16_t indices[3] = {0, 1, 2};
             c.m_Triangles.Pack(indices, 3);
         }},
        {"colours for one vertex", [](CompressedMesh& c) { PackFloats(c.m_FloatColors, {0, 0, 0, 1}); }},
        {"tangent signs missing", [](CompressedMesh& c) { PackFloats(c.m_Tangents, {0, 1, 1, 0}); }},
        {"normal signs missing", [](CompressedMesh& c) { PackFloats(c.m_Normals, {0, 1, 1, 0}); }},
        // Bit size 0 needs no data, so these claim their counts in a few bytes.
        {"more vertices than a mesh may have",
         [](CompressedMesh& c) {
             c.m_Vertices = PackedBitVectorFloat();
             // 65536 vertices, one above the 65535 that still decode in the next test.
             c.m_Vertices.m_NumItems = 3 * 65536;
         }},
        {"indices beyond the decoding budget",
         [](CompressedMesh& c) {
             c.m_Vertices = PackedBitVectorFloat();
             // The vertex count is at its limit and valid, so it is the index count, about 67
             // million, that has to cause the refusal.
             c.m_Vertices.m_NumItems = 3 * 65535;
             c.m_Triangles.m_NumItems = 1u << 26;
         }},
    };
    for (const Case& c : cases)
    {
        Mesh& mesh = Make();
        MakeQuad(mesh);
        CompressedMesh compressed = TwoVertices();
        c.spoil(compressed);
        ConsoleCapture console;
        EXPECT_FALSE(DecompressMesh(compressed, mesh)) << c.what;
        EXPECT_TRUE(console.Contains("Corrupt compressed mesh")) << c.what;
        EXPECT_EQ(mesh.GetVertexCount(), 4u) << c.what;
        EXPECT_EQ(mesh.GetSharedMeshData().indexBuffer.size(), 12u) << c.what;
    }
}

// The stored form of fuzz/corpus/mesh/bit-size-zero-counts.compressed: 4M vertices and 64M
// indices in 164 bytes.
TEST_F(MeshTest, ACompressedMeshClaimingMillionsOfVerticesIsRefusedBeforeDecoding)
{
    CompressedMesh c;
    // 3 x 4194304 items, which is 4194304 vertices.
    c.m_Vertices.m_NumItems = 3u << 22;
    c.m_Triangles.m_NumItems = 1u << 26;
    Mesh& mesh = Make();
    MakeQuad(mesh);
    ConsoleCapture console;
    EXPECT_FALSE(DecompressMesh(c, mesh));
    EXPECT_TRUE(console.Contains("Corrupt compressed mesh"));
    EXPECT_EQ(mesh.GetVertexCount(), 4u);

    // The engine's limit itself decodes.
    c.m_Vertices.m_NumItems = 3 * 65535;
    // With a bit size of 0 the six indices are all 0, which is below the vertex count.
    c.m_Triangles.m_NumItems = 6;
    ASSERT_TRUE(DecompressMesh(c, mesh));
    EXPECT_EQ(mesh.GetVertexCount(), 65535u);
}

// Level 0 has -1 for its position bits. Comparing addresses shows that level 7 gets the very row
// of level 3, not a copy with equal numbers.
TEST_F(MeshTest, CompressionLevelsAboveThreeUseTheLevelThreeRow)
{
    EXPECT_EQ(GetMeshCompressionSettings(0).positionBits, -1);
    EXPECT_EQ(GetMeshCompressionSettings(2).uvBits, 10);
    EXPECT_EQ(&GetMeshCompressionSettings(7), &GetMeshCompressionSettings(3));
    EXPECT_EQ(GetMeshCompressionSettings(3).colorBits, 4);
}
