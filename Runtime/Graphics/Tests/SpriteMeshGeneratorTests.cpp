// The tight sprite mesh: the pixel window, the extrude clamp, the tracer's and the caller's
// outlines, the reversed triangulation, the fallbacks of unreadable and empty windows, and a
// ring's mesh rasterised against its pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Graphics/SpriteMeshGenerator.h"
#include "Runtime/Graphics/Tests/SpriteTestSupport.h"
#include "Runtime/Math/Sprites/OutlineTriangulation.h"
#include "Runtime/Math/Sprites/SpriteOutline.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
struct TightMesh
{
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<uint16_t> indices;
    Rectf bounds = Rectf(-1, -1, -1, -1);
    Vector4f uvTransform = Vector4f(-1, -1, -1, -1);
};

class SpriteMeshTest : public SpriteTest
{
protected:
    /// The sprite defaults: tolerance 0, holes, trace mode 1, detail -1, at 1 pixel a unit.
    void Generate(Texture2D& texture, const Rectf& rect, TightMesh& mesh, uint32_t extrude = 1,
                  bool polygon = false, SpriteOutlineList* outlines = nullptr,
                  const Vector2f& offset = Vector2f(0, 0))
    {
        GenerateSpriteMesh(texture.GetInstanceID(), rect, offset, 0, true, extrude, 1, polygon, 1.0f, -1.0f,
                           outlines, &mesh.vertices, mesh.indices, &mesh.bounds, &mesh.uvTransform);
    }

    /// The tracer run directly over the whole texture as the generator runs it.
    static void Trace(Texture2D& texture, int32_t extrude, SpriteOutlineSet& set)
    {
        const dynamic_array<uint8_t>& bytes = texture.GetSharedTextureData()->GetData();
        ASSERT_TRUE(GenerateSpriteOutlines(set, bytes.data(), bytes.size(), texture.GetDataWidth(),
                                           texture.GetDataHeight(), 0, true, extrude, 1, -1.0f, 1.0f));
    }

    static TightMesh Filled(int vertexCount)
    {
        TightMesh mesh;
        mesh.vertices.resize_initialized(size_t(vertexCount),
                                         SpriteVertex{Vector3f(7, 7, 7), Vector2f(7, 7)});
        const uint16_t triangle[3] = {0, 1, 2};
        mesh.indices.assign(triangle, triangle + 3);
        return mesh;
    }
};

