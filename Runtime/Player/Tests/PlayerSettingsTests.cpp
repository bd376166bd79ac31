/*
 * Checks the player settings object: defaults, serialized layout, reading of older data, value
 * clamping, colour space, autorotation, the default cursor and ID remapping. The fixture makes one
 * settings object per test and installs hooks that answer from, and record into, the static
 * members of CursorRecord. Functions that look the settings up globally find nothing until a test
 * puts the object into its manager slot, and TearDown empties that slot again. Serialization
 * helpers such as Write and SafeReadFrom come from the shared settings test support.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SettingsHooks.h"
#include "Runtime/Player/Tests/SettingsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

using namespace settingstest;

/// A stand-in texture class under the Texture2D class ID.
class FakeTexture2D : public GlobalGameManager
{
    // Carrying the Texture2D class ID is what lets the settings' default cursor reference accept
    // this object as a texture.
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(FakeTexture2D, GlobalGameManager, ClassID(Texture2D), false)
    FakeTexture2D(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
};
ORVEX_IMPLEMENT_OBJECT_CLASS(FakeTexture2D, GlobalGameManager)


namespace
{
// Static because the hooks are captureless lambdas. gfxDevice and linear are answers given to the
// code under test, the others are results. SetUp does not reset textureID and hotspot, so they
// mean something only once calls has gone up.
struct CursorRecord
{
    static inline int calls = 0;
    static inline int textureID = 0;
    static inline Vector2f hotspot;
    static inline bool gfxDevice = false;
    static inline bool linear = false;
};

class PlayerSettingsTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // A registration outlasts the test that made it, so it is done only when no class holds
        // the Texture2D ID yet.
        if (!Object::GetClassRTTI(ClassID(Texture2D)))
        {
            RegisterClass_FakeTexture2D();
            Object::BuildDerivationTable();
        }
        CursorRecord::calls = 0;
        CursorRecord::gfxDevice = false;
        CursorRecord::linear = false;
        SettingsHooks hooks;
        hooks.isGfxDevice = [] { return CursorRecord::gfxDevice; };
        hooks.hasLinearColorSpaceSupport = [] { return CursorRecord::linear; };
        hooks.setDefaultCursorTexture = [](Object* texture, const Vector2f& hotspot) {
            CursorRecord::calls++;
            // A null texture is recorded as ID 0.
            CursorRecord::textureID = texture ? texture->GetInstanceID() : 0;
            CursorRecord::hotspot = hotspot;
        };
        SetSettingsHooks(&hooks);
    }
    void TearDown() override
    {
        SetSettingsHooks(nullptr);
        // Some tests put the settings object into this slot, and the pointer must not remain for
        // the next test.
        SetManagerByIndex(ManagerContext::kPlayerSettings, nullptr);
        SettingsTest::TearDown();
    }
    // Initialised while the fixture is being constructed, which is before SetUp runs and installs
    // the hooks.
    PlayerSettings& settings = Make<PlayerSettings>();
};
} // namespace

TEST_F(PlayerSettingsTest, ResetDefaultsAndConstructorOnlyFields)
{
    EXPECT_EQ(settings.defaultScreenOrientation, 4);
    EXPECT_EQ(settings.accelerometerFrequency, 60);
    EXPECT_EQ(settings.defaultScreenWidthWeb, 960);
    EXPECT_EQ(settings.iosShowActivityIndicatorOnLoading, -1);
    EXPECT_TRUE(settings.submitAnalytics);
    EXPECT_TRUE(settings.m_MTRendering);
    EXPECT_FALSE(settings.m_MobileMTRendering);
    EXPECT_EQ(settings.macFullscreenMode, 2);
    EXPECT_TRUE(settings.wiiUAllowScreenCapture);
    EXPECT_EQ(settings.bundleIdentifier, "com.Company.ProductName");
    EXPECT_EQ(settings.bundleVersion, "1.0");

    // Changes three fields and resets: the accelerometer frequency returns to 60, while the
    // product name and the aspect ratio keep the new values because Reset does not touch them.
    settings.productName = "Sandbox";
    settings.m_SupportedAspectRatios.ratio16x9 = false;
    settings.accelerometerFrequency = 0;
    settings.Reset();
    EXPECT_EQ(settings.accelerometerFrequency, 60);
    EXPECT_EQ(settings.productName, "Sandbox") << "names keep the constructor's value";
    EXPECT_FALSE(settings.m_SupportedAspectRatios.ratio16x9);
}

// The fields are moved away from their defaults, so that a value which fails to travel shows up in
// the freshly made copy. 0xDEADBEEF has its top bit set and thus tests that all 32 bits survive.
TEST_F(PlayerSettingsTest, RoundTripsThroughEveryTransferKind)
{
    settings.companyName = "Orvex";
    settings.productName = "Sandbox";
    settings.defaultScreenOrientation = 2;
    settings.cursorHotspot = Vector2f(3.5f, -1.0f);
    settings.xboxSpeechDB = 0xDEADBEEF;
    settings.m_SupportedAspectRatios.others = false;
    settings.bundleIdentifier = "com.example.sandbox";
    settings.cloudEnabled = true;
    settings.gpuSkinning = true;
    PlayerSettings& copy = Make<PlayerSettings>();
    ExpectByteExactRoundTrips(settings, copy);
    EXPECT_EQ(copy.productName, "Sandbox");
    EXPECT_EQ(copy.cursorHotspot, Vector2f(3.5f, -1.0f));
    EXPECT_EQ(copy.xboxSpeechDB, 0xDEADBEEFu);
    EXPECT_FALSE(copy.m_SupportedAspectRatios.others);
    EXPECT_TRUE(copy.cloudEnabled);
}

TEST_F(PlayerSettingsTest, StreamOpensWithTheAlignedHeadFields)
{
    // Both values are set to make the head of the stream recognisable: the flag gives a 1 at
    // offset 0, and a two-character name needs two bytes of padding.
    settings.AndroidProfiler = true;
    settings.companyName = "ab";
    const Bytes bytes = Write(settings);
    // AndroidProfiler padded to 4, two ints, useOnDemandResources padded, frequency, then
    // the company name's length at 20 and its characters padded to 28.
    ASSERT_GT(bytes.size(), 32u);
    // Looks at the first byte of each field, which is enough because the numbers are below 256 and
    // stored low byte first. Offset 12, the padded useOnDemandResources, is passed over.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 4) << "defaultScreenOrientation";
    EXPECT_EQ(bytes[8], 2) << "targetDevice";
    EXPECT_EQ(bytes[16], 60) << "accelerometerFrequency";
    EXPECT_EQ(bytes[20], 2);
    EXPECT_EQ(bytes[24], 'a');
    EXPECT_EQ(bytes[28], 0) << "productName is empty";
}

TEST_F(PlayerSettingsTest, TreeCarriesTheVersionAndTheHotspotFlag)
{
    const TypeTree tree = TreeOf(settings, "PlayerSettings");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 8);
    // The checks on the type name and flag run only when the field is met, so these marks make the
    // test fail if a field is absent from the tree.
    bool sawHotspot = false, sawCursor = false, sawIPod = false;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.NextSibling())
    {
        if (std::strcmp(it.Name(), "cursorHotspot") == 0)
        {
            sawHotspot = true;
            EXPECT_STREQ(it.TypeName(), "Vector2f");
            // Tests this one bit and leaves the other flags of the node open.
            EXPECT_TRUE(it.GetNode().m_MetaFlag & 0x200000);
        }
        if (std::strcmp(it.Name(), "defaultCursor") == 0)
        {
            sawCursor = true;
            EXPECT_STREQ(it.TypeName(), "PPtr<Texture2D>");
        }
        sawIPod |= std::strcmp(it.Name(), "Override IPod Music") == 0;
    }
    EXPECT_TRUE(sawHotspot && sawCursor && sawIPod);
}

namespace
{
/// Older data: former names, a missing accelerometer frequency, a converted width.
struct OldPlayerSettings
{
    std::string iPhoneBundleIdentifier = "com.old.identifier";
    int32_t defaultWebScreenWidth = 800;
    bool enableHWStatistics = false;
    int32_t defaultScreenOrientation = 1;
    // The order of the calls is the order in the stored data. Each Align pads the stream after a
    // string or bool, so the number that follows starts on a 4-byte boundary.
    template <class T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(iPhoneBundleIdentifier, "iPhoneBundleIdentifier");
        transfer.Align();
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        transfer.Align();
        transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    }
};
} // namespace

TEST_F(PlayerSettingsTest, SafeReadTakesFormerNamesAndKeepsDefaults)
{
    // Set to a value that is neither the default nor in the stored data, so the 60 found
    // afterwards can only come from the reset.
    settings.accelerometerFrequency = 5;
    OldPlayerSettings stored;
    ASSERT_TRUE(SafeReadFrom(stored, "PlayerSettings", settings));
    EXPECT_EQ(settings.bundleIdentifier, "com.old.identifier");
    EXPECT_EQ(settings.defaultScreenWidthWeb, 800);
    // The stored enableHWStatistics is false and ends up in the analytics setting, whose default
    // is true.
    EXPECT_FALSE(settings.GetSubmitAnalytics());
    EXPECT_EQ(settings.defaultScreenOrientation, 1);
    EXPECT_EQ(settings.accelerometerFrequency, 60) << "reset before the read, then absent";
    EXPECT_EQ(settings.bundleVersion, "1.0");
}

// The rendering path is held to 0 to 3 and the colour space to 0 to 1: 7 becomes 3, 5 becomes 1,
// and negative values become 0. The last case is in range and has to stay as it is.
TEST_F(PlayerSettingsTest, ConsistencyClampsRenderingPathAndColorSpace)
{
    struct Case
    {
        int path, space, clampedPath, clampedSpace;
    };
    for (Case c : {Case{7, 5, 3, 1}, {-2, -1, 0, 0}, {2, 1, 2, 1}})
    {
        settings.m_RenderingPath = c.path;
        settings.m_ActiveColorSpace = c.space;
        settings.CheckConsistency();
        EXPECT_EQ(settings.m_RenderingPath, c.clampedPath);
        EXPECT_EQ(settings.m_ActiveColorSpace, c.clampedSpace);
    }
}

// The linear setting takes effect only when the device supports it; otherwise the answer falls
// back to 0 while the stored value stays 1.
TEST_F(PlayerSettingsTest, ColorSpaceFollowsTheDevice)
{
    settings.m_ActiveColorSpace = 1;
    EXPECT_EQ(settings.GetEffectiveColorSpace(), 0) << "no linear support";
    CursorRecord::linear = true;
    EXPECT_EQ(settings.GetEffectiveColorSpace(), 1);

    // This function finds the settings through the manager slot, so the fixture's object is not
    // seen until it is placed there.
    EXPECT_EQ(GetProjectColorSpace(), kUninitializedColorSpace) << "not loaded";
    SetManagerByIndex(ManagerContext::kPlayerSettings, &settings);
    EXPECT_EQ(GetProjectColorSpace(), kLinearColorSpace);
    CursorRecord::linear = false;
    EXPECT_EQ(GetProjectColorSpace(), kGammaColorSpace);
}

// Index 1 follows the upside-down portrait flag and index 3 the landscape-left flag, both switched
// off here. Indices 0 and 2 keep their default of true.
TEST_F(PlayerSettingsTest, AllowedAutorotation)
{
    settings.allowedAutorotateToPortraitUpsideDown = false;
    settings.allowedAutorotateToLandscapeLeft = false;
    EXPECT_TRUE(settings.GetAllowedAutorotation(0));
    EXPECT_FALSE(settings.GetAllowedAutorotation(1));
    EXPECT_TRUE(settings.GetAllowedAutorotation(2));
    EXPECT_FALSE(settings.GetAllowedAutorotation(3));
    LogCapture log;
    // An index outside 0 to 3 returns false and logs a message, so the two calls leave two
    // entries.
    EXPECT_FALSE(settings.GetAllowedAutorotation(4));
    EXPECT_FALSE(settings.GetAllowedAutorotation(-1));
    EXPECT_EQ(log.Get(), (std::vector<std::string>{"orientation out of range", "orientation out of range"}));
}

TEST_F(PlayerSettingsTest, DefaultCursorOnlyForInteractiveAwakesAndPostInitialisation)
{
    FakeTexture2D& texture = Make<FakeTexture2D>();
    settings.defaultCursor.instanceID = texture.GetInstanceID();
    settings.cursorHotspot = Vector2f(2, 3);

    // Each step changes one condition: with mode 3 the cursor is left alone even with a device,
    // without a device mode 1 does nothing, and with a device mode 2 sets it once.
    CursorRecord::gfxDevice = true;
    settings.AwakeAfterLoad(3);
    EXPECT_EQ(CursorRecord::calls, 0) << "the ordinary load awake";
    CursorRecord::gfxDevice = false;
    settings.AwakeAfterLoad(1);
    EXPECT_EQ(CursorRecord::calls, 0) << "no graphics device";
    CursorRecord::gfxDevice = true;
    settings.AwakeAfterLoad(2);
    EXPECT_EQ(CursorRecord::calls, 1);
    EXPECT_EQ(CursorRecord::textureID, texture.GetInstanceID());
    EXPECT_EQ(CursorRecord::hotspot, Vector2f(2, 3));

    // Works on the settings in the manager slot, so the first call does nothing and the second,
    // after the slot is filled, raises the count to 2.
    PostInitializeClass_PlayerSettings();
    EXPECT_EQ(CursorRecord::calls, 1) << "not loaded";
    SetManagerByIndex(ManagerContext::kPlayerSettings, &settings);
    PostInitializeClass_PlayerSettings();
    EXPECT_EQ(CursorRecord::calls, 2);

    settings.defaultCursor.instanceID = settings.GetInstanceID(); // not a texture
    settings.ApplyDefaultCursor();
    // Neither an object of another class nor the ID 0 reaches the hook, so the cursor set before
    // stays and the count remains 2.
    settings.defaultCursor.instanceID = 0;
    settings.ApplyDefaultCursor();
    EXPECT_EQ(CursorRecord::calls, 2);
}

TEST_F(PlayerSettingsTest, RemapperVisitsTheCursorAndThePreloadedAssets)
{
    // Notes each ID it is given and returns it raised by 1000, so both the visiting order and the
    // writing back can be checked.
    struct Collect : GenerateIDFunctor
    {
        std::vector<int> seen;
        int32_t MapInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id + 1000;
        }
    } collect;
    settings.defaultCursor.instanceID = 7;
    settings.preloadedAssets = {PPtr<Object>::FromInstanceID(11), PPtr<Object>::FromInstanceID(12)};
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&collect);
    // The remapper goes through the same Transfer method as reading and writing but acts on object
    // references, so the functor sees just the three IDs. The results replace the old ones in
    // place: 7 becomes 1007 and 12 becomes 1012.
    settings.Transfer(remapper);
    EXPECT_EQ(collect.seen, (std::vector<int>{7, 11, 12}));
    EXPECT_EQ(settings.defaultCursor.instanceID, 1007);
    EXPECT_EQ(settings.preloadedAssets[1].GetInstanceID(), 1012);
}
