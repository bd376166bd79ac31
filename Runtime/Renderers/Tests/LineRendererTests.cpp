/*
 * Checks line renderers by what reaches the recording device. MakeLine builds a line, Prepare has
 * its strip written into a dynamic-VBO chunk, RenderMultiple draws it, and DrawnStrip reads back
 * the vertices of the last draw. A strip lasts for one frame, so a draw needs a Prepare in that
 * same frame. Other tests call the strip builder directly, round-trip the stored form, or fill the
 * shared callback array, which has to be restored afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Renderers/Tests/GeneratedGeometryTestFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace renderertest
{
namespace
{
class LineRendererTest : public GeneratedGeometryTest
{
protected:
    LineRenderer& MakeLine(std::initializer_list<Vector3f> points)
    {
        LineRenderer& line = Add<LineRenderer>(MakeGameObject("Line"));
        line.SetMaterialCount(1);
        // The count comes first, because SetPosition rejects an index outside it.
        line.SetVertexCount(int32_t(points.size()));
        int i = 0;
        for (const Vector3f& p : points)
            line.SetPosition(i++, p);
        return line;
    }
    /// The strip the last draw read.
    const std::vector<LineStripVertex> DrawnStrip() const
    {
        // Needs at least one recorded draw. Point i owns vertices 2i and 2i + 1, so element 2 of
        // the result belongs to the second point.
        const ::DrawRecordingDevice::Draw& draw = m_Recorder.draws.back();
        // A different stride would make the byte copy below meaningless.
        EXPECT_EQ(draw.stride, sizeof(LineStripVertex));
        std::vector<LineStripVertex> strip(draw.vertices.size() / sizeof(LineStripVertex));
        std::memcpy(strip.data(), draw.vertices.data(), strip.size() * sizeof(LineStripVertex));
        return strip;
    }
    void Prepare(LineRenderer& line, Camera& camera)
    {
        // PrepareGeometry takes an array of base pointers; this local serves as an array of one.
        BaseRenderer* renderer = &line;
        LineRenderer::PrepareGeometry(&renderer, 1, camera);
    }
};

TEST_F(LineRendererTest, ALineIsDrawableAndInTheSceneOnlyWithTwoPointsOrMore)
{
    LineRenderer& line = MakeLine({});
    EXPECT_EQ(line.GetVertexCount(), 0u);
    for (int count : {0, 1})
    {
        line.SetVertexCount(count);
        // Entering the scene waits for the pending updates, so they are flushed before the check.
        // Leaving it, tested further down, needs no flush.
        ProcessPendingRendererUpdates(true);
        EXPECT_FALSE(line.IsDrawable()) << count;
        EXPECT_FALSE(line.IsInScene()) << count;
    }
    line.SetVertexCount(2);
    ProcessPendingRendererUpdates(true);
    EXPECT_TRUE(line.IsInScene());
    line.SetVertexCount(1);
    EXPECT_FALSE(line.IsInScene()) << "losing its second point takes it out at once";

    // Loaded with one point it stays out.
    line.SetVertexCount(1);
    const transfertest::Bytes bytes = transfertest::Write(line);
    LineRenderer& loaded = Add<LineRenderer>(MakeGameObject("Loaded"));
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, loaded));
    // Reading only fills the fields; this call stands for the end of a load, after which the line
    // could join the scene.
    loaded.AwakeAfterLoad(kDidLoadFromDisk);
    ProcessPendingRendererUpdates(true);
    EXPECT_FALSE(loaded.IsInScene());
}

TEST_F(LineRendererTest, ScriptErrorsAreLoggedAndLeaveTheLineSound)
{
    LineRenderer& line = MakeLine({{1, 2, 3}, {4, 5, 6}});
    LogCapture log;
    // A negative count is logged and treated as zero, which drops both existing points.
    line.SetVertexCount(-1);
    EXPECT_TRUE(log.Contains("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"));
    EXPECT_EQ(line.GetVertexCount(), 0u);
    EXPECT_FALSE(line.IsDrawable());

    // The line is empty at this stage, so all three points are new and none of the old coordinates
    // may reappear.
    line.SetVertexCount(3);
    for (const Vector3f& p : line.GetPositions())
        EXPECT_EQ(p, Vector3f(0, 0, 0)) << "added points start at the origin";
    // The nearest invalid indices on either side of the valid range 0 to 2.
    for (int index : {-1, 3})
    {
        // A fresh capture for each index, so the message from -1 cannot satisfy the check for 3.
        LogCapture outside;
        line.SetPosition(index, Vector3f(9, 9, 9));
        EXPECT_TRUE(outside.Contains("LineRenderer.SetPosition index out of bounds!")) << index;
    }
    for (const Vector3f& p : line.GetPositions())
        EXPECT_EQ(p, Vector3f(0, 0, 0));
}

TEST_F(LineRendererTest, TheStripNarrowsToTheLastPointWithUAlongAndVAcross)
{
    const Vector3f points[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    LineStripParameters parameters;
    parameters.startColor = ColorRGBA32(255, 0, 0, 255);
    parameters.endColor = ColorRGBA32(0, 0, 255, 255);
    // The two matrices are inverses of each other: a camera at z = 5 looking towards the points at
    // z = 0.
    parameters.worldToCamera.SetTranslation(Vector3f(0, 0, -5));
    parameters.cameraToWorld.SetTranslation(Vector3f(0, 0, 5));
    parameters.startWidth = 1.0f;
    parameters.endWidth = 0.0f;
    // Two vertices for each of the three points.
    LineStripVertex strip[6];
    BuildLineStrip(points, 3, parameters, strip);

    // The width runs 1, 0.5, 0 over the three points, and each side gets half of it.
    const float halfWidths[3] = {0.5f, 0.25f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const LineStripVertex& a = strip[2 * i];
        const LineStripVertex& b = strip[2 * i + 1];
        EXPECT_NEAR(a.position.x, float(i), 1e-5f);
        EXPECT_NEAR(b.position.x, float(i), 1e-5f);
        // The offset lies in the view plane, across the line; the camera sees the side of -y first.
        EXPECT_NEAR(a.position.y, -halfWidths[i], 1e-5f);
        EXPECT_NEAR(b.position.y, halfWidths[i], 1e-5f);
        EXPECT_NEAR(a.position.z, 0.0f, 1e-5f);
        // U is the point's index divided by the last index: 0, 0.5 and 1.
        EXPECT_FLOAT_EQ(a.uv.x, 0.5f * float(i));
        EXPECT_FLOAT_EQ(b.uv.x, 0.5f * float(i));
        EXPECT_EQ(a.uv.y, 1.0f);
        EXPECT_EQ(b.uv.y, 0.0f);
        EXPECT_EQ(a.color, b.color);
    }
    EXPECT_EQ(strip[0].color, ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(strip[2].color, ColorRGBA32(128, 0, 128, 255)) << "half of each, rounded";
    EXPECT_EQ(strip[4].color, ColorRGBA32(0, 0, 255, 255));

    // Points the camera looks straight along give no direction across: no offset, no NaN.
    const Vector3f along[2] = {{0, 0, 0}, {0, 0, 1}};
    BuildLineStrip(along, 2, parameters, strip);
    // A NaN offset would fail these comparisons, as NaN is not equal even to itself.
    EXPECT_EQ(strip[0].position, strip[1].position);
    EXPECT_EQ(strip[0].position, Vector3f(0, 0, 0));
}

TEST_F(LineRendererTest, AStripIsReusedWithinTheFrameForTheSameCameraMatrixWhileBoundsFollowAtOnce)
{
    LineRenderer& line = MakeLine({{0, 0, 0}, {1, 0, 0}});
    Camera& camera = MakeCamera();
    // A different distance gives a different view matrix, and that is what decides whether a strip
    // is rebuilt.
    Camera& other = MakeCamera(7.0f);
    Prepare(line, camera);
    ASSERT_EQ(m_Recorder.jobGroups.size(), 1u);
    RenderMultiple({&line});
    ASSERT_EQ(m_Recorder.draws.size(), 1u);
    // Element 2 is the first vertex of the second point, so its x shows which version of the line
    // was drawn.
    EXPECT_NEAR(DrawnStrip()[2].position.x, 1.0f, 1e-5f);

    line.SetPosition(1, Vector3f(3, 0, 0));
    EXPECT_FLOAT_EQ(line.GetWorldAABB().GetMax().x, 3.0f) << "bounds change at once";
    Prepare(line, camera);
    EXPECT_EQ(m_Recorder.jobGroups.size(), 1u) << "still valid for this camera: not rebuilt";
    RenderMultiple({&line});
    EXPECT_NEAR(DrawnStrip()[2].position.x, 1.0f, 1e-5f) << "the strip built before";

    // The rebuild picks up the position set earlier, so x moves from 1 to 3.
    Prepare(line, other);
    EXPECT_EQ(m_Recorder.jobGroups.size(), 2u) << "another camera matrix rebuilds";
    RenderMultiple({&line});
    EXPECT_NEAR(DrawnStrip()[2].position.x, 3.0f, 1e-5f);

    line.SetPosition(1, Vector3f(4, 0, 0));
    // The frame stamp and the device's VBO both have to advance; together they make the existing
    // chunk out of date.
    AdvanceDynamicVBOFrame();
    m_Recorder.ResetDynamicVBOFrame(GetDynamicVBOFrameStamp());
    // Drawn on purpose without a Prepare: the count of draws stays at the three made so far.
    RenderMultiple({&line});
    EXPECT_EQ(m_Recorder.draws.size(), 3u) << "last frame's chunk draws nothing";
    Prepare(line, other);
    EXPECT_EQ(m_Recorder.jobGroups.size(), 3u) << "the next frame rebuilds";
    RenderMultiple({&line});
    EXPECT_NEAR(DrawnStrip()[2].position.x, 4.0f, 1e-5f);
    EXPECT_EQ(m_Recorder.draws.back().range.topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(m_Recorder.draws.back().range.vertexCount, 4u);
}

TEST_F(LineRendererTest, LocalPointsFollowTheTransformAndWorldBoundsAreTheLocalBoxMoved)
{
    LineRenderer& local = MakeLine({{0, 0, 0}, {0, 2, 0}});
    local.SetUseWorldSpace(false);
    local.GetGameObject().GetTransform().SetPosition(Vector3f(10, 0, 0));
    // The box is given as centre and extent. Points at y 0 and 2 give centre 1 and extent 1, and
    // the transform adds 10 to x.
    EXPECT_EQ(local.GetWorldAABB(), AABB(Vector3f(10, 1, 0), Vector3f(0, 1, 0)));
    EXPECT_EQ(local.GetCachedTransform().localAABB, AABB(Vector3f(0, 1, 0), Vector3f(0, 1, 0)));

    LineRenderer& world = MakeLine({{0, 0, 0}, {0, 2, 0}});
    world.GetGameObject().GetTransform().SetPosition(Vector3f(10, 0, 0));
    EXPECT_EQ(world.GetWorldAABB(), AABB(Vector3f(0, 1, 0), Vector3f(0, 1, 0)));
    // World-space points ignore the transform, so the local box is the world box moved back by it:
    // 0 - 10 = -10.
    EXPECT_EQ(world.GetCachedTransform().localAABB, AABB(Vector3f(-10, 1, 0), Vector3f(0, 1, 0)));

    Camera& camera = MakeCamera();
    BaseRenderer* both[2] = {&local, &world};
    LineRenderer::PrepareGeometry(both, 2, camera);
    EXPECT_EQ(m_Recorder.jobGroups, std::vector<int>{2}) << "one chunk for the batch";
    EXPECT_EQ(local.GetChunk().chunkID, world.GetChunk().chunkID);
    // The offset is in bytes and skips the first line's two points, four vertices.
    EXPECT_EQ(world.GetVertexOffset(), 4 * sizeof(LineStripVertex));
    RenderMultiple({&local, &world});
    ASSERT_EQ(m_Recorder.draws.size(), 2u);
    // The line runs along y, so its width spreads along x: 10 from the transform plus a half width
    // of 0.5. The world-space line below shows the half width alone.
    EXPECT_NEAR(m_Recorder.draws[0].X(0), 10.5f, 1e-4f) << "moved with its transform";
    EXPECT_NEAR(m_Recorder.draws[1].X(0), 0.5f, 1e-4f);
}

TEST_F(LineRendererTest, BatchesHoldAtMost128StripsEachWithOneChunk)
{
    std::vector<LineRenderer*> lines;
    std::vector<BaseRenderer*> renderers;
    for (int i = 0; i < 130; ++i)
    {
        lines.push_back(&MakeLine({{float(i), 0, 0}, {float(i), 1, 0}}));
        renderers.push_back(lines.back());
    }
    // Leaves one line without a strip inside the first batch, to show how it affects job counts
    // and offsets.
    lines[5]->SetVertexCount(1);
    Camera& camera = MakeCamera();
    LineRenderer::PrepareGeometry(renderers.data(), int(renderers.size()), camera);
    // Batches are cut by renderers, not by jobs: the first 128 lines give 127 jobs and the last
    // two give 2. Cutting by jobs would have given 128 and 1.
    EXPECT_EQ(m_Recorder.jobGroups, (std::vector<int>{127, 2})) << "one-point lines make no job";
    EXPECT_EQ(lines[0]->GetChunk().chunkID, lines[127]->GetChunk().chunkID);
    EXPECT_NE(lines[127]->GetChunk().chunkID, lines[128]->GetChunk().chunkID);
    EXPECT_EQ(lines[6]->GetVertexOffset(), 5u * 4 * sizeof(LineStripVertex));
    // Offsets start again at zero in the second chunk.
    EXPECT_EQ(lines[128]->GetVertexOffset(), 0u);
    EXPECT_EQ(lines[129]->GetVertexOffset(), 4 * sizeof(LineStripVertex));
}

TEST_F(LineRendererTest, TheStoredFormReadsInEveryReaderAndUnderItsOldFieldName)
{
    LineRenderer& line = MakeLine({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    line.GetParameters().startWidth = 0.25f;
    line.GetParameters().m_StartColor = ColorRGBA32(1, 2, 3, 4);
    // A new line uses world space, so reading back false proves that the flag came from the data.
    line.SetUseWorldSpace(false);

    const TypeTree tree = transfertest::TreeOf(line, "LineRenderer");
    const TypeTreeIterator parameters = FindChildByPath(tree.Root(), "m_Parameters");
    ASSERT_TRUE(parameters);
    // Masked, so further flags on the node do not matter; the expected ones must all be set.
    EXPECT_EQ(parameters.GetNode().m_MetaFlag & kLineRendererFieldFlags, kLineRendererFieldFlags);
    const TypeTreeIterator color = FindChildByPath(tree.Root(), "m_Parameters.m_StartColor");
    ASSERT_TRUE(color);
    EXPECT_STREQ(color.TypeName(), "ColorRGBA");
    EXPECT_EQ(color.GetNode().m_Version, 2);
    EXPECT_STREQ(color.FirstChild().Name(), "rgba");
    EXPECT_EQ(FindChildByPath(tree.Root(), "m_UseWorldSpace").GetNode().m_MetaFlag, 0u);

    const transfertest::Bytes bytes = transfertest::Write(line);
    LineRenderer& read = Add<LineRenderer>(MakeGameObject("Read"));
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, read));
    EXPECT_EQ(read.GetVertexCount(), 3u);
    EXPECT_EQ(read.GetPositions()[2], Vector3f(7, 8, 9));
    EXPECT_EQ(read.GetParameters().startWidth, 0.25f);
    EXPECT_EQ(read.GetParameters().m_StartColor, ColorRGBA32(1, 2, 3, 4));
    EXPECT_FALSE(read.GetUseWorldSpace());
    // A big-endian file keeps each colour's bytes in the order r, g, b, a.
    LineParameters swapped;
    // Written and read with swapped byte order. The colour must come back unchanged while the
    // float width is swapped on both sides.
    ASSERT_TRUE(transfertest::Read<SwappingStreamedBinaryReader>(
        transfertest::Write<transfertest::SwappedWriter>(line.GetParameters()), swapped));
    EXPECT_EQ(swapped.m_StartColor, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(swapped.startWidth, 0.25f);
    EXPECT_EQ(bytes[bytes.size() - 1], 0) << "the flag ends the data, unaligned";

    // Older data names the flag "m_WorldSpace".
    TypeTree old = tree;
    // Only the name in the copied type tree changes; the bytes are the same ones written above.
    old.SetFieldName(FindChildByPath(old.Root(), "m_UseWorldSpace"), "m_WorldSpace");
    LineRenderer& renamed = Add<LineRenderer>(MakeGameObject("Renamed"));
    ASSERT_TRUE(transfertest::SafeRead(old, bytes, renamed));
    // Had the old name not been matched, the flag would have kept its default of true.
    EXPECT_FALSE(renamed.GetUseWorldSpace());
    EXPECT_EQ(renamed.GetVertexCount(), 3u);
}

TEST_F(LineRendererTest, AFullCallbackArrayRefusesTheGeometryCallback)
{
    // A reference to the runtime's own array, so every change below affects global state.
    RendererTypeCallbackArray& callbacks = GetRuntimeHooks().rendererTypeCulled[kRendererLine];
    // Removes the callback first, so that registration can be attempted again on a full array.
    CleanupClass_LineRenderer();
    EXPECT_FALSE(callbacks.IsRegistered(&LineRenderer::PrepareGeometry));
    // Copied after the cleanup, so it holds the other callbacks but not the line renderer's.
    const RendererTypeCallbackArray saved = callbacks;
    auto filler = [](BaseRenderer* const*, int, Camera&) {};
    // The same function is registered repeatedly until no slot is left.
    while (callbacks.GetCount() < RendererTypeCallbackArray::kMaxCallback)
        callbacks.Register(filler);
    {
        LogCapture log;
        InitializeClass_LineRenderer();
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_FALSE(callbacks.IsRegistered(&LineRenderer::PrepareGeometry));
    // The refused registration must not have replaced or added an entry.
    EXPECT_EQ(callbacks.GetCount(), RendererTypeCallbackArray::kMaxCallback);
    // Drops the fillers before initialising again, which leaves the global array usable for the
    // tests that follow.
    callbacks = saved;
    InitializeClass_LineRenderer();
    EXPECT_TRUE(callbacks.IsRegistered(&LineRenderer::PrepareGeometry));
}
} // namespace
} // namespace renderertest
