/*
 * Checks how a graphics API is picked from an ordered list, how the Metal probe follows the
 * installed system Metal, and how a target rate becomes a frame interval. The picking is first
 * tested with a recording probe, then with the real one, whose answers depend on the process-wide
 * shell flags and Metal installation. Those are changed step by step, so the order of the steps in
 * that test matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexShellFlags.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
std::vector<int> g_Probed;
std::vector<int> g_Accepting;

// The probe is passed as a plain function and cannot capture anything, so its answers come from
// g_Accepting and its calls are recorded in g_Probed.
bool Probe(int api)
{
    g_Probed.push_back(api);
    for (int a : g_Accepting)
        if (a == api)
            return true;
    return false;
}

TEST(ChooseRenderingAPI, FirstAcceptedEntryInListOrder)
{
    struct Case
    {
        // The probed list shows that the search stops at the first success: with 4, 3 and 2 all
        // accepted, only 4 is tried.
        std::vector<int> list, accepting;
        int chosen;
        std::vector<int> probed;
    } cases[] = {
        {{4, 3}, {3, 2}, 3, {4, 3}}, // no Metal device: falls through to OpenGL ES 3
        {{4, 3, 2}, {4, 3, 2}, 4, {4}},
        {{2, 3}, {2, 3}, 2, {2}},
        {{4, 3}, {}, 0, {4, 3}},     // nothing works: none selected
    };
    for (const Case& c : cases)
    {
        g_Probed.clear();
        g_Accepting = c.accepting;
        EXPECT_EQ(ChooseRenderingAPI(c.list.data(), int(c.list.size()), &Probe), c.chosen);
        EXPECT_EQ(g_Probed, c.probed);
    }
}

TEST(ProbeRenderingAPI, OurMetalInstalledIsTheSystemsMetal)
{
    // The flag is shared by the whole process, so its value is kept here and put back at the end.
    const bool ios80 = g_OrvexShellFlags.ios80;
    g_OrvexShellFlags.ios80 = true;
    // Build settings that list Metal (16) first, then OpenGL ES 3 (11).
    const int graphicsAPIs[] = {16, 11};
    int apis[3] = {};
    const int count = RenderingAPIsFromGraphicsAPIList(graphicsAPIs, 2, 3, apis);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(apis[0], apiMetal);

    mtl::InstallSystemMetal("Shell Metal");
    EXPECT_EQ(ChooseRenderingAPI(apis, count, &ProbeRenderingAPI), apiMetal);
    EXPECT_EQ(OrvexGetMetalDevice(), mtl::GetSystemMetalDevice());
    EXPECT_EQ(OrvexGetMetalBundle(), mtl::GetSystemMetalBundle());
    auto* queue = static_cast<mtl::CommandQueue*>(OrvexGetMainDisplayCommandQueueMTL());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->GetDevice(), mtl::GetSystemMetalDevice());

    // Without it Metal is refused as before, and nothing of the earlier probe is left.
    mtl::UninstallSystemMetal();
    const int metalOnly[] = {apiMetal};
    // The list holds Metal alone, so a refusal cannot be hidden by falling through to another API.
    EXPECT_EQ(ChooseRenderingAPI(metalOnly, 1, &ProbeRenderingAPI), 0);
    EXPECT_EQ(OrvexGetMetalDevice(), nullptr);
    EXPECT_EQ(OrvexGetMainDisplayCommandQueueMTL(), nullptr);

    // Before iOS 8 there is no Metal even with the layer.
    mtl::InstallSystemMetal();
    g_OrvexShellFlags.ios80 = false;
    EXPECT_EQ(ChooseRenderingAPI(metalOnly, 1, &ProbeRenderingAPI), 0);
    mtl::UninstallSystemMetal();
    g_OrvexShellFlags.ios80 = ios80;
}

TEST(FrameIntervalForTargetRate, SixtyDividedByTheRate)
{
    // A rate that does not divide 60 is not rounded up: 60 / 45 = 1.33 gives 1.
    const int cases[][2] = {{30, 2}, {60, 1}, {45, 1}, {20, 3}, {15, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(FrameIntervalForTargetRate(c[0]), c[1]) << c[0];
    EXPECT_LT(FrameIntervalForTargetRate(0), 1) << "no rate is no interval";
}
} // namespace
