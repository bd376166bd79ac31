// SlideProbe in the first level: a unit box with a Rigidbody slides down a ramp whose shape is a
// concave MeshCollider over a plane mesh, in the real player's fixed steps. The run ends on the
// probe's second line. With ORVEX_SLIDE_PROBE_LOG set, the lines are written there, so that two
// runs can be compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"

namespace
{
TEST(SlideProbe, TheSampleBoxSlidesDownTheMeshRamp)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 20000;
    ScratchFolder folder;
    const ProbeRun run = RunSampleUntilProbeLine(folder.Path(), "SlideProbe: ", "after two seconds", kFrameCap);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.frames, uint64_t(kFrameCap)) << "the run ended on the probe's last line";
    ASSERT_EQ(run.lines.size(), 2u);
    float x0 = 0, y0 = 0, z0 = 0, x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(run.lines[0].c_str(), "SlideProbe: starts at %f %f %f", &x0, &y0, &z0), 3) << run.lines[0];
    ASSERT_EQ(std::sscanf(run.lines[1].c_str(), "SlideProbe: at %f %f %f after two seconds", &x, &y, &z), 3)
        << run.lines[1];
    EXPECT_LT(x, x0 - 0.5f) << "down the slope, towards -x";
    EXPECT_LT(y, y0 - 0.4f);
    // Still on the ramp: its centre between half a side and half a diagonal above the plane
    // through the test root (the box may tip as it goes), inside the ramp's square.
    const float along = std::sqrt((x + 40) * (x + 40) + y * y);
    EXPECT_LT(along, 5.0f) << "not off the ramp's end";
    const float above = -(x + 40) * std::sin(0.6981317f) + y * std::cos(0.6981317f);
    EXPECT_GT(above, 0.45f) << "not through the mesh";
    EXPECT_LT(above, 0.9f) << "on it";
    EXPECT_LT(std::fabs(z - z0), 4.5f);
    WriteProbeLinesFor("ORVEX_SLIDE_PROBE_LOG", run.lines, folder.Path());
}
} // namespace