float Cross(const Vector3f& a, const Vector3f& b, float px, float py)
{
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

/// Whether some triangle of the mesh covers the point (edges count as covered).
bool Covers(const TightMesh& mesh, float px, float py)
{
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    {
        const Vector3f& a = mesh.vertices[mesh.indices[i]].pos;
        const Vector3f& b = mesh.vertices[mesh.indices[i + 1]].pos;
        const Vector3f& c = mesh.vertices[mesh.indices[i + 2]].pos;
        const float d0 = Cross(a, b, px, py), d1 = Cross(b, c, px, py), d2 = Cross(c, a, px, py);
        if ((d0 <= 0 && d1 <= 0 && d2 <= 0) || (d0 >= 0 && d1 >= 0 && d2 >= 0))
            return true;
    }
    return false;
}

TEST_F(SpriteMeshTest, TheExtrudeIsClampedToTheTracersRange)
{
    Texture2D& texture = MakeAlphaTexture(96, 96, Ring(48, 48, 20, 0));
    struct Case
    {
        uint32_t given;
        int32_t traced;
    };
    for (const Case& c : {Case{0, 1}, Case{100, 32}, Case{5, 5}})
    {
        SCOPED_TRACE(c.given);
        SpriteOutlineSet expected;
        Trace(texture, c.traced, expected);
        SpriteOutlineList outlines;
        TightMesh mesh;
        Generate(texture, Rectf(0, 0, 96, 96), mesh, c.given, false, &outlines);
        ASSERT_EQ(outlines.size(), expected.outlines.size());
        for (size_t i = 0; i < outlines.size(); ++i)
        {
            ASSERT_EQ(outlines[i].size(), expected.outlines[i].points.size());
            for (size_t k = 0; k < outlines[i].size(); ++k)
                EXPECT_EQ(outlines[i][k] + Vector2f(48, 48), expected.outlines[i].points[k].position);
        }
    }
}

TEST_F(SpriteMeshTest, TheTriangulatorsIndicesComeReversedAroundThePivot)
{
    Texture2D& texture = MakeAlphaTexture(64, 64, Ring(32, 32, 25, 0));
    SpriteOutlineSet set;
    Trace(texture, 1, set);
    dynamic_array<Vector2f> points;
    dynamic_array<uint16_t> triangles;
    ASSERT_TRUE(TriangulateSpriteOutlines(set, points, triangles, true));

    TightMesh mesh;
    GenerateSpriteMesh(texture.GetInstanceID(), Rectf(0, 0, 64, 64), Vector2f(-16, 8), 0, true, 1, 1, false,
                       10.0f, -1.0f, nullptr, &mesh.vertices, mesh.indices, &mesh.bounds, &mesh.uvTransform);
    ASSERT_EQ(mesh.indices.size(), triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
        EXPECT_EQ(mesh.indices[i], triangles[triangles.size() - 1 - i]);
    ASSERT_EQ(mesh.vertices.size(), points.size());
    // The pivot sits at window pixel (32 - 16, 32 + 8).
    EXPECT_NEAR(mesh.vertices[0].pos.x, (points[0].x - 16) / 10, 1e-5f);
    EXPECT_NEAR(mesh.vertices[0].pos.y, (points[0].y - 40) / 10, 1e-5f);
    EXPECT_EQ(mesh.uvTransform, Vector4f(10, 16, 10, 40));
    Rectf bounds;
    ASSERT_TRUE(GetOutlineSetRect(set, bounds));
    EXPECT_EQ(mesh.bounds, bounds);
}

TEST_F(SpriteMeshTest, WindowsOutsideTheTextureChangeNothing)
{
    Texture2D& texture = MakeAlphaTexture(32, 32, Ring(16, 16, 12, 0));
    for (const Rectf& rect : {Rectf(-0.5f, 0, 16, 16), Rectf(0, -2, 16, 16), Rectf(17.5f, 0, 16, 16),
                              Rectf(0, 0, 32, 33.5f), Rectf(NAN, 0, 8, 8)})
    {
        SCOPED_TRACE(rect.x);
        TightMesh mesh = Filled(3);
        Generate(texture, rect, mesh);
        EXPECT_EQ(mesh.vertices[0].pos, Vector3f(7, 7, 7));
        EXPECT_EQ(mesh.bounds, Rectf(-1, -1, -1, -1));
        EXPECT_EQ(mesh.uvTransform, Vector4f(-1, -1, -1, -1));
    }
    // An edge one pixel past the texture is clamped to it.
    TightMesh mesh;
    Generate(texture, Rectf(0, 0, 32.5f, 32.5f), mesh);
    EXPECT_FALSE(mesh.indices.empty());
}

TEST_F(SpriteMeshTest, AFullyTransparentWindowKeepsTheOldMesh)
{
    Texture2D& texture = MakeAlphaTexture(48, 40, [](int, int) { return 0; });
    TightMesh mesh = Filled(3);
    Generate(texture, Rectf(4, 2, 40, 36), mesh);
    EXPECT_EQ(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.vertices[0].pos, Vector3f(7, 7, 7));
    EXPECT_EQ(mesh.indices.size(), 3u);
    EXPECT_EQ(mesh.bounds, Rectf(0, 0, 40, 36));
}

TEST_F(SpriteMeshTest, AnUnreadableTextureLogsAndChangesNothing)
{
    Texture2D& texture = Make<Texture2D>();
    ASSERT_TRUE(texture.InitTexture(32, 32, kTexFormatRGBA32, Texture2D::kNoCPUCopyFlag, 1, -1));
    TightMesh mesh = Filled(3);
    LogCapture log;
    Generate(texture, Rectf(0, 0, 32, 32), mesh);
    EXPECT_EQ(log.Get(), std::vector<std::string>{kSpriteUnreadableTextureMessage});
    EXPECT_EQ(mesh.vertices[0].pos, Vector3f(7, 7, 7));
    EXPECT_EQ(mesh.bounds, Rectf(-1, -1, -1, -1));

    // The sprite then keeps its quad: without pixels a tight request falls back.
    Sprite& sprite = Make<Sprite>();
    sprite.Initialize(&texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 100.0f, 0, 1, Vector4f(), false,
                      nullptr);
    EXPECT_EQ(sprite.GetRenderData().GetSharedData().vertices.size(), 4u);
}

// Formats without alpha read back fully opaque, and their tight mesh, traced without reading
// the pixels, is the one an opaque RGBA32 texture of the same size gives, for the whole
// texture and for a window of it.
TEST_F(SpriteMeshTest, AlphaLessFormatsGiveTheMeshOfAnOpaqueTexture)
{
    Texture2D& opaque = MakeAlphaTexture(50, 30, [](int, int) { return 255; });
    for (TextureFormat format : {kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGB565})
    {
        Texture2D& texture = Make<Texture2D>();
        ASSERT_TRUE(texture.InitTexture(50, 30, format, 0, 1, -1));
        std::vector<ColorRGBA32> read(50 * 30);
        ASSERT_TRUE(texture.GetPixels32(0, read.data(), int(read.size())));
        for (const ColorRGBA32& c : read)
            ASSERT_EQ(c.a, 255) << "format " << format;
        for (const Rectf& rect : {Rectf(0, 0, 50, 30), Rectf(3.5f, 2, 40, 21)})
        {
            TightMesh expected, mesh;
            Generate(opaque, rect, expected, 2);
            Generate(texture, rect, mesh, 2);
            ASSERT_EQ(mesh.vertices.size(), expected.vertices.size()) << "format " << format;
            for (size_t i = 0; i < mesh.vertices.size(); ++i)
                EXPECT_EQ(mesh.vertices[i].pos, expected.vertices[i].pos);
            EXPECT_EQ(std::vector<uint16_t>(mesh.indices.begin(), mesh.indices.end()),
                      std::vector<uint16_t>(expected.indices.begin(), expected.indices.end()));
            EXPECT_EQ(mesh.bounds, expected.bounds);
            EXPECT_EQ(mesh.uvTransform, expected.uvTransform);
        }
    }
    // Without a CPU copy there is still nothing to trace.
    Texture2D& unreadable = Make<Texture2D>();
    ASSERT_TRUE(unreadable.InitTexture(32, 32, kTexFormatRGB24, Texture2D::kNoCPUCopyFlag, 1, -1));
    TightMesh mesh = Filled(3);
    LogCapture log;
    Generate(unreadable, Rectf(0, 0, 32, 32), mesh);
    EXPECT_EQ(log.Get(), std::vector<std::string>{kSpriteUnreadableTextureMessage});
}

TEST_F(SpriteMeshTest, SuppliedOutlinesAreUsedOnlyWithThePolygonFlag)
{
    Texture2D& texture = MakeAlphaTexture(64, 64, Ring(32, 32, 30, 0));
    auto triangle = []
    {
        SpriteOutlineList outlines;
        outlines.resize_initialized(1);
        const Vector2f points[3] = {Vector2f(10, 10), Vector2f(40, 10), Vector2f(10, 40)};
        outlines[0].assign(points, points + 3);
        return outlines;
    };
    SpriteOutlineList given = triangle();
    TightMesh polygon;
    Generate(texture, Rectf(4, 4, 56, 56), polygon, 1, true, &given);
    ASSERT_EQ(polygon.indices.size(), 3u);
    ASSERT_EQ(polygon.vertices.size(), 3u);
    EXPECT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0][1], Vector2f(40, 10)) << "the caller's list is left as it was";
    // Moved to the window origin (-4, -4), then around the pivot at (28, 28).
    for (const SpriteVertex& v : polygon.vertices)
        EXPECT_TRUE((v.pos.x == -22 || v.pos.x == 8) && (v.pos.y == -22 || v.pos.y == 8))
            << v.pos.x << ", " << v.pos.y;
    EXPECT_EQ(polygon.bounds, Rectf(6, 6, 30, 30));

    SpriteOutlineList traced = triangle();
    TightMesh mesh;
    Generate(texture, Rectf(4, 4, 56, 56), mesh, 1, false, &traced);
    EXPECT_GT(mesh.vertices.size(), 3u) << "the ring was traced";
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_GT(traced[0].size(), 3u) << "the list holds the traced outline";
}

