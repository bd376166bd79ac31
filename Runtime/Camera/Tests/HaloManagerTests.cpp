// Halo entries by handle, which halos a camera draws and how, and the strip each one makes.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/Lighting/HaloManager.h"
#include "Runtime/GfxDevice/GeometryJobs.h"

namespace
{
std::vector<int> Handles(const HaloManager& manager)
{
    std::vector<int> out;
    for (const HaloEntry& entry : manager.GetHalos())
        out.push_back(entry.handle);
    return out;
}

TEST(HaloManager, EntriesStayInHandleOrderAndNewHandlesPassEveryLiveOne)
{
    HaloManager manager;
    EXPECT_EQ(manager.AddHalo(), 1);
    EXPECT_EQ(manager.AddHalo(), 2);
    EXPECT_EQ(manager.AddHalo(), 3);
    manager.RemoveHalo(2);
    // Handle 7 has not been given out, so removing or updating it must leave the list as it is.
    manager.RemoveHalo(7);
    manager.UpdateHalo(7, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 8, nullptr, 5);
    EXPECT_EQ(Handles(manager), (std::vector<int>{1, 3}));
    // The freed handle 2 is not given out again while 3 is alive; the next one is 4. Adding at the
    // back therefore keeps the list sorted by handle.
    EXPECT_EQ(manager.AddHalo(), 4);
    const HaloEntry& fresh = manager.GetHalos().back();
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.layerMask, 1u);
    EXPECT_EQ(fresh.color.a, 255);
    manager.UpdateHalo(3, Vector3f(1, 2, 3), ColorRGBA32(10, 20, 30, 40), 8, nullptr, 5);
    EXPECT_EQ(manager.GetHalos()[1].position, Vector3f(1, 2, 3));
    EXPECT_EQ(manager.GetHalos()[1].size, 5.0f);
    EXPECT_EQ(manager.GetHalos()[1].layerMask, 8u);
    manager.RemoveHalo(4);
    manager.RemoveHalo(1);
    manager.RemoveHalo(3);
    EXPECT_EQ(manager.AddHalo(), 1) << "an empty manager starts again at 1";
}

TEST(HaloManager, NearHalosFadeInFromOneSizeToTwo)
{
    const ColorRGBA32 c(200, 100, 50, 255);
    // A depth of 1.5 sizes is halfway through the fade, with a factor of 129 / 256: 200 gives
    // 25800 >> 8 = 100. At exactly one size the factor is 1 / 256, and 200 drops to 0.
    const ColorRGBA32 half = HaloNearFadeColor(c, -1.5f, 1.0f, false);
    EXPECT_EQ(half.r, (200 * 129) >> 8);
    EXPECT_EQ(half.g, (100 * 129) >> 8);
    EXPECT_EQ(half.a, (255 * 129) >> 8);
    const ColorRGBA32 far = HaloNearFadeColor(c, -2.0f, 1.0f, false);
    EXPECT_EQ(far.r, 200);
    EXPECT_EQ(HaloNearFadeColor(c, -1.0f, 1.0f, false).r, (200 * 1) >> 8);
    // Four sizes away is past the fade, so only the conversion to linear changes the colour.
    const ColorRGBA32 linear = HaloNearFadeColor(ColorRGBA32(128, 255, 0, 77), -4.0f, 1.0f, true);
    EXPECT_EQ(linear.r, 55) << "gamma 128 is linear 0.2158";
    EXPECT_EQ(linear.g, 255);
    EXPECT_EQ(linear.a, 77) << "alpha stays";
}

TEST(HaloManager, OnlyHalosOneSizeInFrontAndInTheMaskAreGroupedBySixtyFour)
{
    HaloManager manager;
    for (int i = 0; i < 68; ++i)
        manager.AddHalo();
    // Written directly, so the entries keep their default size of 1 and layer mask of 1, which the
    // camera mask of 3 lets through.
    dynamic_array<HaloEntry>& halos = const_cast<dynamic_array<HaloEntry>&>(manager.GetHalos());
    for (int i = 0; i < 65; ++i)
        halos[size_t(i)].position = Vector3f(0, 0, -3);
    halos[65].position = Vector3f(0, 0, -0.5f); // closer than its size
    halos[66].position = Vector3f(0, 0, 4);     // behind
    halos[67].position = Vector3f(0, 0, -3);
    halos[67].layerMask = 4; // a layer the camera does not see
    // Room for two jobs is enough: 65 of the 68 halos pass, filling one job with 64 and leaving
    // one for the next. That makes 65 * 21 = 1365 vertices.
    std::vector<HaloJobData> jobs(2);
    int total = 0;
    const int count = GroupVisibleHalos(halos, Matrix4x4f(), 1 | 2, false, jobs.data(), total);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(jobs[0].count, 64);
    EXPECT_EQ(jobs[1].count, 1);
    EXPECT_EQ(total * kHaloVerticesPerHalo, 1365);
    // Jobs point into the manager's own array, so it must not be resized while they are in use.
    EXPECT_EQ(jobs[1].halos[0], &halos[64]);
    EXPECT_EQ(halos[66].viewPosition, Vector3f(0, 0, 4)) << "view positions stored for all";
}

TEST(HaloManager, EachHaloIsATwentyOneVertexStripAroundAPulledInCentre)
{
    HaloEntry halo;
    halo.viewPosition = Vector3f(1, 2, -9);
    halo.size = 3;
    halo.color = ColorRGBA32(9, 8, 7, 6);
    HaloJobData job;
    job.halos[0] = &halo;
    job.count = 1;
    struct Vertex
    {
        Vector3f p;
        ColorRGBA32 c;
        float u, v;
    } vertices[kHaloVerticesPerHalo + 1] = {};
    GeometryJobOutput output;
    output.vertexData = vertices;
    GeometryJobInstruction instruction;
    instruction.output = &output;
    instruction.jobData = &job;
    HaloGeometryJob(&instruction);
    // The centre is moved towards the viewer by 0.333 of the size, to z = -8.001, while the rim
    // stays at -9.
    const Vector3f centre(1, 2, -9 + 0.333f * 3);
    // Rim vertices take the even places from 2 to 18 and the centre takes the other twelve, 21 in
    // all. The ninth rim vertex repeats the first and closes the ring.
    const int rims[] = {2, 4, 6, 8, 10, 12, 14, 16, 18};
    const float rimUV[9][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};
    for (int i : {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20})
    {
        EXPECT_EQ(vertices[i].p, centre) << i;
        EXPECT_EQ(vertices[i].u, 0.5f);
    }
    for (int r = 0; r < 9; ++r)
    {
        const Vertex& v = vertices[rims[r]];
        EXPECT_EQ(v.u, rimUV[r][0]) << r;
        EXPECT_EQ(v.v, rimUV[r][1]) << r;
        // The texture coordinate also gives the rim position: u = 0 lies at x = 1 - 3 = -2 and u =
        // 1 at x = 1 + 3 = 4.
        EXPECT_EQ(v.p, Vector3f(1 + 3 * (2 * rimUV[r][0] - 1), 2 + 3 * (2 * rimUV[r][1] - 1), -9)) << r;
        EXPECT_EQ(v.c.r, 9);
    }
    EXPECT_EQ(vertices[kHaloVerticesPerHalo].u, 0.0f) << "nothing past the strip";
}
} // namespace
