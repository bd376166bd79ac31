/*
 * Checks the quality levels: their defaults, the repair of bad values, the choice of the active
 * level, the values handed to the engine and the reading of older stored layouts. The fixture
 * installs hooks that write to the static fields of Engine, so a test edits the settings object,
 * calls AwakeAfterLoad or ApplySettings and reads back what arrived. The serialization tests fill
 * small structs that write an older or shorter layout, then load them into the settings through
 * SafeReadFrom. What such a layout lacks must come from defaults or from a version conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/SettingsHooks.h"
#include "Runtime/Player/Tests/SettingsTestSupport.h"

using namespace settingstest;

namespace
{
// Both ends of the hooks: the preference fields are what the preference hook answers, the others
// hold what the settings last sent. A value of -1 means that nothing has arrived since SetUp.
struct Engine
{
    static inline bool hasPreference = false;
    static inline int preference = 0;
    static inline int anisotropic = -1, textureLimit = -1, maximumLOD = -1;
    static inline float lodBias = -1;
    static inline bool reload = false;
};

// Overrides only the size, so the fullscreen state and the refresh rate come from the base class.
// The display test relies on that when it expects 0 for both.
class RecordingScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
};

class QualitySettingsTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        Engine::hasPreference = false;
        Engine::anisotropic = Engine::textureLimit = Engine::maximumLOD = -1;
        Engine::lodBias = -1;
        SettingsHooks hooks;
        hooks.getPlayerPrefsInt = [](const char* key, int fallback) {
            EXPECT_STREQ(key, "OrvexGraphicsQuality");
            // Handing the fallback back when no preference is set lets the caller's own choice of
            // level through.
            return Engine::hasPreference ? Engine::preference : fallback;
        };
        hooks.setAnisotropicMode = [](int mode) { Engine::anisotropic = mode; };
        hooks.setMasterTextureLimit = [](int limit, bool reload) {
            Engine::textureLimit = limit;
            Engine::reload = reload;
        };
        hooks.setLODBias = [](float bias) { Engine::lodBias = bias; };
        hooks.setMaximumLODLevel = [](int level) { Engine::maximumLOD = level; };
        SetSettingsHooks(&hooks);
    }
    void TearDown() override
    {
        SetSettingsHooks(nullptr);
        // Runs after tests that never made a screen manager too; the display test leaves its
        // factory and its screen for this to remove.
        SetScreenManagerFactory(nullptr);
        ReleaseScreenManager();
        SettingsTest::TearDown();
    }
    // Initialized while the fixture is constructed, which is before SetUp installs the hooks.
    QualitySettings& quality = Make<QualitySettings>();
};
} // namespace

TEST_F(QualitySettingsTest, SixDefaultLevelsWithFantasticActive)
{
    const std::vector<QualitySetting>& levels = quality.GetLevels();
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_EQ(quality.GetCurrentIndex(), 5);
    const char* names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    const int pixelLights[] = {0, 0, 1, 2, 3, 4};
    const int cascades[] = {1, 1, 1, 2, 2, 4};
    const float distances[] = {15, 20, 20, 40, 70, 150};
    const int blendWeights[] = {1, 2, 2, 2, 4, 4};
    const int antiAliasing[] = {0, 0, 0, 0, 2, 2};
    const float lodBias[] = {0.3f, 0.4f, 0.7f, 1.0f, 1.5f, 2.0f};
    const int budgets[] = {4, 16, 64, 256, 1024, 4096};
    for (size_t i = 0; i < 6; i++)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(levels[i].name, names[i]);
        EXPECT_EQ(levels[i].pixelLightCount, pixelLights[i]);
        EXPECT_EQ(levels[i].shadowCascades, cascades[i]);
        EXPECT_EQ(levels[i].shadowDistance, distances[i]);
        EXPECT_EQ(levels[i].blendWeights, blendWeights[i]);
        EXPECT_EQ(levels[i].antiAliasing, antiAliasing[i]);
        EXPECT_EQ(levels[i].lodBias, lodBias[i]);
        EXPECT_EQ(levels[i].particleRaycastBudget, budgets[i]);
        // Fields that change once along the list are checked by a threshold instead of a table:
        // index 3 is "Good" and index 4 is "Beautiful".
        EXPECT_EQ(levels[i].textureQuality, i == 0 ? 1 : 0);
        EXPECT_EQ(levels[i].vSyncCount, i >= 3 ? 1 : 0);
        EXPECT_EQ(levels[i].softVegetation, i >= 3);
        EXPECT_EQ(levels[i].softParticles, i >= 4);
        EXPECT_EQ(levels[i].shadowProjection, 1);
        // EXPECT_EQ allows no tolerance, so the default must be the very float that this literal
        // gives.
        EXPECT_EQ(levels[i].shadowCascade2Split, 0.33333334f);
        EXPECT_EQ(levels[i].shadowCascade4Split.x, 0.06666667f);
        EXPECT_EQ(levels[i].shadowCascade4Split.z, 0.46666667f);
    }
    EXPECT_EQ(QualitySetting().name, "Fastest");
}

// One record can show only one result for a field, so three records share the bad values. Fields
// that allow only certain counts round down to the next allowed one: antiAliasing 3, 9 and 5
// become 2, 8 and 4, and shadowCascades 3 and 7 become 2 and 4.
TEST_F(QualitySettingsTest, ConsistencyClampsEveryField)
{
    QualitySetting odd;
    odd.antiAliasing = 3;
    odd.shadowCascades = 3;
    odd.blendWeights = 3;
    odd.pixelLightCount = -2;
    odd.shadows = 9;
    odd.shadowDistance = -1;
    // A NaN fails every ordered comparison, so the outcome depends on how each clamp is written.
    // The two NaN fields differ on purpose: this one is left alone, while lodBias ends as 0.
    odd.shadowNearPlaneOffset = std::numeric_limits<float>::quiet_NaN();
    odd.lodBias = std::numeric_limits<float>::quiet_NaN();
    odd.maximumLODLevel = 12;
    odd.vSyncCount = -1;
    QualitySetting big;
    big.antiAliasing = 9;
    big.shadowCascades = 7;
    big.blendWeights = 0;
    big.lodBias = -1;
    odd.asyncUploadTimeSlice = 0;
    odd.asyncUploadBufferSize = -3;
    big.asyncUploadTimeSlice = 1000;
    big.asyncUploadBufferSize = 0x7FFFFFFF;
    QualitySetting mid;
    mid.antiAliasing = 5;
    quality.m_QualitySettings = {odd, big, mid};
    // Past the end of a list of three, so the index must come back as 2, the last valid one.
    quality.m_CurrentQuality = 9;
    quality.CheckConsistency();
    const std::vector<QualitySetting>& levels = quality.GetLevels();
    EXPECT_EQ(levels[0].antiAliasing, 2);
    EXPECT_EQ(levels[0].shadowCascades, 2);
    EXPECT_EQ(levels[0].blendWeights, 2);
    EXPECT_EQ(levels[0].pixelLightCount, 0);
    EXPECT_EQ(levels[0].shadows, 2);
    EXPECT_EQ(levels[0].shadowDistance, 0.0f);
    EXPECT_TRUE(std::isnan(levels[0].shadowNearPlaneOffset)) << "a NaN distance stays";
    EXPECT_EQ(levels[0].lodBias, 0.0f);
    EXPECT_EQ(levels[0].maximumLODLevel, 7);
    EXPECT_EQ(levels[0].vSyncCount, 0);
    EXPECT_EQ(levels[1].antiAliasing, 8);
    EXPECT_EQ(levels[1].shadowCascades, 4);
    EXPECT_EQ(levels[1].blendWeights, 1);
    EXPECT_EQ(levels[1].lodBias, 0.0f);
    EXPECT_EQ(levels[2].antiAliasing, 4);
    // Read in pairs of time slice and buffer size. The first record is raised to the minimum of 1
    // and 1, the second is cut to the maximum of 33 and 512, and the third was never touched and
    // shows the defaults 2 and 4.
    EXPECT_EQ(std::vector<int>({levels[0].asyncUploadTimeSlice, levels[0].asyncUploadBufferSize,
                                levels[1].asyncUploadTimeSlice, levels[1].asyncUploadBufferSize,
                                levels[2].asyncUploadTimeSlice, levels[2].asyncUploadBufferSize}),
              std::vector<int>({1, 1, 33, 512, 2, 4}));
    EXPECT_EQ(quality.GetCurrentIndex(), 2);

    // The list may never stay empty, because the current level is looked up by index. The repair
    // adds a single "Good" level, and the index drops from 2 to 0 to fit.
    quality.m_QualitySettings.clear();
    quality.CheckConsistency();
    ASSERT_EQ(quality.GetLevels().size(), 1u);
    EXPECT_EQ(quality.GetCurrent().name, "Good");
    EXPECT_EQ(quality.GetCurrentIndex(), 0);
}

// A player preference, when there is one, replaces the stored index, and the result is then
// clamped to the list. Stored 5 with three levels gives 2; stored 5 with preference -4 gives 0;
// stored 2 with preference 40 gives 5. The preference column has no effect in the cases where
// hasPreference is false.
TEST_F(QualitySettingsTest, AwakeChoosesTheLevelFromThePreferenceAndApplies)
{
    struct Case
    {
        size_t levels;
        int stored;
        bool hasPreference;
        int preference;
        int active;
    };
    for (Case c : {Case{3, 5, false, 0, 2}, {6, -4, false, 0, 0}, {6, 5, true, -4, 0}, {6, 1, true, 3, 3},
                   {6, 2, true, 40, 5}})
    {
        // Brings back the six default levels. Without it the first case would leave three, and a
        // later resize to 6 would append default-constructed records instead of the upper levels.
        quality.Reset();
        quality.m_QualitySettings.resize(c.levels);
        quality.m_CurrentQuality = c.stored;
        Engine::hasPreference = c.hasPreference;
        Engine::preference = c.preference;
        quality.AwakeAfterLoad(3);
        EXPECT_EQ(quality.GetCurrentIndex(), c.active);
    }
    // These are the values of the last case, which ends on index 5, "Fantastic", with its LOD bias
    // of 2.0.
    EXPECT_EQ(Engine::anisotropic, 2);
    EXPECT_EQ(Engine::textureLimit, 0);
    EXPECT_TRUE(Engine::reload);
    EXPECT_EQ(Engine::lodBias, 2.0f);
}

TEST_F(QualitySettingsTest, AwakeRepairsAnEmptyStoredListBeforeIndexingIt)
{
    quality.m_QualitySettings.clear();
    quality.m_CurrentQuality = 3;
    // Index 3 has no entry to refer to here, so the list must be repaired before the active level
    // is read. The LOD bias of 1.0 below shows that the new "Good" level also reached the engine.
    quality.AwakeAfterLoad(3);
    ASSERT_EQ(quality.GetLevels().size(), 1u);
    EXPECT_EQ(quality.GetCurrent().name, "Good");
    EXPECT_EQ(Engine::lodBias, 1.0f);
}

TEST_F(QualitySettingsTest, AwakeBringsEveryStoredLevelIntoRange)
{
    quality.m_QualitySettings[0].asyncUploadBufferSize = 0;
    quality.m_QualitySettings[5].asyncUploadTimeSlice = -1;
    // Level 5 is active by default, so its values must be repaired before they are applied: the
    // hooks see 10 for a texture quality of 99 and 0 for an anisotropic mode of -5.
    quality.m_QualitySettings[5].textureQuality = 99;
    quality.m_QualitySettings[5].anisotropicTextures = -5;
    quality.AwakeAfterLoad(3);
    EXPECT_EQ(quality.GetLevels()[0].asyncUploadBufferSize, 1) << "a level that is not active too";
    EXPECT_EQ(quality.GetCurrent().asyncUploadTimeSlice, 1);
    EXPECT_EQ(Engine::textureLimit, 10);
    EXPECT_EQ(Engine::anisotropic, 0);
}

TEST_F(QualitySettingsTest, ApplyRaisesTheMaximumLODToTheStrippedFloor)
{
    quality.GetCurrentMutable().maximumLODLevel = 1;
    quality.m_StrippedMaximumLODLevel = 2;
    // The engine gets the larger of the level's own value and the stripped floor: 1 against 2
    // gives 2, and further down 4 against 2 gives 4. The level itself is not the place to look for
    // the result, since the floor is a separate field.
    quality.ApplySettings(-1, false);
    EXPECT_EQ(Engine::maximumLOD, 2);
    quality.GetCurrentMutable().maximumLODLevel = 4;
    quality.ApplySettings(-1, false);
    EXPECT_EQ(Engine::maximumLOD, 4);
}

// The first argument is the index of the level to compare the active one with, and the active
// level stays 5 throughout. A resolution request is expected only where the flag is set and
// antiAliasing differs, as it does between index 3 with 0 and index 5 with 2.
TEST_F(QualitySettingsTest, ApplyWithTheDisplayFlagRequestsTheCurrentResolution)
{
    SetScreenManagerFactory([]() -> ScreenManager* { return new RecordingScreen(); });
    ASSERT_TRUE(CreateScreenManager());
    ScreenManager& screen = GetScreenManager();

    quality.ApplySettings(5, true); // same level: nothing differs
    EXPECT_FALSE(screen.ApplyPendingResolution());
    // Index 4 has the same antiAliasing as index 5 and the flag is off, so the pending width keeps
    // its unset value of -1.
    quality.ApplySettings(4, false);
    EXPECT_EQ(screen.GetPendingResolution().width, -1);

    // Leaves a width pending, to show that the request made by ApplySettings keeps it. The result
    // mixes both sources: 320 from here, and height 480, fullscreen 0 and refresh rate 0 from the
    // current screen.
    screen.RequestResolution(320, -1, -1, -1);
    quality.ApplySettings(3, true); // "Good" has no multisampling
    EXPECT_EQ(screen.GetPendingResolution().width, 320);
    EXPECT_EQ(screen.GetPendingResolution().height, 480);
    EXPECT_EQ(screen.GetPendingResolution().fullscreen, 0);
    EXPECT_EQ(screen.GetPendingResolution().refreshRate, 0);
}

TEST_F(QualitySettingsTest, ShadowDistanceAndPixelLights)
{
    quality.SetShadowDistance(-5);
    EXPECT_EQ(quality.GetShadowDistance(), 0.0f);
    quality.SetShadowDistance(33);
    EXPECT_EQ(quality.GetCurrent().shadowDistance, 33.0f);
    // Unlike the shadow distance, the count is not limited by its setter; CheckConsistency is what
    // turns a negative count into 0.
    quality.SetPixelLightCount(-3);
    EXPECT_EQ(quality.GetCurrent().pixelLightCount, -3) << "stored unclamped";
}

TEST_F(QualitySettingsTest, RoundTripsThroughEveryTransferKind)
{
    quality.m_QualitySettings[1].name = "Mobile";
    quality.m_QualitySettings[2].softVegetation = true;
    // Five levels differ from the six that a new object starts with, so the copy passes only if
    // its list takes the stored length.
    quality.m_QualitySettings.pop_back();
    quality.m_CurrentQuality = 1;
    quality.m_StrippedMaximumLODLevel = 3;
    QualitySettings& copy = Make<QualitySettings>();
    ExpectByteExactRoundTrips(quality, copy);
    ASSERT_EQ(copy.GetLevels().size(), 5u);
    EXPECT_EQ(copy.GetLevels()[1].name, "Mobile");
    EXPECT_TRUE(copy.GetLevels()[2].softVegetation);
    EXPECT_EQ(copy.m_StrippedMaximumLODLevel, 3);

    // A record: name (4 + 7 + 1 padding), five ints, three floats, a vector, four ints, four
    // bools, six 4-byte values.
    QualitySetting fastest;
    // The sum is 100 bytes and depends on the name: "Beautiful" would need 4 + 9 + 3 padding, 16
    // instead of 12, and give 104.
    EXPECT_EQ(Write(fastest).size(), 12u + 20 + 12 + 12 + 16 + 4 + 24);
}

TEST_F(QualitySettingsTest, TreeFlagsAndVersions)
{
    const TypeTree tree = TreeOf(quality, "QualitySettings");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 5);
    // The list is the second child of the root, so the first one is stepped over.
    const TypeTreeIterator list = tree.Root().FirstChild().NextSibling();
    EXPECT_STREQ(list.Name(), "m_QualitySettings");
    // Masking before the comparison checks the named bits alone and leaves other flags free to be
    // set.
    EXPECT_EQ(list.GetNode().m_MetaFlag & 0x800, 0x800u);
    // Goes down through the array node and past its first child to the second, which describes one
    // record.
    const TypeTreeIterator record = list.FirstChild().FirstChild().NextSibling();
    EXPECT_STREQ(record.TypeName(), "QualitySetting");
    EXPECT_EQ(record.GetNode().m_Version, 2);
    for (TypeTreeIterator it = record.FirstChild(); !it.IsNull(); it = it.NextSibling())
    {
        if (std::strcmp(it.Name(), "softVegetation") == 0)
        {
            EXPECT_EQ(it.GetNode().m_MetaFlag & 0x801, 0x801u);
        }
        if (std::strcmp(it.Name(), "shadowCascade4Split") == 0)
        {
            EXPECT_EQ(it.GetNode().m_MetaFlag & 0x200800, 0x200800u);
        }
    }
}

namespace
{
/// A level record of stored version 1: a sync flag instead of the count.
struct OldRecord
{
    std::string name;
    bool syncToVBL = false;
    // No default level has 7 pixel lights, since theirs run from 0 to 4, so a 7 found after
    // loading must come from the stored record.
    int32_t pixelLightCount = 7;
    // Reports the type name of the current record, so the two differ in version and fields but not
    // in type.
    static const char* GetTypeString() { return "QualitySetting"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(syncToVBL, "syncToVBL");
        // Pads after the single-byte flag, so the next record in a list starts aligned.
        transfer.Align();
    }
};

/// Version 4: the list and the per-platform default indices.
struct Version4
{
    // The three indices 0, 1 and 4 all differ, so the active index after loading tells which of
    // them was used.
    int32_t m_CurrentQuality = 0;
    std::vector<OldRecord> m_QualitySettings;
    int32_t m_DefaultMobileQuality = 1;
    int32_t m_EditorQuality = 4;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
        transfer.Transfer(m_DefaultMobileQuality, "m_DefaultMobileQuality");
        transfer.Transfer(m_EditorQuality, "m_EditorQuality");
    }
};

/// Version 2: six children named after the levels.
struct Version2
{
    OldRecord levels[6];
    template <class T>
    void Transfer(T& transfer)
    {
        static const char* const kNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
        transfer.SetVersion(2);
        // The level's name serves as the field name, and the six records sit directly under the
        // root without a list around them.
        for (int i = 0; i < 6; i++)
            transfer.Transfer(levels[i], kNames[i]);
    }
};
struct Version4NoMobile
{
    // Stores no index at all, which exposes the value used when the mobile default is absent.
    std::vector<OldRecord> m_QualitySettings;
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    }
};

// Has the current record version, so no version conversion explains the values of the fields it
// leaves out.
struct NameRecord
{
    std::string name;
    static const char* GetTypeString() { return "QualitySetting"; }
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(name, "name");
        transfer.Align();
    }
};

/// Current version, two levels that hold only their names.
struct NamesOnly
{
    int32_t m_CurrentQuality = 1;
    std::vector<NameRecord> m_QualitySettings{{"A"}, {"B"}};
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
        transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    }
};
} // namespace

TEST_F(QualitySettingsTest, Version4NamesSixLevelsAndTakesTheMobileDefault)
{
    Version4 stored;
    stored.m_QualitySettings.resize(6);
    for (size_t i = 0; i < 6; i++)
        stored.m_QualitySettings[i].name = "Level" + std::to_string(i);
    stored.m_QualitySettings[2].syncToVBL = true;
    ASSERT_TRUE(SafeReadFrom(stored, "QualitySettings", quality));
    ASSERT_EQ(quality.GetLevels().size(), 6u);
    // With exactly six stored levels the fixed names replace the stored ones, so "Level0" and
    // "Level5" are gone.
    EXPECT_EQ(quality.GetLevels()[0].name, "Fastest");
    EXPECT_EQ(quality.GetLevels()[5].name, "Fantastic");
    EXPECT_EQ(quality.GetCurrentIndex(), 1);
    EXPECT_EQ(quality.GetLevels()[2].vSyncCount, 1) << "syncToVBL of a version-1 record";
    EXPECT_EQ(quality.GetLevels()[1].vSyncCount, 0);
    // Level 3 has a default count of 1, so the 0 shows that a false flag is converted as well, not
    // just a true one.
    EXPECT_EQ(quality.GetLevels()[3].vSyncCount, 0) << "a stored false flag";
    EXPECT_EQ(quality.GetLevels()[0].pixelLightCount, 7);

    // Another count keeps the stored names; an absent mobile default gives 2.
    Version4NoMobile three;
    three.m_QualitySettings.resize(3);
    three.m_QualitySettings[0].name = "Mine";
    ASSERT_TRUE(SafeReadFrom(three, "QualitySettings", quality));
    ASSERT_EQ(quality.GetLevels().size(), 3u);
    EXPECT_EQ(quality.GetLevels()[0].name, "Mine");
    EXPECT_EQ(quality.GetCurrentIndex(), 2);
}

TEST_F(QualitySettingsTest, Version2ReadsTheNamedChildrenWithoutShadowProjection)
{
    Version2 stored;
    for (OldRecord& record : stored.levels)
        record.pixelLightCount = 9;
    stored.levels[4].syncToVBL = true;
    ASSERT_TRUE(SafeReadFrom(stored, "QualitySettings", quality));
    ASSERT_EQ(quality.GetLevels().size(), 6u);
    for (const QualitySetting& level : quality.GetLevels())
    {
        // The default is 1 in all six levels, so a 0 can come only from the handling of this old
        // version.
        EXPECT_EQ(level.shadowProjection, 0) << level.name;
        EXPECT_EQ(level.pixelLightCount, 9);
    }
    EXPECT_EQ(quality.GetLevels()[5].shadowDistance, 150.0f) << "absent fields keep the defaults";
    EXPECT_EQ(quality.GetLevels()[4].vSyncCount, 1);
    EXPECT_EQ(quality.GetCurrentIndex(), 2) << "the mobile default";
}

TEST_F(QualitySettingsTest, SafeReadOfFewerLevelsKeepsEntryValuesOfMissingFields)
{
    NamesOnly stored;
    ASSERT_TRUE(SafeReadFrom(stored, "QualitySettings", quality));
    ASSERT_EQ(quality.GetLevels().size(), 2u);
    EXPECT_EQ(quality.GetLevels()[1].name, "B");
    // The list shrinks from six entries to two and each record is read over the entry already
    // there, so a field missing from the stored record keeps what that position held before.
    EXPECT_EQ(quality.GetLevels()[1].shadowDistance, 20.0f) << "the \"Fast\" entry's value stays";
    EXPECT_EQ(quality.GetCurrentIndex(), 1);
}
