/*
 * Checks the frame counters and the screen memory estimate, which live in one object but follow
 * different rules. Copying frame statistics moves the draw, batch and time values and leaves the
 * screen values alone, while a frame reset clears the counters but keeps the accumulated time.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceStats.h"

TEST(GfxDeviceStats, ScreenBytesCountEverySample)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.GetScreen().screenBytes, 49152);
    stats.SetScreenParams(1024, 768, 4, 4, 4, 4);
    // One 4-byte surface counts once and the other two count per sample: 4 + (4 + 4) * 4 = 36.
    EXPECT_EQ(stats.GetScreen().screenBytes, 1024 * 768 * 36);
    stats.SetScreenParams(1024, 768, 4, 4, 4, 0);
    // A sample count of 0 counts as one: 4 + 4 + 4 = 12.
    EXPECT_EQ(stats.GetScreen().screenBytes, 1024 * 768 * 12);
    stats.SetScreenParams(1024, 768, 4, 4, 2, 0);
    // Negative values keep what was set before, so depth stays at 2 bytes and the sum is 4 + (4 +
    // 2) = 10 per pixel.
    stats.SetScreenParams(10, 10, -1, -1, -1, -1);
    EXPECT_EQ(stats.GetScreen().depthBytesPerPixel, 2);
    EXPECT_EQ(stats.GetScreen().screenBytes, 10 * 10 * (4 + 6));
}

TEST(GfxDeviceStats, SaveAndRestoreSpareTheScreen)
{
    GfxDeviceStats stats, saved;
    stats.AddDrawCall(2, 30, 40);
    stats.AddStaticBatch(10, 20, 3);
    stats.AddDynamicBatch(1, 2, 1);
    stats.AddSetPassCall();
    stats.BeginTiming(1.0);
    stats.EndTiming(1.5);
    saved.CopyFrameStatsFrom(stats);

    stats.AddDrawCall(1, 3, 3);
    // Changed after the snapshot was taken, so a width of 320 after the copy back shows that the
    // screen was spared.
    stats.SetScreenParams(320, 200, 4, 4, 4, 0);
    stats.CopyFrameStatsFrom(saved);
    EXPECT_EQ(stats.GetDraw().drawCalls, 1);
    EXPECT_EQ(stats.GetDraw().drawBatches, 2);
    EXPECT_EQ(stats.GetDraw().drawTriangles, 30);
    EXPECT_EQ(stats.GetStaticBatching().batchedDraws, 3);
    EXPECT_EQ(stats.GetDynamicBatching().batches, 1);
    EXPECT_EQ(stats.GetSetPassCalls(), 1);
    EXPECT_FLOAT_EQ(stats.GetAccumulatedTime(), 0.5f);
    EXPECT_EQ(stats.GetScreen().screenWidth, 320);

    stats.ResetFrame();
    EXPECT_EQ(stats.GetDraw().drawCalls, 0);
    EXPECT_EQ(stats.GetSetPassCalls(), 0);
    EXPECT_FLOAT_EQ(stats.GetAccumulatedTime(), 0.5f); // frame resets keep the times
    EXPECT_EQ(stats.GetScreen().screenWidth, 320);
}
