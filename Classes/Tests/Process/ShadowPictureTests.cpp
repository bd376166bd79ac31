// The shadow in the picture: the sun's hard shadow of level0's lit cube on the wall behind it,
// in the third frame of the sample bundle and of its shadow and render-path variants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Classes/Tests/EndToEnd/DumpedFrame.h"
#include "Classes/Tests/EndToEnd/SunShadowRegion.h"
#include "Classes/Tests/Process/PlayerProcessRun.h"

namespace
{
using sunshadow::P2;

class ShadowPicture : public ::testing::Test
{
protected:
    static DumpedFrame Run(const std::string& bundle) { return playerprocess::ThirdPictureFrame(bundle); }
    static std::string Variant(const char* name) { return std::string(ORVEX_LIGHT_VARIANT_BUNDLES_DIR) + "/" + name; }

    const sunshadow::Region region;
};

TEST_F(ShadowPicture, TheLitCubesShadowDarkensTheWallWhereTheSunThrowsIt)
{
    const DumpedFrame shadowed = Run(ORVEX_SAMPLE_BUNDLE_DIR);
    ASSERT_EQ(shadowed.width, 640);
    ASSERT_NO_FATAL_FAILURE(region.ExpectShadow(shadowed, "the sample"));

    // Outside the shadow the wall is as without shadows: no acne.
    const DumpedFrame plain = Run(Variant("no-shadows"));
    ASSERT_EQ(plain.width, 640);
    int worst = 0;
    for (const P2& p : region.Pixels(false))
        for (int i = 0; i < 3; ++i)
            worst = std::max(worst, std::abs(shadowed.At(int(p.x), int(p.y))[i] - plain.At(int(p.x), int(p.y))[i]));
    EXPECT_LE(worst, 2);
    for (const P2& p : region.Pixels(true))
        ASSERT_GE(sunshadow::Region::Luma(plain, p) - sunshadow::Region::Luma(shadowed, p), 24) << "without shadows the region is lit";

    const DumpedFrame collected = Run(Variant("screen-space-shadows"));
    ASSERT_EQ(collected.width, 640);
    ASSERT_NO_FATAL_FAILURE(region.ExpectShadow(collected, "screen-space shadows with two cascades"));
}

// The deferred lights' shadows: the legacy deferred path throws the sun's shadow where the
// forward path does (deferred shading, reachable only in-process, is checked end to end).
using ShadowPictureLegacyDeferred = ShadowPicture;
TEST_F(ShadowPictureLegacyDeferred, TheSunsShadowFallsOnTheWallAsOnTheForwardPath)
{
    const DumpedFrame legacy = Run(Variant("legacy-deferred"));
    ASSERT_EQ(legacy.width, 640);
    ASSERT_NO_FATAL_FAILURE(region.ExpectShadow(legacy, "legacy deferred lighting"));
}
} // namespace
