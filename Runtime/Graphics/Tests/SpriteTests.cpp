// Sprite: initialisation and the full-rectangle mesh, UVs with packing rotations, the
// geometric queries, copy-on-write of the shared geometry, and the stored form with its
// load checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Graphics/SpriteRendererSupport.h"
#include "Runtime/Graphics/SpriteTransfer.h"
#include "Runtime/Graphics/Tests/SpriteTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"

using namespace transfertest;

namespace
{
// Exercises Sprite from construction to storage. Initialize builds positions and indices and
// leaves the UVs marked dirty, UpdateUVsIfDirty fills them in later from the texture's size, and
// the tests check the two steps separately. The geometry sits in a reference-counted block that is
// copied before an edit if someone else holds it. The later tests write sprites to bytes, read
// them back in both byte orders, load an older vertex layout and damage the index array on
// purpose.
void ExpectNear(const Vector2f& actual, float x, float y)
{
    EXPECT_NEAR(actual.x, x, 1e-5f);
    EXPECT_NEAR(actual.y, y, 1e-5f);
}

TEST_F(SpriteTest, SmallOrFullRectSpritesGetTheQuadAroundTheirPivot)
{
    struct Case
    {
        const char* what;
        Rectf rect;
        Vector2f pivot;
        // 0 asks for the full rectangle, 1 for a tight mesh.
        int meshType;
        // The bit records what was asked for, not what was built: the first case has it set on a
        // plain quad.
        bool tightBit;
        // Top left, top right, bottom left, bottom right, in units relative to the pivot. With 16
        // pixels, a centred pivot and 100 pixels a unit, each side lies 8 / 100 = 0.08 away.
        float corners[4][2];
    };
    const Case cases[] = {
        {"16 x 16 tight falls back to the quad, keeping its bit",
         Rectf(0, 0, 16, 16),
         Vector2f(0.5f, 0.5f),
         1,
         true,
         {{-0.08f, 0.08f}, {0.08f, 0.08f}, {-0.08f, -0.08f}, {0.08f, -0.08f}}},
        {"pivot at the bottom left",
         Rectf(0, 0, 100, 50),
         Vector2f(0, 0),
         0,
         false,
         {{0, 0.5f}, {1, 0.5f}, {0, 0}, {1, 0}}},
    };
    Texture2D& texture = MakeAlphaTexture(128, 64, [](int, int) { return 255; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Sprite& sprite = Make<Sprite>();
        sprite.Initialize(&texture, c.rect, c.pivot, 100.0f, 0, c.meshType, Vector4f(), false, nullptr);
        const SharedSpriteRenderData& shared = sprite.GetRenderData().GetSharedData();
        // Stops the test here if the count is wrong, since the loop indexes four vertices.
        ASSERT_EQ(shared.vertices.size(), 4u);
        for (int i = 0; i < 4; ++i)
        {
            ExpectNear(Vector2f(shared.vertices[i].pos.x, shared.vertices[i].pos.y), c.corners[i][0],
                       c.corners[i][1]);
            EXPECT_EQ(shared.vertices[i].pos.z, 0.0f);
        }
        // The two triangles share the diagonal from top right (1) to bottom left (2), and both run
        // clockwise.
        EXPECT_EQ(std::vector<uint16_t>(shared.indices.begin(), shared.indices.end()),
                  (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        EXPECT_EQ(sprite.GetRenderData().IsTightMesh(), c.tightBit);
        EXPECT_EQ(sprite.GetRenderData().textureRect, c.rect);
        // Initialize does not compute UVs; it leaves them to the first update.
        EXPECT_TRUE(sprite.GetRenderData().uvsDirty);
    }
}

TEST_F(SpriteTest, UVsFollowThePackingRotation)
{
    // Rectangle (16, 8, 32, 16) of a 64 x 32 texture, pivot in the middle: the top-left
    // vertex sits at texture pixel (16, 24).
    struct Case
    {
        uint32_t rotation;
        float u, v;
    };
    // The vertex is 16 left of and 8 above the pivot at (32, 16). Flipping horizontally gives x =
    // 32 + 16 = 48 and u = 48 / 64 = 0.75. Swapping the axes turns the offset (-16, 8) into (8,
    // -16), so the pixel is (40, 0) and the UV (0.625, 0).
    const Case cases[] = {
        {0, 0.25f, 0.75f}, // as placed
        {1, 0.75f, 0.75f}, // flipped horizontally
        {2, 0.25f, 0.25f}, // flipped vertically
        {3, 0.75f, 0.25f}, // both
        {4, 0.625f, 0.0f}, // axes swapped: u from y, v from x
        {5, 0.0f, 0.0f},   // unknown: left as generated
    };
    Texture2D& texture = MakeAlphaTexture(64, 32, [](int, int) { return 255; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rotation);
        Sprite& sprite = Make<Sprite>();
        sprite.Initialize(&texture, Rectf(16, 8, 32, 16), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(),
                          false, nullptr);
        // The rotation has to be set before the update, which is where it enters the UVs.
        sprite.GetRenderData().SetPackingRotation(c.rotation);
        sprite.UpdateUVsIfDirty();
        // The flag is cleared for the unknown rotation too, although its UVs stay at zero.
        EXPECT_FALSE(sprite.GetRenderData().uvsDirty);
        ExpectNear(sprite.GetRenderData().GetSharedData().vertices[0].uv, c.u, c.v);
    }
}

TEST_F(SpriteTest, QueriesOfAFullRectSprite)
{
    Texture2D& texture = MakeAlphaTexture(64, 32, [](int, int) { return 255; });
    Sprite& sprite = Make<Sprite>();
    sprite.Initialize(&texture, Rectf(16, 8, 32, 16), Vector2f(0.25f, 0.5f), 16.0f, 0, 0,
                      Vector4f(2, 3, 4, 5), false, nullptr);
    const Vector4f padding = sprite.GetPadding();
    EXPECT_EQ(padding, Vector4f(0, 0, 0, 0)) << "textureRect equals rect";
    // Left, bottom, right, top of the rectangle over the texture size: 16 / 64, 8 / 32, 48 / 64,
    // 24 / 32.
    EXPECT_EQ(sprite.GetOuterUV(), Vector4f(0.25f, 0.25f, 0.75f, 0.75f));
    // The border (left 2, bottom 3, right 4, top 5) moves each edge inwards: 16 + 2, 8 + 3, 48 - 4
    // and 24 - 5.
    EXPECT_EQ(sprite.GetInnerUV(), Vector4f(18.0f / 64, 11.0f / 32, 44.0f / 64, 19.0f / 32));
    // The smallest size is what opposite borders need together, in pixels: 2 + 4 and 3 + 5.
    EXPECT_EQ(sprite.GetMinSize(), Vector2f(6, 8));
    // At 16 pixels a unit the sprite is 2 x 1 units. A pivot a quarter across puts x between -0.5
    // and 1.5, and the flat mesh gets 0.1 of depth on either side.
    const AABB bounds = sprite.GetBounds();
    EXPECT_EQ(bounds.GetMin(), Vector3f(-0.5f, -0.5f, -0.1f));
    EXPECT_EQ(bounds.GetMax(), Vector3f(1.5f, 0.5f, 0.1f));
    ExpectNear(sprite.GetPivotNormalized(), 0.25f, 0.5f);
    // Bits 0, 2 and 3 are set even for an empty request, while a full request loses bits 4 to 6.
    EXPECT_EQ(GetSpriteChannelMask(0), 0x0Du);
    EXPECT_EQ(GetSpriteChannelMask(0xFF), 0x8Fu);
}

TEST_F(SpriteTest, WithoutItsTextureUVsStayDirtyAndQueriesAnswerTheUnitSquare)
{
    Sprite& sprite = Make<Sprite>();
    sprite.Initialize(nullptr, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(), false,
                      nullptr);
    // Refers to an id for which the test creates no object, so the reference is set but leads to
    // no texture.
    sprite.GetRenderData().texture = PPtr<Texture2D>::FromInstanceID(123456);
    // Without a texture there is no size to divide by. The flag stays set, so a later call can
    // still finish the work.
    sprite.AwakeAfterLoad(0);
    EXPECT_TRUE(sprite.GetRenderData().uvsDirty);
    EXPECT_EQ(sprite.GetOuterUV(), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(sprite.GetInnerUV(), Vector4f(0, 0, 1, 1));

    Texture2D& texture = MakeAlphaTexture(8, 8, [](int, int) { return 255; });
    sprite.GetRenderData().texture = &texture;
    // The same call succeeds once the texture can be found.
    sprite.AwakeAfterLoad(0);
    EXPECT_FALSE(sprite.GetRenderData().uvsDirty);
    MarkAllSpritesDirty();
    EXPECT_TRUE(sprite.GetRenderData().uvsDirty);
    Texture::ReloadAll(true, true, false);
    EXPECT_TRUE(sprite.GetRenderData().uvsDirty) << "a texture reload marks the sprites";
}

TEST_F(SpriteTest, GeometryEditsCopyWhatARendererHolds)
{
    Texture2D& texture = MakeAlphaTexture(16, 16, [](int, int) { return 255; });
    Sprite& sprite = Make<Sprite>();
    sprite.Initialize(&texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(), false,
                      nullptr);
    // One reference belongs to the sprite, the other to the test, which plays the renderer.
    SharedSpriteRenderData* held = sprite.GetRenderData().AcquireSharedRenderData();
    EXPECT_EQ(held->GetRefCount(), 2);
    // Writing UVs is an edit, and the block is held twice, so the sprite moves to its own copy and
    // gives up its reference to the old one.
    sprite.UpdateUVsIfDirty();
    EXPECT_NE(&sprite.GetRenderData().GetSharedData(), held);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(held->vertices[0].uv, Vector2f(0, 0)) << "the held copy is untouched";
    // Vertex 0 is the top-left corner of a rectangle that fills the texture, so its new UV is (0,
    // 1).
    EXPECT_NE(sprite.GetRenderData().GetSharedData().vertices[0].uv, Vector2f(0, 0));
    // Gives back the reference taken above, by now the only one left on the old block.
    held->Release(kMemSprites);
}

// ---- the stored form ----

TEST_F(SpriteTest, TheStoredFormReadsBackInEveryReader)
{
    Texture2D& texture = MakeAlphaTexture(64, 32, [](int, int) { return 255; });
    Sprite& written = Make<Sprite>();
    written.SetName("written");
    written.Initialize(&texture, Rectf(16, 8, 32, 16), Vector2f(0.25f, 0.75f), 50.0f, 3, 0,
                       Vector4f(1, 2, 3, 4), false, nullptr);
    written.GetRenderData().settingsRaw |= 0x80000001u; // unknown bits come back as stored
    written.GetRenderData().SetPackingRotation(2);
    Sprite& scratch = Make<Sprite>();
    ExpectByteExactRoundTrips(written, scratch);

    // Writes in the opposite byte order and reads with the swapping reader. The fields are then
    // compared one by one, including those inside the render data.
    ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(written), scratch));
    EXPECT_STREQ(scratch.GetName(), "written");
    EXPECT_EQ(scratch.GetRect(), Rectf(16, 8, 32, 16));
    EXPECT_EQ(scratch.GetOffset(), written.GetOffset());
    EXPECT_EQ(scratch.GetBorder(), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(scratch.GetPixelsToUnits(), 50.0f);
    EXPECT_EQ(scratch.GetExtrude(), 3u);
    const SpriteRenderData& rd = scratch.GetRenderData();
    EXPECT_EQ(rd.texture, written.GetRenderData().texture);
    EXPECT_EQ(rd.textureRect, Rectf(16, 8, 32, 16));
    EXPECT_EQ(rd.settingsRaw, written.GetRenderData().settingsRaw);
    EXPECT_EQ(rd.GetPackingRotation(), 2u);
    EXPECT_EQ(rd.uvTransform, written.GetRenderData().uvTransform);
    // The stored vertices hold positions only, so a loaded sprite has to compute its UVs again.
    EXPECT_TRUE(rd.uvsDirty);
    const SharedSpriteRenderData& shared = scratch.GetRenderData().GetSharedData();
    const SharedSpriteRenderData& original = written.GetRenderData().GetSharedData();
    ASSERT_EQ(shared.vertices.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(shared.vertices[i].pos, original.vertices[i].pos);
    EXPECT_EQ(std::vector<uint16_t>(shared.indices.begin(), shared.indices.end()),
              std::vector<uint16_t>(original.indices.begin(), original.indices.end()));

    // 4-byte alignment after m_IsPolygon, the indices and m_RD: 12-byte vertices, 6 indices.
    const Bytes bytes = Write(written);
    // The name takes a 4-byte length and "written", seven characters padded to eight. The fields
    // are rectangle, offset, border, pixels per unit, extrude, and the polygon flag padded to four
    // bytes: 52 in all. Two references of 12 bytes follow.
    const size_t name = 4 + 8, fields = 16 + 8 + 16 + 4 + 4 + 4, pptrs = 2 * 12;
    // Each array starts with a 4-byte count: four vertices of 12 bytes, then six 2-byte indices,
    // which need no padding. With the last 44 bytes the total is 12 + 52 + 24 + 68 + 44 = 200.
    const size_t geometry = 4 + 4 * 12 + 4 + 12, rest = 16 + 8 + 4 + 16;
    EXPECT_EQ(bytes.size(), name + fields + pptrs + geometry + rest);
}

/// A sprite's layout with vertices of version 1, which carried a UV.
struct StoredSprite
{
    struct Vertex
    {
        Vector3f pos;
        Vector2f uv;
        // Uses the real vertex's type name, so that the version below is what sets this layout
        // apart.
        static const char* GetTypeString() { return "SpriteVertex"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(pos, "pos");
            transfer.Transfer(uv, "uv");
        }
    };
    struct RenderData
    {
        std::vector<Vertex> vertices;
        dynamic_array<uint16_t> indices;
        static const char* GetTypeString() { return "SpriteRenderData"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Two null references take the place of the two that a sprite stores ahead of its
            // vertices.
            int a = 0, b = 0;
            TransferPPtr(a, transfer);
            TransferPPtr(b, transfer);
            transfer.Transfer(vertices, "vertices");
            transfer.TransferUInt16Array(indices, "indices");
        }
    };
    std::string name = "old";
    RenderData rd;

    // Writes just the name and the render data. The sprite's other fields are absent from the
    // stored layout, and the load has to succeed without them.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        // "old" and its length take 7 bytes, so one byte of padding follows.
        transfer.Align();
        transfer.Transfer(rd, "m_RD");
    }
};

TEST_F(SpriteTest, VersionOneVerticesLoadAndTheirUVsAreRegenerated)
{
    StoredSprite stored;
    // A UV of (9, 9) lies far outside the unit square, so it cannot be mistaken for a computed
    // one.
    stored.rd.vertices = {{Vector3f(-0.04f, 0.04f, 0), Vector2f(9, 9)},
                          {Vector3f(0.04f, 0.04f, 0), Vector2f(9, 9)},
                          {Vector3f(-0.04f, -0.04f, 0), Vector2f(9, 9)}};
    const uint16_t triangle[3] = {0, 1, 2};
    stored.rd.indices.assign(triangle, triangle + 3);
    Sprite& sprite = Make<Sprite>();
    ASSERT_TRUE(SafeReadFrom(stored, "Sprite", sprite));
    const SharedSpriteRenderData& shared = sprite.GetRenderData().GetSharedData();
    ASSERT_EQ(shared.vertices.size(), 3u);
    EXPECT_EQ(shared.vertices[1].pos, Vector3f(0.04f, 0.04f, 0));
    EXPECT_EQ(shared.vertices[1].uv, Vector2f(9, 9)) << "stored UVs are taken as they are";

    Texture2D& texture = MakeAlphaTexture(16, 16, [](int, int) { return 255; });
    sprite.GetRenderData().texture = &texture;
    // The stored layout has no transform, so the test supplies one as scale and offset for x, then
    // for y. Vertex 1 gives 0.04 * 100 + 8 = 12, and 12 / 16 = 0.75 on both axes.
    sprite.GetRenderData().uvTransform = Vector4f(100, 8, 100, 8);
    sprite.UpdateUVsIfDirty();
    ExpectNear(sprite.GetRenderData().GetSharedData().vertices[1].uv, 0.75f, 0.75f);
}

TEST_F(SpriteTest, ADamagedIndexArrayLoadsAnEmptyMeshWithAnError)
{
    struct Case
    {
        const char* what;
        std::vector<uint16_t> indices;
        // Any value from 0 up is written over the count in the bytes, leaving the index data
        // itself alone.
        int32_t storedIndexCount; // -1: the real count
    };
    // The quad has vertices 0 to 3, so index 4 is the first one out of range. The last case claims
    // 0x40000000 indices, which at two bytes each is 2^31 bytes, more than a signed 32-bit size
    // can hold.
    const Case cases[] = {
        {"an index past the vertices", {0, 1, 4}, -1},
        {"not whole triangles", {0, 1, 2, 3}, -1},
        {"more indices than bytes", {0, 1, 2}, 0x40000000},
    };
    Texture2D& texture = MakeAlphaTexture(16, 16, [](int, int) { return 255; });
    Sprite& written = Make<Sprite>();
    written.SetName("broken");
    written.Initialize(&texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100.0f, 0, 0, Vector4f(), false,
                       nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The indices are replaced directly in the shared geometry. All cases use the same sprite,
        // so each one overwrites the indices of the one before.
        written.GetRenderData().GetSharedData().indices.assign(c.indices.data(),
                                                               c.indices.data() + c.indices.size());
        Bytes bytes = Write(written);
        if (c.storedIndexCount >= 0)
        {
            // Skips the name (4 + "broken" padded to 8), the 52 bytes of fields, two references,
            // and the vertex count with its four vertices: 12 + 52 + 24 + 4 + 48 = 140.
            const size_t at = 12 + 52 + 24 + 4 + 4 * 12; // the index count
            std::memcpy(&bytes[at], &c.storedIndexCount, 4);
        }
        Sprite& read = Make<Sprite>();
        LogCapture log;
        Read<StreamedBinaryReader>(bytes, read);
        EXPECT_TRUE(read.GetRenderData().GetSharedData().indices.empty());
        // The vertices go too, so a rejected sprite ends up with no geometry rather than half of
        // it.
        EXPECT_TRUE(read.GetRenderData().GetSharedData().vertices.empty());
        // The error has to name the sprite. The check for an empty log keeps back() from being
        // called on an empty vector.
        EXPECT_TRUE(log.Contains("Sprite 'broken'")) << (log.Get().empty() ? "" : log.Get().back());
    }
}
// ---- the sprite renderer's pieces ----

TEST_F(SpriteTest, TheRendererFieldsRoundTripInEveryReader)
{
    SpriteRendererData written;
    written.SetSprite(42);
    written.m_Color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    // Only one of the two flags is set, so reading them in the wrong order would show.
    written.m_FlipY = true;
    const Bytes bytes = Write(written);
    // The flags take one byte each with no padding after them, 30 bytes in total.
    EXPECT_EQ(bytes.size(), 12u + 16u + 2u) << "reference, colour, two flags";
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        SpriteRendererData read;
        if (swapped)
            ASSERT_TRUE(Read<SwappingStreamedBinaryReader>(Write<SwappedWriter>(written), read));
        else
            ASSERT_TRUE(Read<StreamedBinaryReader>(bytes, read));
        EXPECT_EQ(read.m_Sprite.GetInstanceID(), 42);
        // The four channels hold different values, so a mix-up in their order would show here.
        EXPECT_EQ(read.m_Color.b, 0.75f);
        EXPECT_FALSE(read.m_FlipX);
        EXPECT_TRUE(read.m_FlipY);
    }
}

} // namespace