TEST_F(SpriteMeshTest, ATightRingCoversEveryOpaquePixelCentreAndNoHoleCentre)
{
    // The tracer keeps only holes larger than a quarter of the window, and simplifies a round
    // hole into the opaque side: a square hole keeps its corners.
    auto hole = [](int x, int y) { return x >= 29 && x < 99 && y >= 29 && y < 99; };
    auto ring = Ring(64, 64, 62, 0);
    Texture2D& texture =
        MakeAlphaTexture(128, 128, [&](int x, int y) -> uint8_t { return hole(x, y) ? 0 : ring(x, y); });
    Sprite& sprite = Make<Sprite>();
    sprite.Initialize(&texture, Rectf(0, 0, 128, 128), Vector2f(0, 0), 1.0f, 0, 1, Vector4f(), false,
                      nullptr);
    SpriteRenderData& rd = sprite.GetRenderData();
    EXPECT_TRUE(rd.IsTightMesh());
    TightMesh mesh;
    mesh.vertices = rd.GetSharedData().vertices;
    mesh.indices = rd.GetSharedData().indices;
    ASSERT_FALSE(mesh.indices.empty());
    EXPECT_LT(mesh.vertices.size(), 200u);

    const uint8_t* pixels = texture.GetSharedTextureData()->GetData().data();
    int uncovered = 0, holeCovered = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
        {
            const bool opaque = pixels[(size_t(y) * 128 + x) * 4 + 3] != 0;
            const bool covered = Covers(mesh, float(x) + 0.5f, float(y) + 0.5f);
            uncovered += opaque && !covered;
            // The outline runs up to three pixels into the hole (the extrude, the tracer's
            // offset and its rounding): the hole from (32, 32) to (96, 96) stays open.
            holeCovered += covered && x >= 32 && x < 96 && y >= 32 && y < 96;
        }
    EXPECT_EQ(uncovered, 0);
    EXPECT_EQ(holeCovered, 0);
    // The traced shape's box moved by the rectangle's corner; padding is what lies outside it.
    EXPECT_EQ(rd.textureRectOffset, Vector2f(rd.textureRect.x, rd.textureRect.y));
    const Vector4f padding = sprite.GetPadding();
    EXPECT_GE(padding.x, 0.0f);
    EXPECT_LT(padding.x, 10.0f);
}
} // namespace
