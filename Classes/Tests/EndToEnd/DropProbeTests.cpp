// DropProbe in the first level: a unit box with a Rigidbody falls three units onto a static
// ground box in the real player's fixed steps, and after two seconds of game time rests on it.
// The run ends on that line. With ORVEX_DROP_PROBE_LOG set, the lines are written there, so
// that two runs can be compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"

namespace
{
TEST(DropProbe, TheSampleBoxComesToRestOnTheGround)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 20000;
    ScratchFolder folder;
    const ProbeRun run = RunSampleUntilProbeLine(folder.Path(), "DropProbe: ", "after two seconds", kFrameCap);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.frames, uint64_t(kFrameCap)) << "the run ended on the probe's last line";
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(run.lines[0], "DropProbe: dropped from 3.000");
    float height = 0;
    ASSERT_EQ(std::sscanf(run.lines[1].c_str(), "DropProbe: height %f after two seconds", &height), 1) << run.lines[1];
    EXPECT_NEAR(height, 0.5f, 0.01f) << "a unit box on the ground's top face at 0";
    WriteProbeLinesFor("ORVEX_DROP_PROBE_LOG", run.lines, folder.Path());
}
} // namespace
