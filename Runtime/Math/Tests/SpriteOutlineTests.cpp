/*
 * Exercises the path from RGBA alpha to sprite polygons: pixels become a grid of corner bits,
 * outlines are followed along that grid, and the results, optionally offset and simplified, are
 * gathered in a SpriteOutlineSet. The grid and the single following step are tested by themselves
 * first, then the whole generator on small drawn images, and last the simplifier, the crossing
 * test and the copy. Lengths are in pixels, so an 8 x 8 block has an area of 64.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Runtime/Math/Sprites/OutlineTriangulation.h"
#include "Runtime/Math/Sprites/SpriteOutline.h"
#include "Runtime/Math/Tests/SpriteOutlineTestSupport.h"

using namespace OutlineTest;

namespace
{
// Passes alpha threshold 0, so an alpha of 1 already makes a pixel opaque. Unless a test says
// otherwise there is no extrusion, simplification is by area and holes are kept.
bool Generate(SpriteOutlineSet& set, const std::vector<uint8_t>& pixels, int w, int h, float reduction, float offset,
              int extrude = 0, int mode = kOutlineSimplifyByArea, bool holes = true)
{
    return GenerateSpriteOutlines(set, pixels.data(), pixels.size(), w, h, 0, holes, extrude, mode, reduction, offset);
}

std::vector<Vector2f> Positions(const SpriteOutline& o)
{
    std::vector<Vector2f> out;
    for (const OutlinePoint& p : o.points)
        out.push_back(p.position);
    return out;
}
} // namespace

TEST(OutlineBitmap, ThresholdIsStrictAndPixelsSetTheirFourCorners)
{
    int w, h;
    std::vector<uint8_t> pixels = Image({"...", ".#.", "..."}, w, h);
    pixels[(0 * 3 + 0) * 4 + 3] = 10; // at the threshold: stays clear
    OutlineBitmap bitmap;
    BuildOutlineBitmap(pixels.data(), w, h, 10, 0, bitmap);
    // The grid stores pixel corners, not pixels, so 3 x 3 pixels need 4 x 4 bits. The centre pixel
    // (1, 1) sets the corners from (1, 1) to (2, 2).
    ASSERT_EQ(bitmap.width, 4);
    ASSERT_EQ(bitmap.height, 4);
    EXPECT_EQ(bitmap.bits.count(), 4u);
    for (int y = 1; y <= 2; ++y)
        for (int x = 1; x <= 2; ++x)
            EXPECT_TRUE(bitmap.Get(x, y));
    EXPECT_FALSE(bitmap.Get(-1, 1));
    EXPECT_FALSE(bitmap.Get(1, 4));
}

TEST(OutlineBitmap, ExtrudeGrowsByCityBlockDistance)
{
    int w, h;
    const std::vector<uint8_t> pixels = Image({".....", ".....", "..#..", ".....", "....."}, w, h);
    OutlineBitmap one, two;
    BuildOutlineBitmap(pixels.data(), w, h, 0, 1, one);
    BuildOutlineBitmap(pixels.data(), w, h, 0, 2, two);
    // Extrude 1: a plus of 5 pixels; its corner grid misses the four outermost corners of the 3x3 block.
    EXPECT_EQ(one.bits.count(), 16u - 4u);
    // Corner (1, 1) touches pixels (0, 0) to (1, 1), and the closest of them is two steps from the
    // centre pixel (2, 2), beyond an extrusion of 1. Corner (2, 1) touches pixel (2, 1), which is
    // one step away.
    EXPECT_FALSE(one.Get(1, 1));
    EXPECT_TRUE(one.Get(2, 1));
    // Extrude 2: a diamond of 13 pixels reaching the middle of every edge.
    EXPECT_TRUE(two.Get(2, 0) && two.Get(3, 0) && two.Get(0, 2) && two.Get(5, 3));
    EXPECT_FALSE(two.Get(0, 0));
    EXPECT_FALSE(two.Get(1, 0));
}

// The corner grid by its definition, pixel by pixel, against the built one, for noisy alpha
// with and without growing.
TEST(OutlineBitmap, CornersMatchTheirDefinitionForEveryPixel)
{
    const int w = 45, h = 13;
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 0);
    uint32_t seed = 7;
    for (size_t i = 3; i < pixels.size(); i += 4)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat quickly. Values
        // below 90 out of 256 make roughly 35 percent of the pixels opaque.
        pixels[i] = uint8_t((seed >> 24) < 90 ? 255 : 0);
    }
    for (int extrude : {0, 1})
    {
        OutlineBitmap grown;
        BuildOutlineBitmap(pixels.data(), w, h, 0, extrude, grown);
        // Slow reference for growth: a pixel is solid if an opaque one lies within extrude steps,
        // counted as |dx| + |dy|. The range checks must come before the array read, as neighbours
        // may lie outside the image.
        auto solid = [&](int x, int y)
        {
            for (int dy = -extrude; dy <= extrude; ++dy)
                for (int dx = -extrude; dx <= extrude; ++dx)
                {
                    const int px = x + dx, py = y + dy;
                    if (std::abs(dx) + std::abs(dy) <= extrude && px >= 0 && py >= 0 && px < w && py < h &&
                        pixels[(size_t(py) * w + px) * 4 + 3] > 0)
                        return true;
                }
            return false;
        };
        // Both loops include their upper limit because there is one more corner than pixels each
        // way.
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x)
                EXPECT_EQ(grown.Get(x, y), solid(x - 1, y - 1) || solid(x, y - 1) || solid(x - 1, y) || solid(x, y))
                    << "extrude " << extrude << " corner " << x << ", " << y;
    }
}

TEST(FollowOutlineStep, FailsForAnIsolatedPointOrNoPrevious)
{
    OutlineBitmap bitmap;
    bitmap.Resize(3, 3);
    bitmap.Set(1, 1);
    // Starts off the grid, so the checks show that a failed step writes (-1, -1) instead of
    // leaving next alone.
    OutlineGridPoint next{7, 7};
    EXPECT_FALSE(FollowOutlineStep(bitmap, OutlineGridPoint{0, 1}, OutlineGridPoint{1, 1}, next));
    EXPECT_EQ(next.x, -1);
    EXPECT_EQ(next.y, -1);
    bitmap.Set(2, 1);
    // With previous equal to current there is no incoming direction, so the step fails although
    // (2, 1) is now a set neighbour.
    EXPECT_FALSE(FollowOutlineStep(bitmap, OutlineGridPoint{1, 1}, OutlineGridPoint{1, 1}, next));
    EXPECT_TRUE(FollowOutlineStep(bitmap, OutlineGridPoint{0, 1}, OutlineGridPoint{1, 1}, next));
    EXPECT_EQ(next.x, 2);
}

TEST(SpriteOutlineGeneration, FilledSquareGivesItsFourCorners)
{
    const std::vector<uint8_t> pixels = Box(12, 12, 2, 2, 10, 10);
    SpriteOutlineSet set;
    ASSERT_TRUE(Generate(set, pixels, 12, 12, 0.0f, 0.0f));
    ASSERT_EQ(set.outlines.size(), 1u);
    const SpriteOutline& o = set.outlines[0];
    EXPECT_EQ(o.sign, kOutlineOuter);
    EXPECT_EQ(o.area, 64.0f);
    // Points along the straight sides are gone even at reduction 0. The comparison also fixes the
    // start point and the direction of travel.
    const std::vector<Vector2f> expected = {Vector2f(10, 2), Vector2f(10, 10), Vector2f(2, 10), Vector2f(2, 2)};
    EXPECT_EQ(Positions(o), expected);
    // The working grid is used up by the run and ends with no bits set.
    EXPECT_TRUE(set.working.bits.count() == 0);

    Rectf rect;
    ASSERT_TRUE(GetOutlineSetRect(set, rect));
    EXPECT_EQ(rect, Rectf(2, 2, 8, 8));
}

TEST(SpriteOutlineGeneration, OffsetPushesCornersOutwardAndBoundsStayInTheImage)
{
    // The block touches the image's left edge: the pushed-out outline is clipped back to x = 0.
    const std::vector<uint8_t> pixels = Box(12, 12, 0, 2, 8, 10);
    SpriteOutlineSet set;
    ASSERT_TRUE(Generate(set, pixels, 12, 12, 0.0f, 1.0f));
    ASSERT_EQ(set.outlines.size(), 1u);
    const SpriteOutline& o = set.outlines[0];
    EXPECT_EQ(o.minX, 0.0f);
    // An offset of 1 moves a corner along its diagonal, 1 / sqrt(2) = 0.7071 on each axis, so 8
    // becomes 8.7071. The bounds keep the fraction although the points end on whole numbers.
    EXPECT_NEAR(o.maxX, 8.7071f, 1e-3f);
    for (const OutlinePoint& p : o.points)
    {
        EXPECT_EQ(p.position.x, std::floor(p.position.x));
        EXPECT_GE(p.position.x, 0.0f);
        // The offset corners at y = 2 - 0.7071 = 1.29 and 10 + 0.7071 = 10.71 end up at 1 and 11.
        EXPECT_TRUE(p.position.y == 1.0f || p.position.y == 11.0f) << p.position.y;
    }
    EXPECT_GT(SignedArea(o.points), 0.0);
}

// An image known to be opaque traces as the same image with every alpha read.
TEST(SpriteOutlineGeneration, AnOpaqueImageTracesAsItsPixelsWould)
{
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{33, 17}, std::pair{64, 48}})
    {
        const std::vector<uint8_t> pixels(size_t(w) * h * 4, 255);
        SpriteOutlineSet read, opaque;
        // The extrusion of 2 has no counterpart in the opaque call: with every pixel already
        // solid, growing adds nothing inside the image.
        ASSERT_TRUE(Generate(read, pixels, w, h, -1.0f, 1.0f, 2));
        ASSERT_TRUE(GenerateOpaqueSpriteOutlines(opaque, w, h, true, kOutlineSimplifyByArea, -1.0f, 1.0f));
        ASSERT_EQ(opaque.outlines.size(), read.outlines.size()) << w << " x " << h;
        for (size_t i = 0; i < read.outlines.size(); ++i)
            EXPECT_EQ(Positions(opaque.outlines[i]), Positions(read.outlines[i])) << w << " x " << h;
        EXPECT_EQ(opaque.reference.bits.count(), read.reference.bits.count());
    }
    SpriteOutlineSet none;
    LogCapture log;
    EXPECT_FALSE(GenerateOpaqueSpriteOutlines(none, 0, 4, true, kOutlineSimplifyByArea, -1.0f, 1.0f));
    EXPECT_EQ(log.Count(), 1u);
}

TEST(SpriteOutlineGeneration, RingGivesAnOuterOutlineAndAHoleOfOppositeOrientation)
{
    const std::vector<uint8_t> pixels = Box(16, 16, 2, 2, 14, 14, 5, 5, 11, 11);
    SpriteOutlineSet set;
    ASSERT_TRUE(Generate(set, pixels, 16, 16, 0.0f, 0.0f));
    ASSERT_EQ(set.outlines.size(), 2u);
    EXPECT_EQ(set.outlines[0].sign, kOutlineOuter);
    EXPECT_EQ(set.outlines[1].sign, kOutlineHole);
    EXPECT_EQ(set.outlines[0].area, 144.0f);
    // The hole is traced through its own corners, one unit inside the opaque pixels.
    EXPECT_EQ(set.outlines[1].area, 16.0f);
    EXPECT_GT(SignedArea(set.outlines[0].points), 0.0);
    EXPECT_LT(SignedArea(set.outlines[1].points), 0.0);

    // Without holes only the outer outline remains.
    ASSERT_TRUE(Generate(set, pixels, 16, 16, 0.0f, 0.0f, 0, kOutlineSimplifyByArea, false));
    ASSERT_EQ(set.outlines.size(), 1u);
    EXPECT_EQ(set.outlines[0].sign, kOutlineOuter);
}

TEST(SpriteOutlineGeneration, AutomaticReductionIgnoresSmallHoles)
{
    // By the same rule a gap from 4 to 12 traces as 6 x 6 = 36, and one from 2 to 14 as 10 x 10 =
    // 100.
    const std::vector<uint8_t> small = Box(16, 16, 0, 0, 16, 16, 4, 4, 12, 12); // hole encloses 36 < 64
    const std::vector<uint8_t> large = Box(16, 16, 0, 0, 16, 16, 2, 2, 14, 14); // hole encloses 100
    SpriteOutlineSet set;
    ASSERT_TRUE(Generate(set, small, 16, 16, 0.0f, 0.0f));
    EXPECT_EQ(set.outlines.size(), 2u);
    // A negative reduction selects the automatic one. The small hole disappears here, while the
    // run at reduction 0 kept it.
    ASSERT_TRUE(Generate(set, small, 16, 16, -1.0f, 1.0f));
    EXPECT_EQ(set.outlines.size(), 1u);
    ASSERT_TRUE(Generate(set, large, 16, 16, -1.0f, 1.0f));
    ASSERT_EQ(set.outlines.size(), 2u);
    EXPECT_EQ(set.outlines[1].sign, kOutlineHole);
}

TEST(SpriteOutlineGeneration, TwoIslandsInTraceOrderAndTinyRegionsDropped)
{
    int w, h;
    const std::vector<uint8_t> pixels = Image({"..........",
                                               ".......##.",
                                               ".......##.",
                                               "..........",
                                               "..........",
                                               "#.........",
                                               "..........",
                                               "..........",
                                               "..........",
                                               ".###......",
                                               ".###......",
                                               ".###......"},
                                              w, h);
    SpriteOutlineSet set;
    ASSERT_TRUE(Generate(set, pixels, w, h, 0.0f, 0.0f));
    // The single pixel encloses an area of 1 and is dropped.
    ASSERT_EQ(set.outlines.size(), 2u);
    // Outlines come in trace order: the block in the lower-numbered rows is first, though it is
    // smaller and farther right.
    EXPECT_EQ(set.outlines[0].area, 4.0f);
    EXPECT_EQ(set.outlines[0].minX, 7.0f);
    EXPECT_EQ(set.outlines[1].area, 9.0f);
    EXPECT_EQ(set.outlines[1].minY, 9.0f);
    Rectf rect;
    ASSERT_TRUE(GetOutlineSetRect(set, rect));
    // The union spans x from 1 to 9 and y from 1 to 12. The dropped pixel at (0, 5) does not
    // count, or the rectangle would start at x = 0.
    EXPECT_EQ(rect, Rectf(1, 1, 8, 11));
}

TEST(SpriteOutlineGeneration, EmptyImageGivesNothingAndBadInputFailsCleanly)
{
    const std::vector<uint8_t> clear(8 * 8 * 4, 0);
    SpriteOutlineSet set;
    // An image with no opaque pixel succeeds with zero outlines, unlike the invalid arguments
    // further down, which return false.
    ASSERT_TRUE(Generate(set, clear, 8, 8, -1.0f, 1.0f, 1));
    EXPECT_TRUE(set.outlines.empty());
    Rectf rect(1, 2, 3, 4);
    EXPECT_FALSE(GetOutlineSetRect(set, rect));
    EXPECT_EQ(rect, Rectf(1, 2, 3, 4));

    const std::vector<uint8_t> square = Box(8, 8, 1, 1, 7, 7);
    // Fills the set so that the failing call below has old outlines to clear.
    ASSERT_TRUE(Generate(set, square, 8, 8, 0.0f, 0.0f));
    ASSERT_FALSE(set.outlines.empty());
    LogCapture log;
    EXPECT_FALSE(Generate(set, square, 0, 8, 0.0f, 0.0f));
    EXPECT_TRUE(set.outlines.empty()); // a failed call leaves no stale outlines
    EXPECT_FALSE(Generate(set, square, 8, -3, 0.0f, 0.0f));
    // An 8 x 8 image needs 256 bytes, so 255 are refused. Each of the four failing calls logs one
    // message.
    EXPECT_FALSE(GenerateSpriteOutlines(set, square.data(), square.size() - 1, 8, 8, 0, true, 0, 1, 0.0f, 0.0f));
    EXPECT_FALSE(GenerateSpriteOutlines(set, nullptr, 0, 8, 8, 0, true, 0, 1, 0.0f, 0.0f));
    EXPECT_EQ(log.Count(), 4u);
}

namespace
{
// A disc with a notch: long staircases, convex and reflex stretches.
std::vector<uint8_t> Blob(int size)
{
    std::vector<uint8_t> pixels(size_t(size) * size * 4, 0);
    // For size 48 the centre is 24 and the radius 19.2, which leaves a clear margin of 4.8 for the
    // outline to grow into. The notch then removes |dy| < 4.8 to the right of the centre.
    const float c = size * 0.5f, r = size * 0.4f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            const bool disc = dx * dx + dy * dy < r * r;
            const bool notch = dx > 0 && std::fabs(dy) < r * 0.25f;
            if (disc && !notch)
                pixels[(size_t(y) * size + x) * 4 + 3] = 255;
        }
    return pixels;
}
} // namespace

TEST(SpriteOutlineSimplification, RemovalKeepsEveryOpaquePixelInsideAndNeverCrosses)
{
    const int size = 48;
    const std::vector<uint8_t> pixels = Blob(size);
    size_t previousCount = 0;
    // The order matters: the fixed reductions must rise, since each point count has to be lower
    // than the one before. The automatic run comes last and is not compared.
    for (float reduction : {0.0f, 0.5f, 0.9f, -1.0f})
    {
        SpriteOutlineSet set;
        ASSERT_TRUE(Generate(set, pixels, size, size, reduction, 1.0f, 1));
        ASSERT_EQ(set.outlines.size(), 1u) << reduction;
        const SpriteOutline& o = set.outlines[0];
        if (reduction > 0.0f)
        {
            EXPECT_LT(o.points.size(), previousCount) << reduction;
        }
        if (reduction >= 0.0f)
            previousCount = o.points.size();
        EXPECT_GE(o.points.size(), 4u);
        EXPECT_FALSE(SelfIntersects(o.points)) << reduction;
        for (const OutlinePoint& p : o.points)
        {
            EXPECT_EQ(p.position.x, std::floor(p.position.x));
            EXPECT_EQ(p.position.y, std::floor(p.position.y));
        }
        // Checks pixel centres, which sit half a unit off the whole-number vertices, because
        // removing a convex corner could cut opaque pixels off.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (pixels[(size_t(y) * size + x) * 4 + 3])
                {
                    EXPECT_TRUE(Inside(o.points, x + 0.5f, y + 0.5f)) << reduction << " at " << x << "," << y;
                }
    }
}

TEST(SpriteOutlineSimplification, FarthestPointModeKeepsTheTargetCountInOrder)
{
    const int size = 40;
    const std::vector<uint8_t> pixels = Blob(size);
    SpriteOutlineSet set;
    ASSERT_TRUE(Generate(set, pixels, size, size, 0.0f, 0.0f, 0, 0));
    SpriteOutline& o = set.outlines[0];
    const size_t n = o.basePoints.size();
    // More than 12 points makes half at least 6, clear of the 4-point minimum that the last check
    // of this test reaches.
    ASSERT_GT(n, 12u);
    SimplifyOutline(o, 0, 0.5f);
    EXPECT_EQ(o.points.size(), size_t(int(float(n) * 0.5f)));
    // A subsequence of the base points, in outline order.
    size_t k = 0;
    for (const OutlinePoint& p : o.points)
    {
        // k never moves back, so a point that is missing or out of order runs it to n and fails
        // the check.
        while (k < n && o.basePoints[k].position != p.position)
            ++k;
        EXPECT_LT(k, n);
    }
    SimplifyOutline(o, 0, 1.0f);
    EXPECT_EQ(o.points.size(), 4u);
}

TEST(SpriteOutlineSimplification, FourPointsAreLeftAloneButOuterOnesAreClipped)
{
    SpriteOutline o;
    const Vector2f square[] = {Vector2f(-1, -1), Vector2f(5, -1), Vector2f(5, 5), Vector2f(-1, 5)};
    for (const Vector2f& v : square)
    {
        OutlinePoint p;
        p.position = v;
        o.basePoints.push_back(p);
    }
    o.points = o.basePoints;
    SetOutlineImageSize(o, 4, 4);
    // The bounds are clipped to the 4 x 4 image at once, while the points still reach from -1 to
    // 5.
    EXPECT_EQ(o.minX, 0.0f);
    EXPECT_EQ(o.maxY, 4.0f);

    SimplifyOutline(o, 0, 0.9f);
    EXPECT_EQ(o.points.size(), 4u);
    EXPECT_EQ(o.points[0].position, Vector2f(-1, -1));

    SimplifyOutline(o, kOutlineSimplifyByArea, 0.9f);
    ASSERT_EQ(o.points.size(), 4u);
    // Simplifying by area moves -1 to 0 and 5 to 4 without removing a point, leaving 4 x 4 = 16.
    for (const OutlinePoint& p : o.points)
    {
        EXPECT_TRUE(p.position.x == 0.0f || p.position.x == 4.0f);
        EXPECT_TRUE(p.position.y == 0.0f || p.position.y == 4.0f);
    }
    EXPECT_NEAR(SignedArea(o.points), 16.0, 1e-6);
}

TEST(SegmentCrossesOutline, CountsProperCrossingsOnly)
{
    SpriteOutline o;
    for (const Vector2f& v : {Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)})
    {
        OutlinePoint p;
        p.position = v;
        o.points.push_back(p);
    }
    EXPECT_TRUE(SegmentCrossesOutline(o, Vector2f(2, 2), Vector2f(6, 2)));
    EXPECT_FALSE(SegmentCrossesOutline(o, Vector2f(1, 1), Vector2f(3, 3)));
    EXPECT_FALSE(SegmentCrossesOutline(o, Vector2f(0, 0), Vector2f(4, 4))); // shares its ends with the outline
    EXPECT_FALSE(SegmentCrossesOutline(o, Vector2f(-1, 2), Vector2f(-1, 9))); // parallel to an edge, outside
    // Vertex 1 is (4, 0). Its edges include the right side, the only one this segment crosses.
    EXPECT_FALSE(SegmentCrossesOutline(o, Vector2f(2, 2), Vector2f(6, 2), 1)); // edges at vertex 1 ignored
}

TEST(CopyOutline, DropsCollinearPointsAndRejectsABadIndex)
{
    SpriteOutlineSet set;
    SpriteOutline& o = set.outlines.emplace_back();
    for (const Vector2f& v : {Vector2f(0, 0), Vector2f(2, 0), Vector2f(4, 0), Vector2f(4, 4), Vector2f(0, 4)})
    {
        OutlinePoint p;
        p.position = v;
        o.points.push_back(p);
    }
    SpriteOutline copy;
    ASSERT_TRUE(CopyOutline(set, 0, copy));
    // (2, 0) lies on the line from (0, 0) to (4, 0), so the copy loses it while the source keeps
    // its five points.
    EXPECT_EQ(copy.points.size(), 4u);
    EXPECT_EQ(set.outlines[0].points.size(), 5u);
    LogCapture log;
    EXPECT_FALSE(CopyOutline(set, 1, copy));
    EXPECT_EQ(copy.points.size(), 4u);
    EXPECT_EQ(log.Count(), 1u);
}
