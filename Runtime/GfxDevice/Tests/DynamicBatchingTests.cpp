/*
 * Tests dynamic batching in three layers. First come the plain functions: eligibility, channel
 * masks, index writing and vertex transformation, the last against a scalar reference. Then a
 * CPU-backed device runs begin, add mesh and end, and the chunk it filled is read back. Last, fake
 * renderers go through the mesh renderers' walk, where batched draws appear as VBO chunks and in
 * the statistics, and the rest as DrawBuffers calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/Tests/CpuDynamicVBO.h"
#include "Runtime/Math/Matrix3x3.h"

namespace
{
// Two limits are at work. 301 vertices fail even with a single channel, so the vertex count has
// its own limit; below that, vertices times channels decides, where 900 passes and 1,200 does not.
TEST(DynamicBatching, EligibilityCountsVerticesAndChannels)
{
    const uint32_t three = kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelTexCoord0Mask;
    const uint32_t four = three | kShaderChannelColorMask;
    EXPECT_FALSE(CanDynamicBatch(301, true, kShaderChannelVertexMask));
    EXPECT_TRUE(CanDynamicBatch(300, true, three));  // 900
    EXPECT_FALSE(CanDynamicBatch(300, true, four));  // 1,200
    EXPECT_TRUE(CanDynamicBatch(225, true, four));   // 900
    EXPECT_FALSE(CanDynamicBatch(10, false, three)); // no vertex data
}

// Colour and the four texture coordinates are bits 2 to 6, and gaps between the lowest and highest
// one set are filled. 0x49 has bits 3 and 6, so bits 4 and 5 join and give 0x79. Position, normal
// and tangent, as in 0x83, pass through unchanged.
TEST(DynamicBatching, RunMaskJoinsColourAndTexCoordsIntoOneRun)
{
    struct Case
    {
        uint32_t required, expected;
    } cases[] = {
        {0x01, 0x01},
        {0x83, 0x83},
        {0x05, 0x05},                // colour alone
        {0x01 | 0x04 | 0x20, 0x3D}, // colour and uv2 pull in uv0 and uv1
        {0x01 | 0x08 | 0x40, 0x79}, // uv0 and uv3
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetDynamicBatchRunChannelMask(c.required)) << c.required;
}

std::vector<uint16_t> Write(std::initializer_list<std::vector<uint16_t>> meshes, GfxPrimitiveType topology,
                            int32_t baseStep)
{
    // Filled with a marker, so that an index counted but not written shows in the comparison.
    std::vector<uint16_t> out(256, 0xEEEE);
    uint32_t written = 0;
    int32_t vertices = 0;
    bool first = true;
    for (const std::vector<uint16_t>& mesh : meshes)
    {
        EXPECT_LE(GetDynamicBatchIndexCount(uint32_t(mesh.size()), topology, first) + written, out.size());
        // A strip join repeats the index written just before it, so that is passed along; the
        // first mesh has none and gets 0.
        const uint16_t last = written ? out[written - 1] : 0;
        const uint32_t n = WriteDynamicBatchIndices(out.data() + written, mesh.data(), uint32_t(mesh.size()),
                                                    topology, vertices, first, last);
        // The count is predicted from the same arguments, and must match what was written, since a
        // caller sizes its chunk by it.
        EXPECT_EQ(GetDynamicBatchIndexCount(uint32_t(mesh.size()), topology, first), n);
        written += n;
        // Moves by the caller's step, not by the mesh's size, so the step must be the vertex count
        // the indices assume.
        vertices += baseStep;
        first = false;
    }
    out.resize(written);
    return out;
}

TEST(DynamicBatching, StripsAreJoinedWithTwoIndicesAndOddStripsRepeatTheirLast)
{
    // The join repeats 3, the last index, and 4, the first of the second strip once its base of 4
    // is added. That makes 4 + 2 + 4 = 10 indices, and the triangles across the join have no area.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}),
              Write({{0, 1, 2, 3}, {0, 1, 2, 3}}, kPrimitiveTriangleStrip, 4));
    // Triangles in a strip alternate their winding, so an odd strip is padded to an even length;
    // otherwise the next one would start flipped.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2}), Write({{0, 1, 2}}, kPrimitiveTriangleStrip, 3));
    // The odd strip's repeat is the last index the next join starts from.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 2, 3, 3, 4, 5, 5}),
              Write({{0, 1, 2}, {0, 1, 2}}, kPrimitiveTriangleStrip, 3));
}

TEST(DynamicBatching, QuadsBecomeTrianglesAndTrianglesAreRebased)
{
    // Each quad a, b, c, d becomes a, b, c and a, c, d, so 8 indices grow to 12.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}),
              Write({{0, 1, 2, 3, 4, 5, 6, 7}}, kPrimitiveQuads, 8));
    // Odd counts and values that carry into the upper half of a 32-bit step.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0xFFFF, 0, 2, 1003, 1004, 1005}),
              Write({{0, 1, 2}, {0xFFFC, 0xFFFD, 0xFFFF}, {997, 998, 999}}, kPrimitiveTriangles, 3));
}

// --- TransformVertices against a plain reference -------------------------------------------

float UlpDistance(float a, float b)
{
    // For floats of one sign the bit patterns, read as integers, rise with the magnitude, so their
    // difference counts the representable steps between the two.
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Across the sign that difference means nothing. +0 and -0 still count as equal; any other
    // pair gets a distance no tolerance accepts.
    if ((ia < 0) != (ib < 0))
        return a == b ? 0.0f : 1e9f;
    // Widened to 64 bits so that the subtraction cannot overflow.
    return float(std::abs(int64_t(ia) - int64_t(ib)));
}

Matrix4x4f RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = d(rng);
    // In column-major order these four are the bottom row. Setting it to (0, 0, 0, 1) keeps the
    // matrix affine, as the reference below does no division by w.
    m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0.0f, m.m_Data[15] = 1.0f;
    return m;
}

void ReferencePoint(const Matrix4x4f& m, const float* p, float* out, bool translate)
{
    // Points take the translation; normals and tangents are directions and leave it out.
    for (int i = 0; i < 3; ++i)
        out[i] = m.m_Data[i] * p[0] + m.m_Data[4 + i] * p[1] + m.m_Data[8 + i] * p[2] +
                 (translate ? m.m_Data[12 + i] : 0.0f);
}

TEST(TransformVertices, EveryGroupAndCopyWidthMatchesAScalarReference)
{
    // The fixed seed makes a failure repeat with the same numbers.
    std::mt19937 rng(71);
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    // Group 0 has a position alone, group 1 adds a normal, group 2 a normal and a tangent. Each is
    // run with 0 to 24 copied bytes and with counts that include odd ones, where code working on
    // several vertices at a time has a remainder.
    for (int group = 0; group < 3; ++group)
        for (uint32_t words = 0; words <= 6; ++words)
            for (uint32_t count : {1u, 2u, 7u, 33u})
            {
                const bool normal = group >= 1, tangent = group == 2;
                // The last 4 bytes are padding that must not be copied, so source and output
                // strides differ. Group 2 with 2 words reads 12 + 12 + 8 + 16 + 4 = 52 bytes a
                // vertex and writes 48.
                const uint32_t stride = 12 + (normal ? 12 : 0) + 4 * words + (tangent ? 16 : 0) + 4;
                std::vector<float> source(count * stride / 4);
                for (float& f : source)
                    f = d(rng);
                const Matrix4x4f m = RandomMatrix(rng);
                const auto* bytes = reinterpret_cast<const uint8_t*>(source.data());
                // The tangent lies after the position, the normal and the copied words: with 2
                // words at 24 + 8 = 32.
                const int32_t tangentOffset = tangent ? int32_t(24 + 4 * words) : kTransformNoChannel;
                const uint32_t outSize = GetTransformedVertexSize(normal, tangent, 4 * words, 0);
                // One guard vertex past the end must stay untouched.
                std::vector<uint8_t> out((count + 1) * outSize, 0x5A);
                uint8_t* end = TransformVertices(out.data(), m, count, bytes, normal ? 12 : kTransformNoChannel,
                                                 tangentOffset, stride, bytes + (normal ? 24 : 12), 4 * words,
                                                 stride, 0);
                // The returned end is where a next mesh would go on writing, so it must lie
                // exactly count vertices ahead.
                ASSERT_EQ(out.data() + count * outSize, end);
                for (uint32_t v = 0; v < count; ++v)
                {
                    const float* in = source.data() + v * stride / 4;
                    const auto* o = reinterpret_cast<const float*>(out.data() + v * outSize);
                    float expected[3];
                    ReferencePoint(m, in, expected, true);
                    for (int i = 0; i < 3; ++i)
                        ASSERT_LE(UlpDistance(expected[i], o[i]), 2.0f) << group << " " << words << " " << v;
                    int at = 3;
                    if (normal)
                    {
                        // With no flags given the normal goes through the plain matrix, without
                        // inverse transpose or renormalising.
                        ReferencePoint(m, in + 3, expected, false);
                        for (int i = 0; i < 3; ++i)
                            ASSERT_LE(UlpDistance(expected[i], o[at + i]), 2.0f);
                        at += 3;
                    }
                    // Copied words must match bit for bit, as they may hold packed data and not
                    // floats.
                    ASSERT_EQ(0, std::memcmp(o + at, in + (normal ? 6 : 3), 4 * words));
                    at += int(words);
                    if (tangent)
                    {
                        ReferencePoint(m, in + tangentOffset / 4, expected, false);
                        for (int i = 0; i < 3; ++i)
                            ASSERT_LE(UlpDistance(expected[i], o[at + i]), 2.0f);
                        // The tangent's w is a sign for the bitangent, not a coordinate, and
                        // passes through unchanged.
                        ASSERT_EQ(in[tangentOffset / 4 + 3], o[at + 3]);
                    }
                }
                for (size_t i = count * outSize; i < out.size(); ++i)
                    ASSERT_EQ(0x5A, out[i]);
            }
}

TEST(TransformVertices, FillFlagsWriteDefaultsAndNonUniformScaleUsesTheInverseTranspose)
{
    Matrix4x4f m; // scale (2, 1, 1), then translate
    m.m_Data[0] = 2.0f;
    m.m_Data[12] = 5.0f;
    // One vertex: position (1, 2, 3), then normal (1, 1, 0).
    const float source[] = {1, 2, 3, 1, 1, 0};
    const uint32_t fill = kBatchFillColor | kBatchFillTexCoord0 | kBatchFillTangent | kBatchNormalInverseTranspose;
    const uint32_t size = GetTransformedVertexSize(true, false, 0, fill);
    // Position, normal, colour, texture coordinate and tangent, in output order: 52 bytes.
    ASSERT_EQ(12u + 12 + 4 + 8 + 16, size);
    std::vector<uint8_t> out(size);
    TransformVertices(out.data(), m, 1, reinterpret_cast<const uint8_t*>(source), 12, kTransformNoChannel, 24,
                      nullptr, 0, 0, fill);
    float f[13];
    // f follows the output in 4-byte steps but skips the colour at byte 24, so f[6] is not set and
    // f[7] is byte 28.
    std::memcpy(f, out.data(), 24);
    std::memcpy(f + 7, out.data() + 28, 24);
    // 2 × 1 + 5: scaled, then translated.
    EXPECT_EQ(7.0f, f[0]);
    EXPECT_EQ(0.5f, f[3]); // normal x by the inverse transpose, not renormalised
    EXPECT_EQ(1.0f, f[4]);
    uint32_t color;
    std::memcpy(&color, out.data() + 24, 4);
    // A missing colour becomes opaque white, which leaves a multiplied colour unchanged.
    EXPECT_EQ(0xFFFFFFFFu, color);
    EXPECT_EQ(0.0f, f[7]);
    EXPECT_EQ(0.0f, f[8]);
    EXPECT_EQ((std::vector<float>{1, 0, 0, 1}), std::vector<float>(f + 9, f + 13));

    // Without a source normal, fill bit 0 writes (0, 0, 1).
    std::vector<uint8_t> filled(GetTransformedVertexSize(false, false, 0, kBatchFillNormal));
    TransformVertices(filled.data(), m, 1, reinterpret_cast<const uint8_t*>(source), kTransformNoChannel,
                      kTransformNoChannel, 24, nullptr, 0, 0, kBatchFillNormal);
    // The output is position then normal, 24 bytes, so the filled normal starts at f[3].
    std::memcpy(f, filled.data(), 24);
    EXPECT_EQ((std::vector<float>{0, 0, 1}), std::vector<float>(f + 3, f + 6));
}

// --- The device's batch operations ----------------------------------------------------------

struct Cube
{
    std::vector<float> vertices; // position, uv0
    std::vector<uint16_t> indices;
    BatchVertexSource source;
    Cube()
    {
        // Vertex v is (v, 2v, 0) with texture coordinate (v / 4, 1), so each value read back tells
        // which vertex it came from.
        for (int v = 0; v < 4; ++v)
            vertices.insert(vertices.end(), {float(v), float(v * 2), 0.0f, 0.25f * v, 1.0f});
        indices = {0, 1, 2, 0, 2, 3};
        // Points into this object's own vector, so a copied Cube would still refer to the vertices
        // of the first one.
        source.data = reinterpret_cast<const uint8_t*>(vertices.data());
        source.stride = 20;
        source.layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        source.layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
    }
};

TEST(DynamicBatchingDevice, MeshesAreWrittenInWorldSpaceAndDrawnOnceWithIdentity)
{
    CpuMemoryDevice device;
    const uint32_t mask = kShaderChannelVertexMask | kShaderChannelTexCoord0Mask;
    ShaderChannelBindings bindings;
    // Room for exactly two cubes: 8 vertices and 12 indices, at 12 + 8 = 20 bytes a vertex.
    ASSERT_TRUE(device.BeginDynamicBatching(&bindings, mask, 20, nullptr, 8, 12, kPrimitiveTriangles));
    Cube cube;
    BatchRendererEntry a, b;
    a.worldMatrix.m_Data[12] = 10.0f;
    b.worldMatrix.m_Data[13] = -1.0f;
    device.DynamicBatchMesh(a, cube.source, 0, 4, cube.indices.data(), 6, 0);
    device.DynamicBatchMesh(b, cube.source, 0, 4, cube.indices.data(), 6, 0);
    device.EndDynamicBatching(kNoScaleTransform);

    ASSERT_EQ(1u, device.vbo->chunks.size());
    const CpuDynamicVBO::Chunk& c = device.vbo->chunks[0];
    EXPECT_EQ(8u, c.releasedVertices);
    EXPECT_EQ(12u, c.releasedIndices);
    EXPECT_EQ(1, c.draws);
    EXPECT_EQ(mask, c.drawnMask);
    // The second cube's indices are raised by the 4 vertices written before it.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), c.indices);
    float v[5];
    // Source vertex 3 is (3, 6, 0) and the first entry moves x by 10, which gives 13.
    std::memcpy(v, c.vertices.data() + 20 * 3, 20); // first mesh, vertex 3
    EXPECT_EQ((std::vector<float>{13, 6, 0, 0.75f, 1}), std::vector<float>(v, v + 5));
    // Output vertex 5 is vertex 1 of the second cube: (1, 2, 0) moved by -1 in y.
    std::memcpy(v, c.vertices.data() + 20 * 5, 20); // second mesh, vertex 1
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0.25f, 1}), std::vector<float>(v, v + 5));
    // The vertices are already in world space, so the world matrix must be the identity for the
    // draw; a leftover translation would move them twice.
    EXPECT_EQ(Matrix4x4f().m_Data[12], device.world.m_Data[12]);

    const GfxDeviceStats& stats = device.GetFrameStats();
    EXPECT_EQ(1, stats.GetDynamicBatching().batches);
    EXPECT_EQ(2, stats.GetDynamicBatching().batchedDraws);
    EXPECT_EQ(4, stats.GetDynamicBatching().batchedTriangles);
    EXPECT_EQ(8, stats.GetDynamicBatching().batchedVertices);
}

TEST(DynamicBatchingDevice, NothingHappensWithoutAChunkOrPastItsCapacity)
{
    CpuMemoryDevice device;
    // Makes the device create its VBO now, because device.vbo is null until then.
    device.GetDynamicVBO();
    device.vbo->fail = true;
    Cube cube;
    EXPECT_FALSE(device.BeginDynamicBatching(nullptr, 0x09, 20, nullptr, 4, 6, kPrimitiveTriangles));
    // After a failed begin, adding a mesh and ending must both do nothing, so callers need not
    // branch around them.
    device.DynamicBatchMesh(BatchRendererEntry(), cube.source, 0, 4, cube.indices.data(), 6, 0);
    device.EndDynamicBatching(kNoScaleTransform);
    EXPECT_EQ(0, device.GetFrameStats().GetDynamicBatching().batches);

    device.vbo->fail = false;
    ASSERT_TRUE(device.BeginDynamicBatching(nullptr, 0x09, 20, nullptr, 4, 6, kPrimitiveTriangles));
    device.DynamicBatchMesh(BatchRendererEntry(), cube.source, 0, 4, cube.indices.data(), 6, 0);
    device.DynamicBatchMesh(BatchRendererEntry(), cube.source, 0, 4, cube.indices.data(), 6, 0); // no room
    // The colour fill would make 24-byte vertices in a chunk begun with 20. Its counts are zero,
    // so lack of room is not what stops it.
    device.DynamicBatchMesh(BatchRendererEntry(), cube.source, 0, 0, nullptr, 0, kBatchFillColor); // wrong stride
    device.EndDynamicBatching(kNoScaleTransform);
    // Only the first mesh was accepted, so its 4 vertices are all that is released.
    EXPECT_EQ(4u, device.vbo->chunks[0].releasedVertices);
    EXPECT_EQ(1, device.GetFrameStats().GetDynamicBatching().batchedDraws);
}
} // namespace

// --- The mesh renderers' walk ------------------------------------------------------------------

#include "Runtime/GfxDevice/MeshBatching.h"

namespace
{
// A mesh with one submesh, whose vertex coordinates are all 0.5, so that in world space a vertex
// shows its renderer's translation.
class FakeBatchMesh : public BatchableMesh
{
public:
    FakeBatchMesh(uint32_t vertexCount, uint32_t indexCount, bool color = false)
        : m_Vertices(vertexCount * (color ? 4 : 3), 0.5f), m_Indices(indexCount, 0), m_Color(color)
    {
        for (uint32_t i = 0; i < indexCount; ++i)
            m_Indices[i] = uint16_t(i % vertexCount);
    }
    bool GetMeshBuffers(MeshBuffers& out, uint32_t, DrawableMesh*, bool) override
    {
        out.indexBuffer = &m_IndexBuffer;
        out.streamCount = 1;
        // Pointing several meshes at one buffer makes them look like parts of a combined static
        // mesh.
        out.streams[0] = {sharedVertexBuffer ? sharedVertexBuffer : &m_VertexBuffer, Stride()};
        return true;
    }
    DrawBuffersRange GetSubMeshForDrawing(int, bool) const override
    {
        DrawBuffersRange r;
        r.indexCount = uint32_t(m_Indices.size());
        r.vertexCount = GetBatchVertexCount();
        return r;
    }
    int GetSubMeshCount() const override { return 1; }
    // Derived from the float count: 4 vertices of 3 floats are 48 bytes, and 48 / 12 = 4.
    uint32_t GetBatchVertexCount() const override { return uint32_t(m_Vertices.size() * 4 / Stride()); }
    bool GetBatchVertexSource(BatchVertexSource& out) const override
    {
        out.data = reinterpret_cast<const uint8_t*>(m_Vertices.data());
        out.stride = Stride();
        out.layout = VertexChannelsLayout();
        out.layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        // The fourth float's four bytes are read as the colour.
        if (m_Color)
            out.layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
        return true;
    }
    bool GetBatchSubMesh(int, BatchSubMesh& out) const override
    {
        out.indices = m_Indices.data();
        out.indexCount = uint32_t(m_Indices.size());
        out.vertexCount = GetBatchVertexCount();
        return true;
    }
    ThreadSharedObject* AcquireSharedMeshData() override { return nullptr; }
    uint32_t Stride() const { return m_Color ? 16 : 12; }
    GfxBuffer* sharedVertexBuffer = nullptr;

private:
    std::vector<float> m_Vertices;
    std::vector<uint16_t> m_Indices;
    bool m_Color;
    GfxBuffer m_IndexBuffer{kGfxBufferTargetIndex};
    GfxBuffer m_VertexBuffer{kGfxBufferTargetVertex};
};

// Passed around as a BaseRenderer pointer and cast back in ResolveFake. It is no real renderer, so
// the code in between must not look inside it.
struct FakeRenderer
{
    FakeBatchMesh* mesh;
    uint32_t staticBatch;
};

bool ResolveFake(BaseRenderer* renderer, BatchMeshInfo& out)
{
    auto* fake = reinterpret_cast<FakeRenderer*>(renderer);
    out.mesh = fake->mesh;
    out.staticBatchIndex = fake->staticBatch;
    return true;
}

// Notes the range count of each DrawBuffers call. Batched draws go through the VBO's DrawChunk, so
// what appears here is what was not merged dynamically.
class DrawCountingDevice : public CpuMemoryDevice
{
public:
    std::vector<int> drawRanges;
    std::vector<bool> drawMirrored;
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type) override
    {
        CpuMemoryDevice::SetWorldMatrixAndType(matrix, type);
        // Kept from the last matrix set, so that a draw records the mirroring in force when it was
        // issued.
        m_Mirrored = (type & kOddNegativeScaleTransform) != 0;
    }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int, const DrawBuffersRange*, int rangeCount,
                     VertexDeclaration*, const ShaderChannelBindings*) override
    {
        drawRanges.push_back(rangeCount);
        drawMirrored.push_back(m_Mirrored);
    }

private:
    bool m_Mirrored = false;
};

class MeshBatchingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The walk takes no device argument, so the recording one is installed as the current
        // device; TearDown removes it before the member is destroyed.
        SetGfxDevice(&device);
        // Puts position in the source mask, the one channel asked for unless a test binds more.
        bindings.Bind(kShaderChannelVertex, 0);
    }
    void TearDown() override { SetGfxDevice(nullptr); }
    void Run(std::vector<FakeRenderer>& renderers, std::vector<uint32_t> flags = {})
    {
        std::vector<BatchRendererEntry> entries(renderers.size());
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            entries[i].renderer = reinterpret_cast<BaseRenderer*>(&renderers[i]);
            // Entry i is moved by i along x, so vertex data tells which renderer it belongs to.
            entries[i].worldMatrix.m_Data[12] = float(i);
            // A flag list shorter than the renderers, or none, leaves the remaining entries at 0.
            entries[i].flags = i < flags.size() ? flags[i] : 0;
        }
        DynamicBatchMeshRenderers(entries.data(), int(entries.size()), true, bindings, false, &ResolveFake);
    }
    const GfxDeviceStats::BatchCounters& Dynamic() const { return device.GetFrameStats().GetDynamicBatching(); }

    DrawCountingDevice device;
    ShaderChannelBindings bindings;
};

TEST_F(MeshBatchingTest, OneEligibleRendererBetweenIneligibleOnesDrawsAlone)
{
    // 301 vertices are over the limit of 300, so the small mesh has no neighbour to join and a run
    // of one is drawn normally.
    FakeBatchMesh big(301, 3), small(4, 6);
    std::vector<FakeRenderer> renderers = {{&big, 0}, {&small, 0}, {&big, 0}};
    Run(renderers);
    EXPECT_EQ(3u, device.drawRanges.size());
    EXPECT_EQ(0, Dynamic().batches);
}

TEST_F(MeshBatchingTest, ARunIsOneBatchAndANeverBatchEntryEndsIt)
{
    FakeBatchMesh small(4, 6);
    std::vector<FakeRenderer> renderers(6, {&small, 0});
    // The marked entry splits the six into runs of 3 and 2, which makes 5 batched draws.
    Run(renderers, {0, 0, 0, BatchRendererEntry::kNeverBatch, 0, 0});
    EXPECT_EQ(2, Dynamic().batches);
    EXPECT_EQ(5, Dynamic().batchedDraws);
    EXPECT_EQ(1u, device.drawRanges.size()); // the never-batch entry
    ASSERT_EQ(2u, device.vbo->chunks.size());
    EXPECT_EQ(12u, device.vbo->chunks[0].releasedVertices);
    // World space: the third mesh's translation is 2.
    float x;
    // Vertex 8 is the first of the third mesh, as each has 4 vertices of 12 bytes: 0.5 + 2 = 2.5.
    std::memcpy(&x, device.vbo->chunks[0].vertices.data() + 12 * 8, 4);
    EXPECT_EQ(2.5f, x);
}

TEST_F(MeshBatchingTest, MirroredEntriesDrawAloneWithTheirOwnCullingFlip)
{
    FakeBatchMesh small(4, 6);
    std::vector<FakeRenderer> renderers(6, {&small, 0});
    const uint32_t mirrored = BatchRendererEntryFlagsFor(kNonUniformScaleTransform | kOddNegativeScaleTransform);
    // Mirroring reverses the winding, so these two cannot share a draw with the others. The two
    // pairs around them still form a batch each.
    Run(renderers, {0, 0, mirrored, mirrored, 0, 0});
    EXPECT_EQ(2, Dynamic().batches);
    EXPECT_EQ(4, Dynamic().batchedDraws);
    EXPECT_EQ((std::vector<bool>{true, true}), device.drawMirrored);
    EXPECT_EQ(BatchRendererEntryFlagsFor(kUniformScaleTransform), 0u);
}

TEST_F(MeshBatchingTest, ARunStopsBeforeTheVertexLimit)
{
    FakeBatchMesh mesh(300, 3);
    std::vector<FakeRenderer> renderers(219, {&mesh, 0});
    // 16-bit indices set the limit. The 219th mesh would bring the total to 65,700, so it is left
    // over and drawn alone.
    Run(renderers);
    EXPECT_EQ(1, Dynamic().batches);
    EXPECT_EQ(218, Dynamic().batchedDraws); // 218 x 300 = 65,400; one more would pass 65,535
    EXPECT_EQ(1u, device.drawRanges.size());
}

TEST_F(MeshBatchingTest, MeshesOfAnotherChannelSetStartANewRun)
{
    // The program now reads colour, which the plain meshes lack, so theirs is filled in. Both runs
    // get 12 + 4 = 16 bytes a vertex, yet stay apart because their source channels differ.
    bindings.Bind(kShaderChannelColor, 1);
    FakeBatchMesh plain(4, 6), colored(4, 6, true);
    std::vector<FakeRenderer> renderers = {{&plain, 0}, {&plain, 0}, {&colored, 0}, {&colored, 0}};
    Run(renderers);
    EXPECT_EQ(2, Dynamic().batches);
    ASSERT_EQ(2u, device.vbo->chunks.size());
    EXPECT_EQ(16u, device.vbo->chunks[0].stride); // position and a filled colour
    EXPECT_EQ(16u, device.vbo->chunks[1].stride);
}

TEST_F(MeshBatchingTest, StaticBatchesDrawAsOneMultiRangeDraw)
{
    FakeBatchMesh a(4, 6), b(4, 6), c(4, 6);
    GfxBuffer combined(kGfxBufferTargetVertex);
    a.sharedVertexBuffer = b.sharedVertexBuffer = c.sharedVertexBuffer = &combined;
    std::vector<FakeRenderer> renderers = {{&a, 7}, {&b, 7}, {&c, 8}};
    Run(renderers);
    // The two renderers of static batch 7 share one call with two ranges. The third has the same
    // vertex buffer but another batch index, so it gets its own call.
    EXPECT_EQ((std::vector<int>{2, 1}), device.drawRanges);
    EXPECT_EQ(2, device.GetFrameStats().GetStaticBatching().batches);
    EXPECT_EQ(0, Dynamic().batches);
}
} // namespace
