// WalkProbe in the first level: a character controller walked by a fixed velocity each frame,
// on the ground, up a 0.3 m step and into a wall it slides along. The run ends on the probe's
// line of frame 200. With ORVEX_WALK_PROBE_LOG set, the lines are written there, so that two
// runs can be compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"

namespace
{
struct WalkLine
{
    int frame = 0;
    float x = 0, y = 0, z = 0;
    int flags = 0;
};

TEST(WalkProbe, TheControllerClimbsTheStepAndSlidesAlongTheWallWithoutPassingIt)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    constexpr int kFrameCap = 2000;
    ScratchFolder folder;
    const ProbeRun run = RunSampleUntilProbeLine(folder.Path(), "WalkProbe: ", "frame 200 ", kFrameCap);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.frames, uint64_t(kFrameCap)) << "the run ended on the probe's last line";
    ASSERT_EQ(run.lines.size(), 20u);
    std::vector<WalkLine> walk;
    for (const std::string& line : run.lines)
    {
        WalkLine w;
        ASSERT_EQ(std::sscanf(line.c_str(), "WalkProbe: frame %d pos (%f, %f, %f) flags %d", &w.frame, &w.x, &w.y,
                              &w.z, &w.flags),
                  5)
            << line;
        w.x -= 120; // the test's root
        walk.push_back(w);
    }
    // On the ground first, then on the step, then against the wall standing on it.
    EXPECT_EQ(walk.front().frame, 10);
    EXPECT_EQ(walk.front().flags, 4);
    EXPECT_NEAR(walk.front().y, 1.08f, 0.01f);
    bool onStep = false, sliding = false;
    float slidFrom = 0;
    for (const WalkLine& w : walk)
    {
        EXPECT_LE(w.x, 4.0f - 0.3f) << "frame " << w.frame << ": never through the wall";
        EXPECT_NE(w.flags & 4, 0) << "frame " << w.frame << ": always on something";
        if (std::fabs(w.y - 1.38f) < 0.01f)
            onStep = true;
        if ((w.flags & 1) && !sliding)
        {
            EXPECT_TRUE(onStep) << "the wall stands on the step";
            sliding = true;
            slidFrom = w.z;
        }
    }
    EXPECT_TRUE(onStep);
    ASSERT_TRUE(sliding);
    EXPECT_EQ(walk.back().flags, 5);
    EXPECT_GT(walk.back().z, slidFrom + 0.1f) << "along the wall";
    WriteProbeLinesFor("ORVEX_WALK_PROBE_LOG", run.lines, folder.Path());
}
} // namespace
