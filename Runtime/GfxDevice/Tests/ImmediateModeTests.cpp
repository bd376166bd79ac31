/*
 * Checks immediate mode drawing, where vertices are sent one at a time and gathered into batches
 * that the device draws. Most tests run twice, once writing to the device's dynamic VBO and once
 * to the state's own buffer, and expect the same geometry from both. The recording device keeps
 * the vertex bytes and indices of each draw, so the tests can check splitting, layout and dropped
 * input. A batch opens with ImmediateBegin, takes attributes and vertices, and is drawn by
 * ImmediateEnd or when it is full.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Both ways of writing a batch: the device's dynamic VBO and the state's own buffer.
class ImmediateMode : public ::testing::TestWithParam<bool>
{
protected:
    ImmediateMode()
    {
        // Chosen before the device is created, so the device never sees the other setting.
        m_Caps->immediateUsesDynamicVBO = GetParam();
        m_Device = new DrawRecordingDevice();
    }
    ~ImmediateMode() override { delete m_Device; }

    void Emit(GfxPrimitiveType type, int count)
    {
        m_Device->ImmediateBegin(type, nullptr);
        for (int i = 0; i < count; ++i)
            m_Device->ImmediateVertex(float(i), 0.0f, 0.0f);
        m_Device->ImmediateEnd();
    }

    ScopedTestCaps m_Caps;
    DrawRecordingDevice* m_Device;
};
} // namespace

TEST_P(ImmediateMode, LongStripContinuesAcrossBatchesWithoutLosingTriangles)
{
    Emit(kPrimitiveTriangleStrip, 1000);
    const auto& draws = m_Device->draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].range.vertexCount, 768u);
    // The second batch holds the 1000 - 768 = 232 remaining vertices plus two repeated ones.
    // Without the repeats, the two triangles that span the break would be lost.
    EXPECT_EQ(draws[1].range.vertexCount, 234u);
    EXPECT_EQ(draws[0].range.topology, kPrimitiveTriangleStrip);
    // The repeated part starts at an even vertex, so the alternating winding of the strip carries
    // on unchanged.
    EXPECT_EQ(draws[1].X(0), 766.0f); // vertices 767 and 768 again
    EXPECT_EQ(draws[1].X(1), 767.0f);
    EXPECT_EQ(draws[1].X(2), 768.0f);

    std::set<std::tuple<float, float, float>> triangles;
    for (const auto& draw : draws)
        for (size_t i = 0; i + 2 < draw.range.vertexCount; ++i)
            triangles.insert({draw.X(i), draw.X(i + 1), draw.X(i + 2)});
    // A strip of n vertices has n - 2 triangles. The draws give 766 + 232 = 998, so none is
    // missing and none is drawn twice.
    EXPECT_EQ(triangles.size(), 998u);
    for (int i = 0; i < 998; ++i)
        EXPECT_EQ(triangles.count({float(i), float(i + 1), float(i + 2)}), 1u) << i;
}

TEST_P(ImmediateMode, TrianglesSplitAtFullBatchesAndDropTheLeftover)
{
    Emit(kPrimitiveTriangles, 1000);
    const auto& draws = m_Device->draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].range.vertexCount, 768u);
    EXPECT_EQ(draws[1].range.vertexCount, 232u);
    // 768 is a multiple of 3, so a full batch never cuts a triangle and nothing has to be
    // repeated. The rest is 232 = 3 * 77 + 1, and its last vertex forms no triangle.
    EXPECT_EQ(GetImmediatePrimitiveCount(kPrimitiveTriangles, 768), 256);
    EXPECT_EQ(GetImmediatePrimitiveCount(kPrimitiveTriangles, 232), 77);
    EXPECT_EQ(draws[1].X(0), 768.0f);
}

TEST_P(ImmediateMode, QuadsAreDrawnAsIndexedTrianglesOfWholeQuads)
{
    // Six vertices are one quad and two left over, so just one quad's six indices are drawn.
    Emit(kPrimitiveQuads, 6);
    const auto& draws = m_Device->draws;
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_TRUE(draws[0].indexed);
    EXPECT_EQ(draws[0].range.topology, kPrimitiveTriangles);
    EXPECT_EQ(draws[0].range.indexCount, 6u);
    // The same two triangles: the dynamic VBO's quad conversion starts each at the quad's
    // first vertex, the shared quad buffer at its second.
    const std::vector<uint16_t> expected =
        GetParam() ? std::vector<uint16_t>{0, 1, 2, 0, 2, 3} : std::vector<uint16_t>{1, 2, 0, 2, 3, 0};
    EXPECT_EQ(draws[0].indices, expected);
    EXPECT_EQ(draws[0].X(3), 3.0f);
}

TEST_P(ImmediateMode, VerticesCarryTheCurrentAttributesInTheEightyEightByteLayout)
{
    m_Device->ImmediateBegin(kPrimitivePoints, nullptr);
    m_Device->ImmediateColor(0.25f, 0.5f, 0.75f, 1.0f);
    m_Device->ImmediateNormal(0.0f, 1.0f, 0.0f);
    m_Device->ImmediateTexCoordAll(7.0f, 8.0f, 9.0f);
    // Comes after the call for all units, so it replaces the value of unit 1 alone.
    m_Device->ImmediateTexCoord(1, 1.0f, 2.0f, 3.0f);
    m_Device->ImmediateTexCoord(4, 5.0f, 5.0f, 5.0f); // no such unit: nothing changes
    m_Device->ImmediateVertex(1.0f, 2.0f, 3.0f);
    m_Device->ImmediateEnd();
    ASSERT_EQ(m_Device->draws.size(), 1u);
    const auto& draw = m_Device->draws[0];
    // Position and normal take 12 bytes each, the colour 16 and the four texture coordinates 12
    // each: 12 + 12 + 16 + 48 = 88.
    EXPECT_EQ(draw.stride, 88u);
    EXPECT_EQ(draw.At<float>(0, 8), 3.0f);
    EXPECT_EQ(draw.At<float>(0, 16), 1.0f);  // normal y
    EXPECT_EQ(draw.At<float>(0, 28), 0.5f);  // colour g
    EXPECT_EQ(draw.At<float>(0, 40), 7.0f);  // uv0
    EXPECT_EQ(draw.At<float>(0, 56), 2.0f);  // uv1 t
    for (size_t offset : {64, 76})           // uv2 and uv3 kept the value for all
        EXPECT_EQ(draw.At<float>(0, offset + 8), 9.0f);
    // The default bindings: position 0, colour 1, normal 2, texture coordinates 4 to 7.
    EXPECT_EQ(draw.bindings.slots[0], kShaderChannelVertex);
    EXPECT_EQ(draw.bindings.slots[1], kShaderChannelColor);
    EXPECT_EQ(draw.bindings.slots[2], kShaderChannelNormal);
    EXPECT_EQ(draw.bindings.slots[7], kShaderChannelTexCoord3);
}

TEST_P(ImmediateMode, NothingIsDrawnWithoutAnOpenBatchOrWithoutPrimitives)
{
    // With no batch open, both the end and the vertex are ignored.
    m_Device->ImmediateEnd();
    m_Device->ImmediateVertex(1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(m_Device->draws.empty());
    // Two vertices make no triangle, so the batch closes without a draw.
    Emit(kPrimitiveTriangles, 2);
    EXPECT_TRUE(m_Device->draws.empty());
    // A second begin keeps the open batch.
    m_Device->ImmediateBegin(kPrimitiveLines, nullptr);
    m_Device->ImmediateVertex(0.0f, 0.0f, 0.0f);
    m_Device->ImmediateBegin(kPrimitivePoints, nullptr);
    m_Device->ImmediateVertex(1.0f, 0.0f, 0.0f);
    m_Device->ImmediateEnd();
    ASSERT_EQ(m_Device->draws.size(), 1u);
    // The draw keeps the first topology and holds the vertices from before and after the second
    // begin.
    EXPECT_EQ(m_Device->draws[0].range.topology, kPrimitiveLines);
    EXPECT_EQ(m_Device->draws[0].range.vertexCount, 2u);
}

TEST_P(ImmediateMode, ShapesDrawACubeAndADodecahedronAndRejectOthers)
{
    m_Device->ImmediateShape(0, 1.0f, 2.0f, 3.0f, 0.5f);
    ASSERT_EQ(m_Device->draws.size(), 1u);
    // Six faces with four vertices each, drawn as quads.
    EXPECT_EQ(m_Device->draws[0].range.vertexCount, 24u);
    // The centre is at x = 1 and the half size is 0.5, so each x is 0.5 or 1.5.
    for (size_t i = 0; i < 24; ++i)
        EXPECT_NEAR(std::abs(m_Device->draws[0].X(i) - 1.0f), 0.5f, 1e-6f);

    m_Device->ImmediateShape(1, 0.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(m_Device->draws.size(), 2u);
    const auto& dodecahedron = m_Device->draws[1];
    // Each of the 12 pentagons is split into three triangles.
    ASSERT_EQ(dodecahedron.range.vertexCount, 12u * 3u * 3u);
    for (size_t i = 0; i < 108; i += 3)
    {
        Vector3f p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = dodecahedron.At<Vector3f>(i + k, 0);
        // The distance from the centre to a corner of a regular dodecahedron whose inscribed
        // sphere has radius 1.
        EXPECT_NEAR(Magnitude(p[0]), 1.258408f, 2e-3f);
        // Every face looks outward and the unit sphere touches it from inside.
        const Vector3f n = Normalize(Cross(p[1] - p[0], p[2] - p[0]));
        EXPECT_NEAR(Dot(n, p[0]), 1.0f, 3e-3f) << i;
    }

    LogCapture log;
    m_Device->ImmediateShape(2, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(log.Contains("Unknown ImmediateShape"));
    EXPECT_EQ(m_Device->draws.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(WriteTarget, ImmediateMode, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "DynamicVBO" : "OwnBuffer"; });

TEST(ImmediateModeState, OwnBuffersAreMadeOnFirstNeedWithTheirSizes)
{
    ScopedTestCaps caps;
    caps->immediateUsesDynamicVBO = false;
    DrawRecordingDevice device;
    const ImmediateModeState& state = *device.GetImmediateModeState();
    // Nothing is allocated until a batch needs it. The state is held by reference, so the checks
    // below see the buffers appear.
    EXPECT_EQ(state.vertexBuffer, nullptr);
    device.ImmediateBegin(kPrimitiveQuads, nullptr);
    for (int i = 0; i < 4; ++i)
        device.ImmediateVertex(0.0f, 0.0f, 0.0f);
    device.ImmediateEnd();
    ASSERT_NE(state.vertexBuffer, nullptr);
    // One full batch: 768 vertices of 88 bytes.
    EXPECT_EQ(state.vertexBuffer->GetBufferSize(), 67584u);
    ASSERT_NE(state.quadIndexBuffer, nullptr);
    // 768 vertices are 192 quads, each with six indices of two bytes: 192 * 6 * 2 = 2304.
    EXPECT_EQ(state.quadIndexBuffer->GetBufferSize(), 2304u);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(GfxDeviceNull::GetBufferData(state.quadIndexBuffer));
    // The last quad's indices start at 191 * 6 = 1146 and end at 1151, which refers back to its
    // first vertex, 4 * 191 = 764.
    EXPECT_EQ(indices[1146], 765); // quad 191: 4q + 1 = 765
    EXPECT_EQ(indices[1151], 764);
}

TEST(ImmediateModeState, MetalInputSlotsAndNoChunkMeanNoBatch)
{
    ScopedTestCaps caps;
    caps->usesMetalInputSlots = true;
    GfxDeviceNull device; // its dynamic VBO gives no chunks
    const ImmediateModeState& state = *device.GetImmediateModeState();
    // The slots differ from the default ones: position moves from 0 to 12 and colour from 1 to 14.
    EXPECT_EQ(state.defaultChannelBindings.slots[12], kShaderChannelVertex);
    EXPECT_EQ(state.defaultChannelBindings.slots[14], kShaderChannelColor);
    EXPECT_EQ(state.defaultChannelBindings.slots[18], kShaderChannelTexCoord3);
    device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    // A begin that gets no memory leaves the batch closed, so the vertex that follows has nowhere
    // to go and is not counted.
    EXPECT_FALSE(state.IsBatchOpen());
    device.ImmediateVertex(1.0f, 2.0f, 3.0f); // dropped
    EXPECT_EQ(state.GetVertexCount(), 0);
}
