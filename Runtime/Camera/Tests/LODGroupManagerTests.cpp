/*
 * Checks level-of-detail selection at two depths: on single hand-built groups, and through a
 * LODGroupManager that keeps results per camera. The selection tests pass the mask and fade one
 * call returns into the next, because an animated fade has no other memory. The manager tests run
 * on a clock they set by hand, so the age of a camera's data is exact. The last test destroys and
 * recreates the global manager, and has to leave one behind as it found it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"
#include "Runtime/Player/SettingsHooks.h"

namespace
{
// A level's fade setting is an unsigned integer that holds either a mode constant such as
// kLODFadeAnimated or, as here, the raw bits of a band width in size units. Copying the bytes
// reads those bits without breaking the aliasing rules.
uint32_t Bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

/// Levels below limits 2, 4, 6 (in size units), culled above 8.
LODGroupData ThreeLevels(uint32_t fadeSetting = 0)
{
    LODGroupData group;
    group.levelCount = 3;
    group.cullLimit = 8.0f;
    const float limits[] = {2.0f, 4.0f, 6.0f};
    for (int i = 0; i < 3; ++i)
    {
        // Limits have to ascend, since each level covers the sizes from the previous limit up to
        // its own: level 1 covers 2 to 4.
        group.levelLimits[i] = limits[i];
        group.levelFadeSettings[i] = fadeSetting;
    }
    return group;
}

// Time in seconds, shared by the manager tests. It lives at file scope because SetClock takes a
// plain function, which can't carry state of its own.
double s_Now = 100.0;
double TestClock()
{
    return s_Now;
}

/// An orthographic camera whose size value is exactly `size` (bias 1).
SceneCullingParameters SizeValue(float size)
{
    // The size value is twice the orthographic size, the full height of the view, hence the half:
    // SizeValue(5) sets 2.5.
    SceneCullingParameters parameters;
    parameters.isOrthographic = true;
    parameters.orthographicSize = size * 0.5f;
    return parameters;
}

struct Selected
{
    uint8_t mask;
    float fade;
};

// Runs one selection step. The mask and fade passed in are the group's previous state; the
// selection updates them in place and the copy is returned, so calls can be chained.
Selected Select(const LODGroupData& group, float size, int maximumLevel = 0, uint8_t mask = 0, float fade = 0,
                float step = 0)
{
    Selected s{mask, fade};
    // The maximum level is passed as an index and as a mask bit: 2 gives 4. From 8 on the bit
    // stays at 128, the highest one an 8-bit mask can hold.
    SelectLODForGroup(group, maximumLevel, maximumLevel < 8 ? 1u << maximumLevel : 128u, s.mask, s.fade, size,
                      step);
    return s;
}

// Places the state at index 1, because index 0 stands for renderers without a group. The renderer
// mask names the levels the renderer belongs to.
float Fade(const Selected& s, uint32_t rendererMask)
{
    const uint8_t masks[] = {0, s.mask};
    const float fades[] = {0, s.fade};
    return LODGroupManager::CalculateLODFade(1, rendererMask, masks, fades);
}
} // namespace

TEST(LODSelection, LevelsByPlainSizeTheMaximumLevelAndTheForcedMask)
{
    // The expected masks are level bits: size 3 lies between limits 2 and 4, so level 1 gives 2.
    // Size 7 is past the last limit, 6, and selects nothing although the cull limit is 8. A
    // maximum level of 2 raises size 1 from level 0 to level 2, mask 4, while 3 is past the last
    // level and culls.
    const LODGroupData group = ThreeLevels();
    struct Case
    {
        float size;
        int maximumLevel;
        uint8_t mask;
    } cases[] = {{1.0f, 0, 1}, {3.0f, 0, 2}, {5.0f, 0, 4}, {7.0f, 0, 0}, {9.0f, 0, 0},
                 {1.0f, 2, 4}, {3.0f, 2, 4}, {1.0f, 1, 2}, {1.0f, 3, 0}};
    for (const Case& c : cases)
    {
        const Selected s = Select(group, c.size, c.maximumLevel);
        EXPECT_EQ(s.mask, c.mask) << "size " << c.size << ", maximum level " << c.maximumLevel;
        EXPECT_EQ(s.fade, 0.0f);
    }
    LODGroupData two = group;
    two.levelCount = 2;
    EXPECT_EQ(Select(two, 1.0f, 2).mask, 0) << "a maximum level of 2 culls a group of two levels";

    // A forced mask overrides the size and the previous state: size 9 would be culled, and the
    // earlier mask 2 and fade 0.3 are discarded.
    LODGroupData forced = group;
    forced.forcedMask = 5;
    const Selected s = Select(forced, 9.0f, 0, 2, 0.3f);
    EXPECT_EQ(s.mask, 5);
    EXPECT_EQ(s.fade, 0.0f);
}

TEST(LODSelection, FadeBandsGiveTheTwoRenderersOppositeSidesOfOneHalf)
{
    // A band width of 1 puts the band of level 0 between sizes 1 and 2. Inside it the fade is
    // (limit - size) / width.
    const LODGroupData group = ThreeLevels(Bits(1.0f));
    const Selected outside = Select(group, 0.5f);
    EXPECT_EQ(outside.mask, 1) << "outside the band: one level";
    EXPECT_EQ(Fade(outside, 1), 0.0f);

    const Selected quarter = Select(group, 1.75f); // 0.25 before the limit: g = 0.25
    EXPECT_EQ(quarter.mask, 3);
    EXPECT_FLOAT_EQ(quarter.fade, 0.25f);
    EXPECT_FLOAT_EQ(Fade(quarter, 1), 0.25f) << "the finer level's renderer gets g";
    EXPECT_FLOAT_EQ(Fade(quarter, 2), 0.75f) << "the coarser one 1 - g";
    EXPECT_EQ(Fade(quarter, 3), 0.0f) << "a renderer in both levels does not fade";
    EXPECT_EQ(Fade(quarter, 0), 0.0f) << "outside any LOD group";

    // (2 - 1.5) / 1 = 0.5 is the middle of the band, where both renderers get 0.4999 instead of an
    // exact half.
    const Selected half = Select(group, 1.5f);
    EXPECT_FLOAT_EQ(half.fade, 0.5f);
    EXPECT_FLOAT_EQ(Fade(half, 1), 0.4999f);
    EXPECT_FLOAT_EQ(Fade(half, 2), 0.4999f);

    // Entries 1 to 4 hold the values at the ends and around the middle. The result is kept off 0,
    // 1 and 0.5, and 0 has to stay distinct because it means that the renderer does not fade.
    const uint8_t masks[] = {0, 3, 3, 3, 3, 7};
    const float fades[] = {0, 0.0f, 1.0f, 0.49999f, 0.50001f, 0.3f};
    EXPECT_FLOAT_EQ(LODGroupManager::CalculateLODFade(1, 1, masks, fades), 0.0001f);
    EXPECT_FLOAT_EQ(LODGroupManager::CalculateLODFade(2, 1, masks, fades), 0.9999f);
    EXPECT_FLOAT_EQ(LODGroupManager::CalculateLODFade(3, 1, masks, fades), 0.4999f);
    EXPECT_FLOAT_EQ(LODGroupManager::CalculateLODFade(4, 1, masks, fades), 0.5001f);
    EXPECT_EQ(LODGroupManager::CalculateLODFade(5, 1, masks, fades), 0.0f) << "three levels do not fade";
}

TEST(LODSelection, PercentageFadingIsNegativeAndZeroAtTheLevelStart)
{
    LODGroupData group = ThreeLevels(kLODFadePercentage);
    // Level 0 has no previous limit to measure from, so level0Start supplies one. Size 1 then
    // gives (1 - 0.5) / (2 - 0.5) = 1/3, returned negative.
    group.level0Start = 0.5f;
    const Selected atStart = Select(group, 0.5f);
    EXPECT_EQ(atStart.mask, 1);
    EXPECT_EQ(Fade(atStart, 1), 0.0f);
    const Selected third = Select(group, 1.0f);
    EXPECT_FLOAT_EQ(Fade(third, 1), -1.0f / 3.0f);
    const Selected level1 = Select(group, 3.0f); // from the previous level's limit, 2
    EXPECT_EQ(level1.mask, 2);
    EXPECT_FLOAT_EQ(Fade(level1, 2), -0.5f);
}

TEST(LODSelection, AnimatedCrossFadesAdvanceByTheStep)
{
    // One-way: coming from the coarser level, fade in up to 1, then the finer level alone.
    LODGroupData group = ThreeLevels(kLODFadeAnimated);
    // The previous mask 4 is level 2 and size 3 selects level 1, so both show as 2 | 4 = 6. The
    // first call starts the fade at 0 without adding the step.
    Selected s = Select(group, 3.0f, 0, 4, 0.0f, 0.4f);
    EXPECT_EQ(s.mask, 6);
    EXPECT_EQ(s.fade, 0.0f);
    s = Select(group, 3.0f, 0, s.mask, s.fade, 0.4f);
    EXPECT_FLOAT_EQ(s.fade, 0.4f);
    // 0.4 goes to 0.8 and then to 1.2; passing 1 ends the transition, which drops the coarser
    // level and resets the fade.
    s = Select(group, 3.0f, 0, s.mask, s.fade, 0.4f);
    s = Select(group, 3.0f, 0, s.mask, s.fade, 0.4f);
    EXPECT_EQ(s.mask, 2);
    EXPECT_EQ(s.fade, 0.0f);
    EXPECT_EQ(Select(group, 3.0f, 0, 1, 0.0f, 0.4f).mask, 2)
        << "one-way: from the finer level it switches at once";
    EXPECT_EQ(Select(group, 3.0f, 0, 4, 0.0f, 0.0f).mask, 2) << "no step, no animation";

    // Two-way: from the finer level, start at 1 and count down.
    group = ThreeLevels(kLODFadeAnimatedTwoWay);
    // Mask 3 holds the old level 0 and the new level 1. The fade runs 1, 0.5, 0, and reaching 0
    // leaves level 1 alone.
    s = Select(group, 3.0f, 0, 1, 0.0f, 0.5f);
    EXPECT_EQ(s.mask, 3);
    EXPECT_EQ(s.fade, 1.0f);
    s = Select(group, 3.0f, 0, s.mask, s.fade, 0.5f);
    EXPECT_FLOAT_EQ(s.fade, 0.5f);
    s = Select(group, 3.0f, 0, s.mask, s.fade, 0.5f);
    EXPECT_EQ(s.mask, 2);

    // Culled with an animated last level: fade the last level out above it, then nothing.
    s = Select(group, 9.0f, 0, 4, 0.0f, 0.6f);
    EXPECT_EQ(s.mask, 4 | 8);
    EXPECT_EQ(s.fade, 1.0f);
    s = Select(group, 9.0f, 0, s.mask, s.fade, 0.6f);
    EXPECT_FLOAT_EQ(s.fade, 0.4f);
    s = Select(group, 9.0f, 0, s.mask, s.fade, 0.6f);
    EXPECT_EQ(s.mask, 8) << "a bit above the last level: no renderer shows";
    EXPECT_EQ(s.fade, 0.0f);
}

TEST(LODGroupManagerTest, CameraDataIsRecomputedAfterAMillisecondAndDroppedAfterTheFadeDuration)
{
    LODGroupManager manager(0);
    manager.SetClock(&TestClock);
    // These addresses point at no camera. They serve as keys for the stored data, so the calls
    // made here must not read through them.
    Camera* const camera = reinterpret_cast<Camera*>(0x10);
    Camera* const other = reinterpret_cast<Camera*>(0x20);
    s_Now = 100.0;
    LODDataRecord record = manager.GetCameraLODData(SizeValue(1.0f), camera, 0.016f);
    EXPECT_EQ(record.count, 1u) << "only the reserved group";
    FillLODGroups(manager, {ThreeLevels(), ThreeLevels()});

    s_Now = 100.01;
    record = manager.GetCameraLODData(SizeValue(1.0f), camera, 0.016f);
    ASSERT_EQ(record.count, 3u);
    EXPECT_EQ(record.masks[1], 1);
    EXPECT_EQ(record.masks[2], 1);
    s_Now = 100.0105; // within 1 ms: the same result although the size changed
    record = manager.GetCameraLODData(SizeValue(5.0f), camera, 0.016f);
    EXPECT_EQ(record.masks[1], 1);
    // 2 ms after the last computation at 100.01, so size 5 now takes effect and selects level 2,
    // mask 4.
    s_Now = 100.012;
    record = manager.GetCameraLODData(SizeValue(5.0f), camera, 0.016f);
    EXPECT_EQ(record.masks[1], 4);

    manager.SetLODBias(2.0f); // halves the size value
    // 5 / 2 = 2.5 lies between limits 2 and 4, which is level 1. The clock moves on first, or the
    // stored result would be returned again.
    s_Now = 100.02;
    EXPECT_EQ(manager.GetCameraLODData(SizeValue(5.0f), camera, 0.016f).masks[1], 2);

    manager.GetCameraLODData(SizeValue(1.0f), other, 0.016f);
    EXPECT_EQ(manager.GetCameraData().size(), 2u);
    s_Now = 100.51;
    manager.RemoveStaleCameraData();
    EXPECT_EQ(manager.GetCameraData().size(), 2u) << "0.49 s old: kept";
    // The first camera was last computed at 100.02 and is now 0.501 s old. The other one is
    // refreshed before the cleanup, which is why it survives.
    s_Now = 100.521;
    manager.GetCameraLODData(SizeValue(1.0f), other, 0.016f);
    manager.RemoveStaleCameraData();
    ASSERT_EQ(manager.GetCameraData().size(), 1u) << "more than 0.5 s old: dropped";
    EXPECT_EQ(manager.GetCameraData()[0]->camera, other);
    manager.RemoveCamera(other);
    EXPECT_TRUE(manager.GetCameraData().empty());

    // Perspective: 2 tan(half of 90 degrees) = 2 size units per unit of distance.
    SceneCullingParameters perspective;
    perspective.fieldOfView = 90.0f;
    perspective.lodPosition = Vector3f(1, 0, 0);
    // The distances to the camera at (1, 0, 0) are 0.75 and 1.5, so the size values are 1.5 and 3:
    // levels 0 and 1.
    manager.GetGroups()[1].referencePoint = Vector3f(1, 0, -0.75f);
    manager.GetGroups()[2].referencePoint = Vector3f(1, 1.5f, 0);
    manager.SetLODBias(1.0f);
    // The clock has not moved, but this camera's data was dropped above, so there is no recent
    // result to return.
    record = manager.GetCameraLODData(perspective, camera, 0.016f);
    EXPECT_EQ(record.masks[1], 1);
    EXPECT_EQ(record.masks[2], 2);
}

TEST(LODGroupManagerTest, ThePlayersManagerTakesTheQualityLevelsBiasAndMaximumLevel)
{
    ASSERT_NE(GetLODGroupManager(), nullptr) << "created by the start-up callbacks";
    DestroyLODGroupManager();
    EXPECT_EQ(GetLODGroupManager(), nullptr);
    EXPECT_EQ(GetSettingsHooks().setLODBias, nullptr);
    CreateLODGroupManager();
    LODGroupManager* manager = GetLODGroupManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetIndex(), 0);
    EXPECT_EQ(manager->GetLODBias(), 1.0f);
    EXPECT_EQ(manager->GetFadeDuration(), 0.5f);
    ASSERT_EQ(manager->GetGroups().size(), 1u) << "the reserved group 0";
    EXPECT_EQ(manager->GetGroups()[0].levelCount, 0);

    ASSERT_NE(GetSettingsHooks().setLODBias, nullptr);
    // The hooks are how the quality settings reach the manager: values passed to them have to show
    // up in it.
    GetSettingsHooks().setLODBias(0.7f);
    GetSettingsHooks().setMaximumLODLevel(2);
    EXPECT_EQ(manager->GetLODBias(), 0.7f);
    EXPECT_EQ(manager->GetMaximumLODLevel(), 2);

    dynamic_array<LODGroupManager*> managers;
    CollectLODGroupManagers(nullptr, managers, 0);
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0], manager);
    DestroyLODGroupManager();
    EXPECT_EQ(GetSettingsHooks().setLODBias, nullptr);
    // The array still holds the destroyed manager from the first call, so an empty result shows
    // that collecting replaces the contents instead of appending.
    CollectLODGroupManagers(nullptr, managers, 0);
    EXPECT_TRUE(managers.empty());
    CreateLODGroupManager(); // as start-up left it
}
