// HingeProbe in the first level: a wheel hinged to a kinematic axle frame, its motor on at 90
// degrees a second from the level's data, turns in the real player's fixed steps (0.02 s) and
// hangs where its hinge holds it. The run ends on the probe's line. With ORVEX_HINGE_PROBE_LOG set,
// the lines are written there, so that two runs can be compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"

namespace
{
TEST(HingeProbe, TheSampleWheelTurnsAtItsMotorsVelocity)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 20000;
    ScratchFolder folder;
    const ProbeRun run =
        RunSampleUntilProbeLine(folder.Path(), "HingeProbe: ", "in 50 fixed steps", kFrameCap);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.frames, uint64_t(kFrameCap)) << "the run ended on the probe's line";
    ASSERT_EQ(run.lines.size(), 1u);
    float height = 0, degrees = 0;
    ASSERT_EQ(std::sscanf(run.lines[0].c_str(),
                          "HingeProbe: wheel at height %f turned %f degrees in 50 fixed steps", &height,
                          &degrees),
              2)
        << run.lines[0];
    EXPECT_NEAR(height, 5, 0.02f) << "held at the axle";
    // One second at the motor's velocity, right-handed about z, within 2%.
    EXPECT_NEAR(degrees, 90, 1.8f);
    WriteProbeLinesFor("ORVEX_HINGE_PROBE_LOG", run.lines, folder.Path());
}
} // namespace
