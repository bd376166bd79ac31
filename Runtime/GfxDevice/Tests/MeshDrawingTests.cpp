/*
 * Checks how shader channels are looked up and bound to vertex slots, and how the mesh and
 * procedural draw functions turn their arguments into device calls. The draw functions take no
 * device argument, so the fixture installs a recording device globally before each test and
 * removes it afterwards. A fake mesh supplies ranges whose numbers reveal which sub-mesh was asked
 * for, and the tests read them back from the recorded draws. Capabilities are switched on step by
 * step within a test, so the order of its calls matters.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/GfxDevice/Tests/DrawRecordingDevice.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

TEST(ShaderChannelBindings, SemanticNamesMatchInUpperCase)
{
    // Expected channel per name, with -1 for no match. Letter case is ignored, but the first
    // texture coordinate is spelled without a digit: TEXCOORD gives 3 while TEXCOORD0 gives -1.
    // The empty and the overlong name must also come back as -1.
    const std::pair<const char*, int> cases[] = {
        {"VERTEX", 0},    {"normal", 1},    {"Color", 2},     {"TEXCOORD", 3}, {"texcoord1", 4},
        {"texcoord2", 5}, {"TexCoord3", 6}, {"TANGENT", 7},   {"TEXCOORD4", -1}, {"", -1},
        {"TEXCOORD0", -1}, {"POSITION", -1}, {"AVERYLONGSEMANTICNAME", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetShaderChannelFromName(c.first), c.second) << c.first;
}

TEST(ShaderChannelBindings, BindSetsTheSlotAndBothMasksOrOnlyTheSource)
{
    ShaderChannelBindings bindings;
    EXPECT_EQ(bindings.targetMask, 0u);
    EXPECT_EQ(bindings.slots[27], -1);
    // A slot of -1 marks the channel as needed from the mesh without giving it a vertex slot, so
    // only source bit 3 is set and the slot table stays at -1.
    bindings.Bind(kShaderChannelTexCoord0, -1);
    EXPECT_EQ(bindings.sourceMask, 1u << 3);
    EXPECT_EQ(bindings.targetMask, 0u);
    for (int8_t slot : bindings.slots)
        EXPECT_EQ(slot, -1);
    // The source mask is indexed by channel and the target mask by slot: normal is channel 1 in
    // slot 5, so source gains bit 1 and target gains bit 5. The earlier source bit 3 stays, which
    // shows that calls accumulate until Reset.
    bindings.Bind(kShaderChannelNormal, 5);
    EXPECT_EQ(bindings.slots[5], kShaderChannelNormal);
    EXPECT_EQ(bindings.targetMask, 1u << 5);
    EXPECT_EQ(bindings.sourceMask, (1u << 3) | (1u << 1));
    bindings.Reset();
    EXPECT_EQ(bindings.sourceMask, 0u);
    EXPECT_EQ(bindings.slots[5], -1);
}

namespace
{
// Sub-mesh i draws 3 * (i + 1) vertices from index byte 100 * i; a sub-mesh's count can be
// set to 0.
class TestMesh : public DrawableMesh
{
public:
    explicit TestMesh(int subMeshes) : subMeshCount(subMeshes) {}
    bool GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawableMesh*, bool) override
    {
        // Stored before the early return, so a test can see the requested mask even when the mesh
        // reports no buffers.
        requestedMask = channelMask;
        if (!hasBuffers)
            return false;
        out.indexBuffer = indexBuffer;
        out.streamCount = 1;
        out.streams[0].stride = 12;
        return true;
    }
    DrawBuffersRange GetSubMeshForDrawing(int subMesh, bool tessellation) const override
    {
        lastTessellation = tessellation;
        DrawBuffersRange range;
        range.firstIndexByte = uint32_t(100 * subMesh);
        // Sub-mesh 1, for example, gets 3 * 2 = 6 indices and vertices starting at byte 100; the
        // sub-mesh chosen as empty gets 0 for both.
        range.indexCount = range.vertexCount = emptySubMesh == subMesh ? 0 : uint32_t(3 * (subMesh + 1));
        return range;
    }
    int GetSubMeshCount() const override { return subMeshCount; }

    int subMeshCount;
    // Sub-mesh indices start at 0, so -1 matches none of them and leaves every range filled.
    int emptySubMesh = -1;
    bool hasBuffers = true;
    uint32_t requestedMask = 0;
    // Mutable because GetSubMeshForDrawing is const but still has to note the flag it was given.
    mutable bool lastTessellation = false;
    GfxBuffer* indexBuffer = nullptr; ///< an empty buffer: draws read no indices
};

class MeshDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        m_Bindings.Bind(kShaderChannelVertex, 0);
        m_Bindings.Bind(kShaderChannelColor, 1);
    }
    // Both globals hold plain pointers, and m_Device dies with the fixture right after this, so
    // they are cleared here to keep the next test from reaching a dead object.
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        SetCurrentRenderCamera(nullptr);
    }

    ScopedTestCaps m_Caps;
    DrawRecordingDevice m_Device;
    ShaderChannelBindings m_Bindings;
};

class TestCamera : public RenderCamera
{
public:
    Matrix4x4f GetWorldToCameraMatrix() const override
    {
        Matrix4x4f m;
        // A marker value: a draw that sees 42 in element 12 of its view matrix must have taken the
        // view from this camera.
        m.m_Data[12] = 42.0f;
        return m;
    }
    RectInt GetScreenViewportRectInt() const override { return RectInt(); }
    bool IsRenderingToBackBuffer() const override { return true; }
};
} // namespace

TEST_F(MeshDrawing, SubMeshIndicesAreClampedAndEmptyRangesSkipped)
{
    TestMesh mesh(2);
    // Index 5 is past the end of a mesh with two sub-meshes, so it is clamped to 1, whose range
    // starts at byte 100.
    DrawMeshWithBindings(m_Bindings, mesh, 5, nullptr);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].range.firstIndexByte, 100u); // sub-mesh 1
    EXPECT_EQ(mesh.requestedMask, m_Bindings.sourceMask);
    EXPECT_EQ(m_Device.draws[0].bindings.sourceMask, m_Bindings.sourceMask);

    // Of the next three calls only the last one draws. Index -3 is clamped to 0, which is now
    // empty; the second finds no buffers; the mesh without sub-meshes still answers for sub-mesh 0
    // with 3 indices. That brings the total from 1 to 2.
    mesh.emptySubMesh = 0;
    DrawMeshWithBindings(m_Bindings, mesh, -3, nullptr);
    mesh.hasBuffers = false;
    DrawMeshWithBindings(m_Bindings, mesh, 1, nullptr);
    TestMesh none(0);
    DrawMeshWithBindings(m_Bindings, none, 3, nullptr); // asks for sub-mesh 0
    EXPECT_EQ(m_Device.draws.size(), 2u);

    EXPECT_FALSE(mesh.lastTessellation);
    // An active domain stage is what makes the draw function ask the mesh for its tessellation
    // range. The buffers have to be back first, because without them the mesh draw is skipped.
    m_Device.activeStages.insert(kShaderDomain);
    mesh.hasBuffers = true;
    DrawMeshWithBindings(m_Bindings, mesh, 1, nullptr);
    EXPECT_TRUE(mesh.lastTessellation);
}

TEST_F(MeshDrawing, DrawMeshWithTransformRestoresViewAndWorld)
{
    Matrix4x4f view, world, matrix;
    // Each matrix is marked in a different element, so a value seen during a draw can be traced to
    // the matrix it came from.
    view.m_Data[12] = 1.0f;
    world.m_Data[13] = 2.0f;
    matrix.m_Data[14] = 3.0f;
    m_Device.SetViewMatrix(view);
    m_Device.SetWorldMatrix(world);

    // A device that remembers the matrices each draw saw.
    struct SeenMatrices : DrawRecordingDevice
    {
        std::vector<std::pair<float, float>> seen;
        void DrawBuffers(GfxBuffer* ib, const VertexStreamSource* s, int sc, const DrawBuffersRange* r, int rc,
                         VertexDeclaration* d, const ShaderChannelBindings* b) override
        {
            // The matrices are read during the draw itself, since the caller puts the old ones
            // back before it returns.
            Matrix4x4f v, w;
            GetViewMatrix(v);
            GetWorldMatrix(w);
            seen.push_back({v.m_Data[12], w.m_Data[14]});
            DrawRecordingDevice::DrawBuffers(ib, s, sc, r, rc, d, b);
        }
    } device;
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    SetGfxDevice(&device);
    TestCamera camera;
    SetCurrentRenderCamera(&camera);
    TestMesh mesh(3);
    // Sub-mesh -1 draws all of them here, giving three draws. The last one sees the camera's 42 in
    // the view, the 3 of the passed matrix in the world, and index byte 100 * 2 = 200.
    DrawMeshWithTransform(m_Bindings, mesh, matrix, -1, kNoScaleTransform);
    ASSERT_EQ(device.seen.size(), 3u);
    EXPECT_EQ(device.seen[2], (std::pair<float, float>{42.0f, 3.0f}));
    EXPECT_EQ(device.draws[2].range.firstIndexByte, 200u);

    Matrix4x4f afterView, afterWorld;
    device.GetViewMatrix(afterView);
    device.GetWorldMatrix(afterWorld);
    // Compared byte for byte, so the restored matrices must be exact copies and not recomputed
    // values.
    EXPECT_EQ(std::memcmp(&afterView, &view, sizeof(view)), 0);
    EXPECT_EQ(std::memcmp(&afterWorld, &world, sizeof(world)), 0);

    SetCurrentRenderCamera(nullptr); // without a camera the view stays
    DrawMeshWithMatrix(m_Bindings, mesh, matrix, 0);
    EXPECT_EQ(device.seen.back().first, 1.0f);
    // The local device is about to go out of scope, so the fixture's device is installed again
    // first.
    SetGfxDevice(&m_Device);
}

TEST_F(MeshDrawing, ProceduralDrawsNeedInstancingForInstancesAndCountStatistics)
{
    LogCapture log;
    // Three instances without instancing support must be refused before the device is reached: a
    // message is logged, and neither a call nor a statistic is recorded.
    DrawProcedural(kPrimitiveTriangles, 6, 3);
    EXPECT_TRUE(log.Contains("Can't do instanced Graphics.DrawProcedural"));
    EXPECT_TRUE(m_Device.calls.empty());
    EXPECT_EQ(m_Device.GetFrameStats().GetDraw().drawCalls, 0);

    // A single instance needs no instancing support, so this draw goes through before the
    // capability is switched on.
    DrawProcedural(kPrimitiveTriangles, 6, 1);
    m_Caps->hasInstancing = true;
    DrawProcedural(kPrimitiveTriangles, 6, 3);
    ASSERT_EQ(m_Device.calls.size(), 2u);
    EXPECT_EQ(m_Device.calls[1], "DrawNullGeometry 6 3");
    const auto& draw = m_Device.GetFrameStats().GetDraw();
    EXPECT_EQ(draw.drawCalls, 2);
    EXPECT_EQ(draw.drawBatches, 2);
    // Vertices are counted per instance: 6 * 1 + 6 * 3 = 24. The instanced draw still counts as
    // one call and one batch.
    EXPECT_EQ(draw.drawVertices, 24);
    EXPECT_EQ(draw.drawTriangles, 24);

    DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(3), 0);
    EXPECT_TRUE(log.Contains("Can't do indirect Graphics.DrawProcedural"));
    m_Caps->hasComputeShaders = true;
    DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(), 0);
    EXPECT_TRUE(log.Contains("Graphics.DrawProcedural with invalid buffer"));
    // Only with compute support and a valid buffer does the indirect draw reach the device. It
    // adds one draw call, but the vertex total stays at 24 because the vertex count is in the
    // buffer and not known to the caller. The draw reference taken above shows the new numbers
    // without being fetched again.
    DrawProceduralIndirect(kPrimitiveTriangles, ComputeBufferID(3), 16);
    EXPECT_EQ(m_Device.calls.back(), "DrawNullGeometryIndirect");
    EXPECT_EQ(draw.drawCalls, 3);
    EXPECT_EQ(draw.drawVertices, 24);
}

