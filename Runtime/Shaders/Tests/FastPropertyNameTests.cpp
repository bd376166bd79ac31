/*
 * Checks how shader property names map to integer IDs and back, and how a name hash finds an ID.
 * The top two bits of a built-in ID pick a table (0x40000000, 0x80000000 or 0xC0000000) and the
 * rest is the index in it. Other names get IDs from 0 up to below 0x40000000, in the order they
 * are first requested. The tests share one global table, so a name registered by one test is still
 * there for the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/LogCapture.h"

// The start-up checks come first: the last test rebuilds the table, after which the start-up
// handles are stale.

TEST(FastPropertyName, BuiltinNamesCarryTheirTableTagAndIndex)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        const char* canonical;
    };
    const Case cases[] = {
        {"orvex_LightColor0", 0x40000000u, "orvex_LightColor0"},
        {"glstate_light2_position", 0x4000000Au, "orvex_LightPosition2"}, // alias of a vector
        {"_World2Shadow", 0x80000005u, "_World2Shadow"},
        {"orvex_World2Shadow3", 0x80000008u, "_World2Shadow3"}, // alias of a matrix
        {"white", 0xC0000000u, "white"},
        {"bump", 0xC0000007u, "bump"},
    };
    for (const Case& c : cases)
    {
        FastPropertyName name(c.name);
        // index is signed and the two upper table tags make it negative, so the comparison is done
        // unsigned. An alias gives the ID of its target: orvex_World2Shadow3 is 0x80000005 + 3.
        EXPECT_EQ(uint32_t(name.index), c.id) << c.name;
        EXPECT_TRUE(name.IsBuiltin()) << c.name;
        EXPECT_STREQ(name.GetName(), c.canonical) << c.name;
    }
}

TEST(FastPropertyName, StartupNameSetsTakeTheFirstDynamicIDsInModuleOrder)
{
    struct Case
    {
        const char* name;
        int id;
    };
    // "_MainTex" of the grass and splat modules repeats the base map's ID.
    const Case cases[] = {
        {"_GrabTexture", 0}, {"_MainTex", 1},     {"_Cutoff", 2},       {"_CameraUp", 8},
        {"_Control", 9},     {"_Smoothness3", 34}, {"_Wind", 35},       {"_WindEnabled", 37},
        {"_TerrainTreeLightDirections0", 38},      {"_TreeBillboardDistances", 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPropertyIdByName(c.name), c.id) << c.name;
}

TEST(FastPropertyName, DynamicNamesAreCaseSensitiveAndRegisteredOnce)
{
    const int first = GetPropertyIdByName("_DynamicOnce");
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 0x40000000);
    EXPECT_EQ(GetPropertyIdByName("_DynamicOnce"), first);
    const int next = GetPropertyIdByName("_DynamicOnceMore");
    EXPECT_EQ(next, first + 1); // the repeat took no slot

    FastPropertyName variant("Orvex_LightColor0");
    EXPECT_FALSE(variant.IsBuiltin());
    // A spelling that differs from a built-in name only in case is a new dynamic name and takes
    // the next slot.
    EXPECT_EQ(variant.index, next + 1);
    EXPECT_STREQ(variant.GetName(), "Orvex_LightColor0");
}

TEST(FastPropertyName, IDsThatNameNothingReadNoninit)
{
    // One beyond the newest dynamic ID, so the slot is empty as long as nothing is registered
    // before the loop ends.
    const int past = GetPropertyIdByName("_PastTheList") + 1;
    const int32_t ids[] = {-1, past, 0x3FFFFFFF, int32_t(0x40000000u | 118), int32_t(0x80000000u | 17),
                           int32_t(0xC0000000u | 24)};
    for (int32_t id : ids)
    {
        FastPropertyName name;
        name.index = id;
        EXPECT_STREQ(name.GetName(), "<noninit>") << std::hex << id;
    }
}

TEST(FastPropertyName, NameHashFindsTheLastNameInMapOrder)
{
    EXPECT_EQ(ComputePropertyNameHash("_MainTex"), 0x0D6A83C9u);

    int id = 0;
    EXPECT_TRUE(FindPropertyIdByNameHash(ComputePropertyNameHash("_MainTex"), id));
    EXPECT_EQ(id, GetPropertyIdByName("_MainTex"));
    EXPECT_TRUE(FindPropertyIdByNameHash(ComputePropertyNameHash("white"), id));
    EXPECT_EQ(uint32_t(id), 0xC0000000u);

    // Both names hash to 0x1BE4023; the one later in strcmp order wins whatever the
    // registration order.
    const int later = GetPropertyIdByName("_P4420602");
    // Registered second although it sorts first: a lookup that kept the newest registration would
    // return this ID and fail below.
    GetPropertyIdByName("_P3985819");
    ASSERT_EQ(ComputePropertyNameHash("_P4420602"), ComputePropertyNameHash("_P3985819"));
    EXPECT_TRUE(FindPropertyIdByNameHash(0x1BE4023u, id));
    EXPECT_EQ(id, later);

    // A miss overwrites the output with -1, so the ID found above doesn't survive.
    EXPECT_FALSE(FindPropertyIdByNameHash(ComputePropertyNameHash("_NeverRegisteredHere"), id));
    EXPECT_EQ(id, -1);
}

TEST(FastPropertyName, EarlyRequestsWaitForStartupAndTheQueueHoldsFiveHundred)
{
    CleanupFastPropertyNames();
    int id = 0;
    EXPECT_FALSE(FindPropertyIdByNameHash(ComputePropertyNameHash("_MainTex"), id));
    EXPECT_EQ(id, -1);
    // A plain request before start-up gets -1 and takes no place in the queue: the 500 handles
    // below still fit and start at ID 0.
    EXPECT_EQ(GetPropertyIdByName("_MainTex"), -1);

    std::vector<std::string> names;
    for (int i = 0; i <= kMaxPendingPropertyNames; ++i)
        names.push_back("_Early" + std::to_string(i));
    // Sized once, before Init: start-up writes the resolved IDs into these same objects, so they
    // must not move while they are queued.
    std::vector<FastPropertyName> handles(names.size());
    LogCapture log;
    for (size_t i = 0; i < names.size(); ++i)
        handles[i].Init(names[i].c_str());
    EXPECT_EQ(handles[0].index, -1);
    EXPECT_EQ(log.Count(), 1u); // the 501st is refused and said so
    EXPECT_TRUE(log.Contains("_Early500"));

    InitializeFastPropertyNames();
    // Queued handles resolve in request order from ID 0, so the start-up name sets are not in the
    // rebuilt table.
    for (int i = 0; i < kMaxPendingPropertyNames; ++i)
        ASSERT_EQ(handles[i].index, i) << names[i];
    EXPECT_EQ(handles[kMaxPendingPropertyNames].index, -1);
    EXPECT_STREQ(handles[7].GetName(), "_Early7");

    // From now on requests resolve at once.
    FastPropertyName late("_Early500");
    EXPECT_EQ(late.index, kMaxPendingPropertyNames);
}
