// The lit picture: the player on the sample bundle and on its light variants, the third frame
// of each read back (one run per bundle, shared with the other picture tests). Level0's lit cube stands 1.9 units left of the origin, turned 24.19
// degrees about y, so that from the camera five units back (60 degrees of view, 640 x 480)
// its two visible faces' centres fall at the pixels below. The sun strikes the first face and
// the red lamp stands before it; the blue lamp stands before the second.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/EndToEnd/SunShadowRegion.h"
#include "Classes/Tests/Process/PlayerProcessRun.h"

namespace
{
struct Pixel
{
    int x, y; ///< y up from the bottom row, as the camera's screen
};
const Pixel kSunFace{127, 240};
const Pixel kOtherFace{195, 240};
const Pixel kOrangeCube{320, 240};
const Pixel kCorners[4] = {{2, 2}, {637, 2}, {2, 477}, {637, 477}};

struct Colour
{
    int c[3] = {0, 0, 0};
    int Sum() const { return c[0] + c[1] + c[2]; }
};

std::string Describe(const Colour& colour)
{
    return std::to_string(colour.c[0]) + " " + std::to_string(colour.c[1]) + " " + std::to_string(colour.c[2]);
}

class LitPicture : public ::testing::Test
{
protected:
    /// The two faces' centre pixels in the third frame of the bundle's picture run.
    void Look(const std::string& bundle, Colour& sunFace, Colour& otherFace)
    {
        std::vector<Colour> others;
        Look(bundle, sunFace, otherFace, {}, others);
    }
    /// The same, with the colours at `more` as well.
    void Look(const std::string& bundle, Colour& sunFace, Colour& otherFace, const std::vector<Pixel>& more,
              std::vector<Colour>& moreColours)
    {
        DumpedFrame frame;
        ASSERT_NO_FATAL_FAILURE(Run(bundle, frame));
        Look(frame, sunFace, otherFace, more, moreColours);
    }
    /// The third frame of the bundle's picture run.
    static void Run(const std::string& bundle, DumpedFrame& frame)
    {
        frame = playerprocess::ThirdPictureFrame(bundle);
        ASSERT_EQ(frame.width, 640);
        ASSERT_EQ(frame.height, 480);
    }
    static void Look(const DumpedFrame& frame, Colour& sunFace, Colour& otherFace, const std::vector<Pixel>& more,
                     std::vector<Colour>& moreColours)
    {
        for (auto [pixel, colour] : {std::pair{kSunFace, &sunFace}, std::pair{kOtherFace, &otherFace}})
        {
            const uint8_t* p = frame.At(pixel.x, pixel.y);
            for (int i = 0; i < 3; ++i)
                colour->c[i] = p[i];
        }
        moreColours.assign(more.size(), Colour());
        for (size_t k = 0; k < more.size(); ++k)
        {
            const uint8_t* p = frame.At(more[k].x, more[k].y);
            for (int i = 0; i < 3; ++i)
                moreColours[k].c[i] = p[i];
        }
    }
    static std::string Variant(const char* name) { return std::string(ORVEX_LIGHT_VARIANT_BUNDLES_DIR) + "/" + name; }
};

/// With the light off, `channel` of `lit` is at least `drop` above `unlit`, the others within 2.
void ExpectOnlyChannelLowered(const Colour& lit, const Colour& unlit, int channel, int drop, const char* what)
{
    for (int i = 0; i < 3; ++i)
    {
        if (i == channel)
            EXPECT_GE(lit.c[i] - unlit.c[i], drop) << what << ": " << Describe(lit) << " against " << Describe(unlit);
        else
            EXPECT_LE(std::abs(lit.c[i] - unlit.c[i]), 2) << what << ": " << Describe(lit) << " against " << Describe(unlit);
    }
}

void ExpectUnchanged(const Colour& a, const Colour& b, const char* what, int tolerance = 2)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(std::abs(a.c[i] - b.c[i]), tolerance) << what << ": " << Describe(a) << " against " << Describe(b);
}

TEST_F(LitPicture, TheSunLightsOneFaceAndEachPixelLampOnlyItsChannelOfItsFace)
{
    Colour sun, other, redOffSun, redOffOther, blueOffSun, blueOffOther;
    ASSERT_NO_FATAL_FAILURE(Look(ORVEX_SAMPLE_BUNDLE_DIR, sun, other));
    EXPECT_GT(sun.Sum(), other.Sum()) << Describe(sun) << " against " << Describe(other);
    ASSERT_NO_FATAL_FAILURE(Look(Variant("red-off"), redOffSun, redOffOther));
    ExpectOnlyChannelLowered(sun, redOffSun, 0, 16, "the red lamp's face");
    ExpectUnchanged(other, redOffOther, "the blue lamp's face without the red lamp");
    ASSERT_NO_FATAL_FAILURE(Look(Variant("blue-off"), blueOffSun, blueOffOther));
    ExpectOnlyChannelLowered(other, blueOffOther, 2, 16, "the blue lamp's face");
    ExpectUnchanged(sun, blueOffSun, "the red lamp's face without the blue lamp");
}

