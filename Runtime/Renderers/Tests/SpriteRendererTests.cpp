/*
 * Tests sprite renderers by building sprites and objects with the fixture's helpers and reading
 * back what they produce. The drawing tests go through Render for one sprite or RenderMultiple for
 * a batch, then examine the vertices, indices and job groups that m_Recorder has kept. Others look
 * at the custom property sheet, the tint conversion and the serialised form without drawing. The
 * recorder accumulates, so a test that draws in several rounds clears it or counts across rounds.
 * The last test draws the same sprites and lines with and without a job system and expects
 * identical bytes.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Renderers/Tests/GeneratedGeometryTestFixture.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace renderertest
{
namespace
{
class SpriteRendererTest : public GeneratedGeometryTest
{
protected:
    // The linear colour test installs a process-wide query, so it is cleared here, before the base
    // teardown, or later tests would still see a linear project.
    void TearDown() override
    {
        SetProjectColorSpaceQuery(nullptr);
        GetProjectColorSpace();
        GeneratedGeometryTest::TearDown();
    }

    // Uses EXPECT rather than ASSERT because a function that returns a value cannot contain
    // gtest's ASSERT, which returns void on failure.
    Texture2D& MakeTexture(int width, int height)
    {
        Texture2D& texture = Produce<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1));
        return texture;
    }
    /// A 64 x 32 pixel quad around its centre at 100 pixels per unit, on its own texture.
    Sprite& MakeQuadSprite()
    {
        Sprite& sprite = Produce<Sprite>();
        // At 100 pixels per unit the 64 x 32 rectangle becomes 0.64 x 0.32 units, and the (0.5,
        // 0.5) pivot puts the origin in its middle, so corners lie at ±0.32 and ±0.16.
        sprite.Initialize(&MakeTexture(64, 32), Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0,
                          kSpriteMeshTypeFullRect, Vector4f(), false, nullptr);
        return sprite;
    }
    /// A sprite of `vertices` vertices along x and as many indices, no texture.
    Sprite& MakeSpriteOf(uint32_t vertices)
    {
        Sprite& sprite = Produce<Sprite>();
        SharedSpriteRenderData& data = sprite.GetRenderData().GetSharedData();
        data.vertices.resize_uninitialized(vertices);
        data.indices.resize_uninitialized(vertices);
        // The x coordinate repeats every 100 vertices, so vertex 1 is at (1, 0, 0) whatever the
        // size. Indices are 16-bit: a count above 65,536 would wrap, and the largest used here is
        // 40,000.
        for (uint32_t i = 0; i < vertices; ++i)
        {
            data.vertices[i].pos = Vector3f(float(i % 100), 0, 0);
            data.vertices[i].uv = Vector2f(0, 0);
            data.indices[i] = uint16_t(i);
        }
        return sprite;
    }
    // The object is placed before the renderer is added, and the sprite is assigned last. Passing
    // null gives a renderer without a sprite.
    SpriteRenderer& MakeSpriteRenderer(Sprite* sprite, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& gameObject = MakeGameObject("Sprite");
        gameObject.GetTransform().SetPosition(position);
        SpriteRenderer& renderer = Add<SpriteRenderer>(gameObject);
        renderer.SetSprite(sprite);
        return renderer;
    }
    // Copies pointer by pointer because a vector of derived pointers does not convert to a vector
    // of base pointers.
    std::vector<Renderer*> Renderers(const std::vector<SpriteRenderer*>& sprites)
    {
        return std::vector<Renderer*>(sprites.begin(), sprites.end());
    }
    // Reads the position at byte 0 of a recorded vertex. Leaving out `draw` selects the latest
    // draw through back(), so at least one draw must have been recorded.
    Vector3f DrawnPosition(size_t vertex, size_t draw = SIZE_MAX) const
    {
        const ::DrawRecordingDevice::Draw& d = draw == SIZE_MAX ? m_Recorder.draws.back() : m_Recorder.draws[draw];
        return d.At<Vector3f>(vertex, 0);
    }
};

TEST_F(SpriteRendererTest, ANewRendererCastsNoShadowsUsesNoProbesAndTakesTheDefaultMaterialOnceLoaded)
{
    EXPECT_TRUE(GetRuntimeHooks().initializeEngineGraphics.IsRegistered(&LoadDefaultSpriteMaterial))
        << "the graphics start-up loads it";
    SpriteRenderer& before = MakeSpriteRenderer(nullptr);
    EXPECT_EQ(before.m_CastShadows, 0);
    EXPECT_EQ(before.m_ReceiveShadows, 0);
    EXPECT_EQ(before.m_ReflectionProbeUsage, 0);
    EXPECT_EQ(before.m_LightProbeUsage, 0);
    // The slot count is asserted first, since reading slot 0 below relies on the slot being there
    // even while its material is still null.
    ASSERT_EQ(before.GetMaterialCount(), 1);
    EXPECT_EQ(before.GetMaterial(0), PPtr<Material>()) << "nothing loaded yet";
    EXPECT_EQ(before.GetColor(), ColorRGBAf(1, 1, 1, 1));
    // Unresolved: no bounds, nothing drawn.
    EXPECT_EQ(before.GetWorldAABB(), AABB::zero);
    before.Render(0, ColorUVBindings());
    EXPECT_TRUE(m_Recorder.draws.empty());
}

TEST_F(SpriteRendererTest, FlippingBothWaysTurnsTheSpriteHalfARoundAndKeepsItsBounds)
{
    Sprite& sprite = MakeQuadSprite();
    SpriteRenderer& renderer = MakeSpriteRenderer(&sprite);
    const AABB bounds = renderer.GetWorldAABB();
    // Half of 0.64 x 0.32 gives the extents 0.32 and 0.16. The z extent is 0.1 although the quad
    // itself is flat.
    EXPECT_EQ(bounds, AABB(Vector3f(0, 0, 0), Vector3f(0.32f, 0.16f, 0.1f)));
    EXPECT_EQ(renderer.GetCachedTransform().transformType & 7u, 2u) << "sprites draw as scaled";
    renderer.Render(0, ColorUVBindings());
    renderer.SetFlipX(true);
    renderer.SetFlipY(true);
    renderer.Render(0, ColorUVBindings());
    ASSERT_EQ(m_Recorder.draws.size(), 2u);
    const ::DrawRecordingDevice::Draw& plain = m_Recorder.draws[0];
    // The vertex layout is position at byte 0 (12 bytes), colour at 12 (4 bytes) and texture
    // coordinate at 16 (8 bytes), 24 in all. The reads at offsets 12 and 16 in these tests depend
    // on it.
    EXPECT_EQ(plain.stride, 24u);
    EXPECT_EQ(plain.indices.size(), 6u);
    for (size_t v = 0; v < 4; ++v)
    {
        const Vector3f a = DrawnPosition(v, 0), b = DrawnPosition(v, 1);
        // Mirroring both axes equals a half turn: a corner at (0.32, 0.16) moves to (-0.32,
        // -0.16). Texture coordinates stay with their vertex, which is why the picture turns with
        // the quad.
        EXPECT_EQ(b, Vector3f(-a.x, -a.y, a.z)) << v;
        EXPECT_EQ(plain.At<Vector2f>(v, 16), m_Recorder.draws[1].At<Vector2f>(v, 16)) << "same texture place";
    }
    // Only the y flip remains, and this time the batched path is used. The object stands at the
    // origin, so the batch's world positions can be compared directly with the local ones of draw
    // 0.
    renderer.SetFlipX(false);
    RenderMultiple({&renderer});
    EXPECT_EQ(DrawnPosition(0), Vector3f(DrawnPosition(0, 0).x, -DrawnPosition(0, 0).y, 0)) << "batched: y only";
    EXPECT_EQ(renderer.GetWorldAABB(), bounds);
}

TEST_F(SpriteRendererTest, ASecondMaterialSlotWarnsWithTheObjectsNameOnEveryDrawAndDrawsNothing)
{
    SpriteRenderer& renderer = MakeSpriteRenderer(&MakeQuadSprite());
    renderer.GetGameObject().SetName("Hero");
    renderer.SetMaterialCount(2);
    for (int frame = 0; frame < 2; ++frame)
    {
        // A fresh capture for each frame shows that the warning is repeated; one logged only the
        // first time would fail at frame 1.
        LogCapture log;
        for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
            renderer.Render(slot, ColorUVBindings());
        EXPECT_TRUE(log.Contains("Hero has more than 1 material attached to its SpriteRenderer. Use Debug Inspector "
                                 "to reset the SpriteRenderer's material list."))
            << frame;
    }
    EXPECT_EQ(m_Recorder.draws.size(), 2u) << "slot 0 once a frame";
}

TEST_F(SpriteRendererTest, BatchesSplitAt32767VerticesAnd64SpritesAJob)
{
    // `jobGroups` lists the number of jobs in each scheduled group and `drawnVertices` the vertex
    // count of each draw, both in recorded order.
    struct Case
    {
        const char* what;
        std::vector<uint32_t> sizes;
        std::vector<int> jobGroups;
        std::vector<uint32_t> drawnVertices;
    };
    // Two limits act separately. 20,000 + 20,000 passes 32,767 vertices, so a second draw starts.
    // 65 sprites of 4 vertices make only 260, so they stay in one draw but need a second job. A
    // sprite of 40,000 exceeds the limit by itself: it splits the batch and adds no job group,
    // leaving {1, 1} for its neighbours.
    const Case cases[] = {
        {"40,000 vertices in two draws", {20000, 20000}, {1, 1}, {20000, 20000}},
        {"64 sprites, one job", std::vector<uint32_t>(64, 4), {1}, {256}},
        {"65 sprites, two jobs", std::vector<uint32_t>(65, 4), {2}, {260}},
        {"one of 40,000 alone between", {4, 40000, 4}, {1, 1}, {4, 40000, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The three lists are emptied for each case, so after the loop they hold the last case
        // alone, which the checks at the end of the test read.
        m_Recorder.jobGroups.clear();
        m_Recorder.draws.clear();
        m_Recorder.drawnAt.clear();
        std::vector<SpriteRenderer*> renderers;
        for (size_t i = 0; i < c.sizes.size(); ++i)
        {
            Sprite* sprite = &MakeSpriteOf(c.sizes[i]);
            // Sprite i stands at y = i, which lets a vertex in world space be traced to its
            // sprite.
            renderers.push_back(&MakeSpriteRenderer(sprite, Vector3f(0, float(i), 0)));
        }
        RenderMultiple(Renderers(renderers));
        EXPECT_EQ(m_Recorder.jobGroups, c.jobGroups);
        ASSERT_EQ(m_Recorder.draws.size(), c.drawnVertices.size());
        for (size_t d = 0; d < c.drawnVertices.size(); ++d)
        {
            EXPECT_EQ(m_Recorder.draws[d].range.vertexCount, c.drawnVertices[d]) << d;
            EXPECT_EQ(m_Recorder.draws[d].indices.size(), c.drawnVertices[d]) << d;
        }
        // Each sprite's vertices are in world space, its indices offset to its place.
        const ::DrawRecordingDevice::Draw& first = m_Recorder.draws[0];
        // The first sprite's vertex count is also where the second sprite begins. With sizes of 4,
        // vertex 4 is the second sprite's local (0, 0, 0) moved to (0, 1, 0), and its local index
        // 0 has become 4. The check is skipped when the first draw holds just one sprite.
        const uint32_t second = c.sizes[0];
        if (first.range.vertexCount > second)
        {
            EXPECT_EQ(first.At<Vector3f>(second, 0), Vector3f(0, 1, 0));
            EXPECT_EQ(first.indices[second], second);
        }
    }
    // The sprite drawn alone keeps its own matrix and the batch goes on at identity.
    EXPECT_EQ(m_Recorder.drawnAt, (std::vector<Vector3f>{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
    EXPECT_EQ(m_Recorder.draws[1].At<Vector3f>(1, 0), Vector3f(1, 0, 0)) << "its own vertices, untransformed";
    // Local (1, 0, 0) plus the third object's position (0, 2, 0) gives (1, 2, 0).
    EXPECT_EQ(m_Recorder.draws[2].At<Vector3f>(1, 0), Vector3f(1, 2, 0)) << "the third sprite in world space";
}

TEST_F(SpriteRendererTest, TheSpriteNotTheColourWritesTheCustomPropertiesAndTheirHash)
{
    Sprite& first = MakeQuadSprite();
    SpriteRenderer& renderer = MakeSpriteRenderer(&first);
    const ShaderPropertySheet* sheet = renderer.GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    const int texelSize = sheet->FindVectorProperty(FastPropertyName("_MainTex_TexelSize").index);
    ASSERT_GE(texelSize, 0);
    // The vector holds 1/width, 1/height, width and height of the texture.
    EXPECT_EQ(sheet->GetVectorAt(texelSize), Vector4f(1.0f / 64, 1.0f / 32, 64, 32));
    const int split = sheet->FindFloatProperty(FastPropertyName("_AlphaSplitEnabled").index);
    ASSERT_GE(split, 0);
    EXPECT_EQ(sheet->GetFloatAt(split), 0.0f);
    const int mainTex = sheet->FindTextureProperty(FastPropertyName("_MainTex").index);
    ASSERT_GE(mainTex, 0);
    EXPECT_EQ(sheet->GetTextureAt(mainTex).dimension, kShaderTexDim2D);
    EXPECT_EQ(sheet->FindTextureProperty(FastPropertyName("_AlphaTex").index), -1);
    // The hash is kept by value because the sheet belongs to the renderer and is rewritten when
    // the sprite changes.
    const int32_t hash = sheet->GetHash();
    EXPECT_NE(hash, 0);

    // The tint travels in the vertices, so changing it must leave the hash alone; otherwise
    // sprites that differ just in colour could not share a batch.
    renderer.SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(renderer.GetCustomProperties()->GetHash(), hash);

    Sprite& wide = Produce<Sprite>();
    // The rectangle is still 64 x 32 while the texture is 128 wide, so the texel size expected
    // below shows that the texture's size is used, not the rectangle's.
    wide.Initialize(&MakeTexture(128, 32), Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(),
                    false, nullptr);
    // Set before SetSprite, so that the alpha texture is there when the renderer takes its
    // properties from the sprite.
    wide.GetRenderData().alphaTexture = &MakeTexture(8, 8);
    renderer.SetSprite(&wide);
    sheet = renderer.GetCustomProperties();
    EXPECT_NE(sheet->GetHash(), hash);
    EXPECT_EQ(sheet->GetVectorAt(sheet->FindVectorProperty(FastPropertyName("_MainTex_TexelSize").index)),
              Vector4f(1.0f / 128, 1.0f / 32, 128, 32));
    EXPECT_EQ(sheet->GetFloatAt(sheet->FindFloatProperty(FastPropertyName("_AlphaSplitEnabled").index)), 1.0f);
    EXPECT_GE(sheet->FindTextureProperty(FastPropertyName("_AlphaTex").index), 0);

    // Renderers of equal sprites carry equal hashes, so their nodes batch.
    SpriteRenderer& twin = MakeSpriteRenderer(&wide);
    SpriteRenderer& other = MakeSpriteRenderer(&first);
    EXPECT_EQ(twin.GetCustomProperties()->GetHash(), MakeSpriteRenderer(&wide).GetCustomProperties()->GetHash());
    EXPECT_NE(twin.GetCustomProperties()->GetHash(), other.GetCustomProperties()->GetHash());
}

TEST_F(SpriteRendererTest, ALinearProjectTintsWithTheLinearColour)
{
    // Without conversion 0.5 x 255 + 0.5 gives 128, for the colour channels and alpha alike.
    EXPECT_EQ(ConvertSpriteTint(ColorRGBAf(0.5f, 1.0f, 0.0f, 0.5f), false), ColorRGBA32(128, 255, 0, 128));
    // 0.5 is about 0.214 in linear space: 0.214 x 255 + 0.5 truncates to 55; alpha stays.
    EXPECT_EQ(ConvertSpriteTint(ColorRGBAf(0.5f, 1.0f, 0.0f, 0.5f), true), ColorRGBA32(55, 255, 0, 128));

    SetProjectColorSpaceQuery([](int& active, bool& linearAllowed) {
        active = kLinearColorSpace;
        linearAllowed = true;
        return true;
    });
    SpriteRenderer& renderer = MakeSpriteRenderer(&MakeQuadSprite());
    renderer.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    // Drawn once singly and once batched, because both paths write the tint into the vertices; the
    // loop below holds them to the same colour.
    renderer.Render(0, ColorUVBindings());
    RenderMultiple({&renderer});
    ASSERT_EQ(m_Recorder.draws.size(), 2u);
    for (const ::DrawRecordingDevice::Draw& draw : m_Recorder.draws)
        EXPECT_EQ(draw.At<ColorRGBA32>(0, 12), ColorRGBA32(55, 55, 55, 255));
}

TEST_F(SpriteRendererTest, TheStoredFormFollowsTheRendererPartAndRemapsTheSprite)
{
    Sprite& sprite = MakeQuadSprite();
    SpriteRenderer& renderer = MakeSpriteRenderer(&sprite);
    // Colour and flip differ from a new renderer's values, so a field missing from the stored form
    // would show up as a default after reading.
    renderer.SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    renderer.SetFlipY(true);
    SpriteRenderer& read = Add<SpriteRenderer>(MakeGameObject("Read"));
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(transfertest::Write(renderer), read));
    read.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(read.GetSprite(), PPtr<Sprite>(&sprite));
    EXPECT_EQ(read.GetColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_TRUE(read.GetFlipY());
    EXPECT_NE(read.GetCustomProperties(), nullptr) << "loading writes the sprite's properties";
    const TypeTree tree = transfertest::TreeOf(renderer, "SpriteRenderer");
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Sprite").TypeName(), "PPtr<Sprite>");
    EXPECT_TRUE(FindChildByPath(tree.Root(), "m_SortingOrder")) << "after the renderer part";
}
} // namespace
} // namespace renderertest

namespace renderertest
{
namespace
{
// The alias reuses the fixture while giving the threaded test a suite name of its own, by which it
// can be filtered.
typedef SpriteRendererTest GeometryJobThreadTest;

// The batched sprites and the line strips are written by job-system workers in the player.
TEST_F(GeometryJobThreadTest, WorkerJobsWriteWhatTheMainThreadWrites)
{
    // The first pass must run without a job queue, or the comparison would not have an inline
    // result to compare with.
    ASSERT_EQ(GetJobQueue(), nullptr);
    Sprite& sprite = MakeQuadSprite();
    std::vector<SpriteRenderer*> sprites;
    // 130 sprites of 4 vertices are 520, well inside one draw, but fill jobs of 64, 64 and 2. The
    // differing x and y make a sprite written to the wrong place visible.
    for (int i = 0; i < 130; ++i)
        sprites.push_back(&MakeSpriteRenderer(&sprite, Vector3f(float(i), float(i % 7), 0)));
    std::vector<LineRenderer*> lines;
    std::vector<BaseRenderer*> lineRenderers;
    for (int i = 0; i < 3; ++i)
    {
        LineRenderer& line = Add<LineRenderer>(MakeGameObject("Line"));
        line.SetPosition(1, Vector3f(float(i), 1, 0));
        lines.push_back(&line);
        lineRenderers.push_back(&line);
    }
    Camera& camera = MakeCamera();
    auto drawAll = [&] {
        // The dynamic buffer's frame moves on first and the recorder is then reset with the new
        // stamp, so both passes start on a fresh frame.
        AdvanceDynamicVBOFrame();
        m_Recorder.ResetDynamicVBOFrame(GetDynamicVBOFrameStamp());
        m_Recorder.draws.clear();
        RenderMultiple(Renderers(sprites));
        // The strips are built for the camera before the lines are drawn, as drawing uses the
        // prepared geometry.
        LineRenderer::PrepareGeometry(lineRenderers.data(), int(lineRenderers.size()), camera);
        RenderMultiple(std::vector<Renderer*>(lines.begin(), lines.end()));
        std::vector<std::vector<uint8_t>> drawn;
        for (const ::DrawRecordingDevice::Draw& draw : m_Recorder.draws)
            drawn.push_back(draw.vertices);
        return drawn;
    };
    const std::vector<std::vector<uint8_t>> inline_ = drawAll();
    CreateJobSystem(2);
    const std::vector<std::vector<uint8_t>> onWorkers = drawAll();
    // The job system is stopped before the assertions, since a failing ASSERT leaves the test at
    // once and would keep the workers running.
    DestroyJobSystem();
    ASSERT_EQ(inline_.size(), 4u) << "one sprite chunk, three strips";
    // drawAll clears the draws but not the job groups, so the list covers both passes: 3 sprite
    // jobs and 3 strip jobs inline, then the same on the workers.
    EXPECT_EQ(m_Recorder.jobGroups, (std::vector<int>{3, 3, 3, 3})) << "130 sprites in three jobs; three strips";
    EXPECT_EQ(onWorkers, inline_);
}
} // namespace
} // namespace renderertest