TEST_F(LitPicture, WithoutPixelLightsTheLampsLightTheirFacesPerVertex)
{
    Colour sun, other, darkSun, darkOther;
    ASSERT_NO_FATAL_FAILURE(Look(Variant("vertex-lights"), sun, other));
    ASSERT_NO_FATAL_FAILURE(Look(Variant("vertex-lights+red-off+blue-off"), darkSun, darkOther));
    ExpectOnlyChannelLowered(sun, darkSun, 0, 8, "the red lamp's face");
    ExpectOnlyChannelLowered(other, darkOther, 2, 8, "the blue lamp's face");
    EXPECT_GT(darkSun.Sum(), darkOther.Sum()) << "the sun still strikes its face";
}

// The scene's flat ambient of 0.2: the engine hands it to the shaders linearised, and the
// sample, a gamma project, lights in gamma space, so the white wall in the sun's shadow, which
// nothing else lights, reads 0.2 of 255; without the ambient it is black. The cube's faces
// rise by the ambient times their 0.8 albedo, up to white.
TEST_F(LitPicture, TheScenesFlatAmbientLightsTheShadowedWallAtItsOwnLevel)
{
    constexpr double kAmbient = 0.2, kCubeAlbedo = 0.8;
    const int wallLevel = int(std::lround(255 * kAmbient)), faceRise = int(std::lround(255 * kAmbient * kCubeAlbedo));
    DumpedFrame lit, dark;
    ASSERT_NO_FATAL_FAILURE(Run(ORVEX_SAMPLE_BUNDLE_DIR, lit));
    ASSERT_NO_FATAL_FAILURE(Run(Variant("black-ambient"), dark));
    const std::vector<sunshadow::P2> wall = sunshadow::Region().Pixels(true);
    ASSERT_GT(wall.size(), 200u);
    int worstLit = 0, worstDark = 0;
    for (const sunshadow::P2& p : wall)
        for (int i = 0; i < 3; ++i)
        {
            worstLit = std::max(worstLit, std::abs(lit.At(int(p.x), int(p.y))[i] - wallLevel));
            worstDark = std::max(worstDark, int(dark.At(int(p.x), int(p.y))[i]));
        }
    EXPECT_LE(worstLit, 3) << "the shadowed wall at " << wallLevel << ", e.g. "
                           << DescribePixel(lit.At(int(wall[0].x), int(wall[0].y)));
    EXPECT_LE(worstDark, 3) << "and black without the ambient";

    Colour sun, other, darkSun, darkOther;
    std::vector<Colour> none;
    Look(lit, sun, other, {}, none);
    Look(dark, darkSun, darkOther, {}, none);
    for (auto [bright, black, what] : {std::tuple{&sun, &darkSun, "the sun's face"}, std::tuple{&other, &darkOther, "the other face"}})
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(bright->c[i], std::min(255, black->c[i] + faceRise), 3)
                << what << ", channel " << i << ": " << Describe(*bright) << " against " << Describe(*black);
}
TEST_F(LitPicture, OnTheLegacyDeferredPathTheLitCubeLooksAsDrawnForward)
{
    std::vector<Pixel> more = {kOrangeCube};
    more.insert(more.end(), std::begin(kCorners), std::end(kCorners));
    Colour sun, other, deferredSun, deferredOther;
    std::vector<Colour> forwardMore, deferredMore;
    ASSERT_NO_FATAL_FAILURE(Look(ORVEX_SAMPLE_BUNDLE_DIR, sun, other, more, forwardMore));
    ASSERT_NO_FATAL_FAILURE(
        Look(Variant("legacy-deferred"), deferredSun, deferredOther, more, deferredMore));
    // Every light of the lit cube reaches it: the sun and the red lamp its first face, the blue
    // lamp the second.
    ExpectUnchanged(deferredSun, sun, "the sun's face", 4);
    ExpectUnchanged(deferredOther, other, "the other face", 4);
    // The unlit orange cube is drawn forward as a left-over; the corners show the clear colour.
    for (size_t k = 0; k < more.size(); ++k)
        ExpectUnchanged(deferredMore[k], forwardMore[k], k == 0 ? "the orange cube" : "a corner");
}
} // namespace
