// The lightmap settings: appending and removing a scene's lightmaps, the scene hooks over
// additive loads and unloads, the decode values, the stored form with its older versions,
// the renderer probe answers through the current manager, and probe lighting in the forward
// light blocks.
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestSupport.h"

#include <cstring>

#include "Runtime/Camera/Lighting/ForwardLightsBlock.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RendererProbeData.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SettingsHooks.h"
#include "Runtime/Serialize/AwakeAfterLoadQueue.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TransferTestSupport.h"
#include "Tools/LightProbeFixture/LightProbeFixture.h"

using namespace transfertest;

namespace renderlooptest
{
namespace
{
// Corners of a unit tetrahedron. A point (x, y, z) inside it has the weights x, y, z and 1 - x - y
// - z for corners 0 to 3, so expected blends can be worked out by hand.
const Vector3f kCorners[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// Fixture for managers built in memory. Tests make settings, probes and renderers, put one manager
// into the current slot, and call the scene hooks directly with a load queue, as a scene load
// would. Objects from Produce belong to m_Owned and live until TearDown.
class LightmapSettingsTest : public RenderLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        RenderLoopTest::SetUpTestSuite();
        // LightProbes is registered along with LightmapSettings, so one query stands for both.
        // PlayerSettings may already come from another suite and is asked for separately.
        if (!Object::GetClassRTTI(ClassID(LightmapSettings)))
        {
            RegisterClass_LightmapSettings();
            RegisterClass_LightProbes();
            if (!Object::GetClassRTTI(ClassID(PlayerSettings)))
                RegisterClass_PlayerSettings();
            Object::BuildDerivationTable();
        }
    }
    void TearDown() override
    {
        // The current manager is usually one of the objects destroyed next, so the slot is emptied
        // first.
        SetManagerByIndex(ManagerContext::kLightmapSettings, nullptr);
        for (Object* o : m_Owned)
            DestroyObjectImmediate(o);
        RenderLoopTest::TearDown();
    }
    // The fixture keeps ownership; the reference stays good until TearDown.
    template <class T> T& Produce()
    {
        Object* o = Object::Produce(T::kClassIDStatic, 0, kMemBaseObject, kCreateObjectDefault);
        m_Owned.push_back(o);
        return *static_cast<T*>(o);
    }
    /// A manager holding n lightmap entries (no textures behind them).
    LightmapSettings& MakeSettings(int lightmaps, int mode = 1)
    {
        LightmapSettings& s = Produce<LightmapSettings>();
        s.Reset();
        s.GetLightmaps().resize_initialized(size_t(lightmaps));
        s.SetLightmapsMode(mode);
        // Keeps the texture ID array as long as the lightmap array, which the append test
        // compares.
        s.UpdateLightmapTextureIDs();
        return s;
    }
    // Corner k gets red k + 1 and all corners share one green. Red then tells where in the
    // tetrahedron a sample was taken, and green tells which probe set it came from. Blue is 0,
    // which leaves that channel free to reveal the ambient.
    LightProbes& MakeProbes(float green)
    {
        LightProbes& probes = Produce<LightProbes>();
        SphericalHarmonicsL2 sh[4];
        for (int k = 0; k < 4; k++)
            sh[k] = ConstantColorProbe(float(k + 1), green, 0.0f);
        EXPECT_TRUE(BuildTetrahedronLightProbes(probes, kCorners, sh));
        return probes;
    }
    /// A registered mesh renderer with the given baked index.
    MeshRenderer& MakeLightmapped(uint16_t baked, uint16_t realtime = 0xFFFF)
    {
        MeshRenderer& r = MakeMeshRenderer();
        r.m_LightmapIndex = baked;
        // 0xFFFF means no lightmap.
        r.m_RealtimeLightmapIndex = realtime;
        return r;
    }
    /// The load queue of an additive scene: its manager and its renderers.
    static void Queue(AwakeAfterLoadQueue& queue, LightmapSettings& manager,
                      std::initializer_list<Object*> objects)
    {
        // The integration hook finds the loaded scene's manager and the renderers to shift in this
        // one queue.
        queue.Add(manager);
        for (Object* o : objects)
            queue.Add(*o);
    }

    // Destroyed by TearDown in the order they were made.
    std::vector<Object*> m_Owned;
};

TEST_F(LightmapSettingsTest, AppendingStopsAtTheLimitAndZeroAddsNothing)
{
    struct Case
    {
        int present, appended;
        bool accepted;
    };
    // The limit is on the sum: 65530 + 3 = 65533 still fits, 65531 + 3 = 65534 does not. An empty
    // append is no error, but it adds nothing either.
    const Case cases[] = {
        {65530, 3, true}, {65531, 3, false}, {0, 65533, true}, {1, 65533, false}, {5, 0, false}};
    for (const Case& c : cases)
    {
        // Each case starts from its own manager, so a range recorded by one case cannot count in
        // the next.
        LightmapSettings& s = MakeSettings(c.present);
        dynamic_array<LightmapData> added;
        added.resize_initialized(size_t(c.appended));
        LogCapture log;
        s.AppendLightmaps(4, added);
        // The test for more than zero is needed because 5 + 0 would match the expected size
        // without any growth.
        const bool grew = int(s.GetLightmaps().size()) == c.present + c.appended && c.appended > 0;
        EXPECT_EQ(grew, c.accepted) << c.present << " + " << c.appended;
        // A refused or empty append leaves no range record, so a later unload of that scene has
        // nothing to take out.
        EXPECT_EQ(s.GetSceneRanges().size(), c.accepted ? 1u : 0u);
        // The ID array has to match the lightmaps whether the append was accepted or not.
        EXPECT_EQ(s.GetLightmapTextureIDs().size(), s.GetLightmaps().size());
        if (c.appended > 0 && !c.accepted)
        {
            ASSERT_EQ(log.Count(), 1u);
            EXPECT_EQ(log.Get()[0], "Can't append " + std::to_string(c.appended) +
                                        " lightmaps, since that would exceed the 65533 lightmaps limit. ");
        }
        else
            EXPECT_EQ(log.Count(), 0u);
    }
}

TEST_F(LightmapSettingsTest, AdditiveScenesMergeAndAnUnloadTakesOutWhatTheSceneBrought)
{
    // A (3 lightmaps) on its own, then B (2) and C (1) added.
    LightmapSettings& a = MakeSettings(3);
    SetManagerByIndex(ManagerContext::kLightmapSettings, &a);
    AwakeAfterLoadQueue queueA(kMemTempAlloc);
    // A single load with an empty queue: the lightmaps already in the current manager become the
    // range of scene 1.
    OnLightmapSceneIntegrated(1, queueA, kLoadSceneSingle);
    ASSERT_EQ(a.GetSceneRanges().size(), 1u);

    // Index 2 is the last lightmap of A. It lies before the ranges removed below and must never
    // move.
    MeshRenderer& keptA = MakeLightmapped(2);
    // 0xFFFE is larger than any range start here, yet it must not be shifted like an ordinary
    // index.
    MeshRenderer& none = MakeLightmapped(0xFFFE);
    LightmapSettings& b = MakeSettings(2);
    MeshRenderer& b0 = MakeLightmapped(0);
    MeshRenderer& b1 = MakeLightmapped(1);
    AwakeAfterLoadQueue queueB(kMemTempAlloc);
    Queue(queueB, b, {&b0, &b1});
    OnLightmapSceneIntegrated(2, queueB, kLoadSceneAdditive);
    // B's indices rise by the three lightmaps already present: 0 + 3 and 1 + 3.
    EXPECT_EQ(b0.m_LightmapIndex, 3);
    EXPECT_EQ(b1.m_LightmapIndex, 4);

    LightmapSettings& c = MakeSettings(1);
    MeshRenderer& c0 = MakeLightmapped(0);
    MeshRenderer& marked = MakeLightmapped(0xFFFF);
    AwakeAfterLoadQueue queueC(kMemTempAlloc);
    Queue(queueC, c, {&c0, &marked});
    OnLightmapSceneIntegrated(3, queueC, kLoadSceneAdditive);
    // Five lightmaps are present by now, so C's index 0 becomes 5.
    EXPECT_EQ(c0.m_LightmapIndex, 5);
    // The marker must be left out of the shift: 65535 + 5 would wrap to 4 in 16 bits and look like
    // a real lightmap.
    EXPECT_EQ(marked.m_LightmapIndex, 0xFFFF);
    ASSERT_EQ(a.GetLightmaps().size(), 6u);

    // Flushes the pending renderer updates, so that c0 is in the scene when the unload has to find
    // and shift it.
    ProcessPendingRendererUpdates(false);
    ASSERT_TRUE(c0.IsInScene());
    OnLightmapSceneUnloaded(2);
    // 6 - 2 lightmaps remain, and the records of A and C.
    EXPECT_EQ(a.GetLightmaps().size(), 4u);
    ASSERT_EQ(a.GetSceneRanges().size(), 2u);
    EXPECT_EQ(a.GetSceneRanges()[1].scene, 3);
    // C's range began at 5 and moves down by the two lightmaps of B. c0 follows from 5 to 3 with
    // it, so it still names the same lightmap.
    EXPECT_EQ(a.GetSceneRanges()[1].firstLightmap, 3);
    EXPECT_EQ(c0.m_LightmapIndex, 3);
    EXPECT_EQ(keptA.m_LightmapIndex, 2);
    EXPECT_EQ(b0.m_LightmapIndex, 3) << "indices inside the removed range are left alone";
    EXPECT_EQ(b1.m_LightmapIndex, 4);
    EXPECT_EQ(none.m_LightmapIndex, 0xFFFE);
    EXPECT_EQ(marked.m_LightmapIndex, 0xFFFF);

    // The scene added last leaves without shifting anyone.
    OnLightmapSceneUnloaded(3);
    // 4 - 1 lightmaps. c0 keeps its 3, since that index lay inside the range just removed.
    EXPECT_EQ(a.GetLightmaps().size(), 3u);
    EXPECT_EQ(c0.m_LightmapIndex, 3);
    OnLightmapSceneUnloaded(42); // no range record: nothing
    EXPECT_EQ(a.GetLightmaps().size(), 3u);
}

TEST_F(LightmapSettingsTest, ARefusedAppendKeepsTheRaisedIndices)
{
    // One below the limit of 65533, so that two more are too many.
    LightmapSettings& current = MakeSettings(65532);
    SetManagerByIndex(ManagerContext::kLightmapSettings, &current);
    LightmapSettings& loaded = MakeSettings(2);
    MeshRenderer& r = MakeLightmapped(1);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    Queue(queue, loaded, {&r});
    LogCapture log;
    // The append is refused because 65532 + 2 is over the limit, but the index of r is raised by
    // the current count all the same: 1 + 65532 = 65533.
    OnLightmapSceneIntegrated(5, queue, 5);
    EXPECT_EQ(current.GetLightmaps().size(), 65532u);
    EXPECT_EQ(r.m_LightmapIndex, 65533) << "past the end: the fallback textures";
    EXPECT_TRUE(log.Contains("Can't append 2 lightmaps"));
}

TEST_F(LightmapSettingsTest, AnAdditiveSceneOfAnotherModeWarnsAndTheProbesFollowTheLastLoad)
{
    LightmapSettings& current = MakeSettings(1, 1);
    LightProbes& first = MakeProbes(1.0f);
    current.SetLightProbes(&first);
    SetManagerByIndex(ManagerContext::kLightmapSettings, &current);

    LightmapSettings& separate = MakeSettings(1, 2);
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    // No renderers are queued; the manager alone is enough for the merge.
    Queue(queue, separate, {});
    {
        // The capture has its own scope, so that the second load is counted from zero.
        LogCapture log;
        OnLightmapSceneIntegrated(2, queue, kLoadSceneAdditive);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Get()[0],
                  "The loaded level has a different lightmaps mode than the current one. Current: 1. "
                  "Loaded: 2. Will use: 1.");
    }
    // The mode of the current manager wins; the loaded one is only reported.
    EXPECT_EQ(current.GetLightmapsMode(), 1);
    EXPECT_EQ(current.GetLightProbes(), &first) << "a scene without probes keeps the current ones";

    // Probes and no lightmaps, of yet another mode: the probes replace, nothing else moves,
    // and the mode is not compared.
    LightmapSettings& probesOnly = MakeSettings(0, 0);
    LightProbes& second = MakeProbes(2.0f);
    probesOnly.SetLightProbes(&second);
    AwakeAfterLoadQueue queue2(kMemTempAlloc);
    Queue(queue2, probesOnly, {});
    LogCapture log;
    OnLightmapSceneIntegrated(3, queue2, kLoadSceneAdditive);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(current.GetLightProbes(), &second);
    // One lightmap from the start and one from the scene in between; the last load brought none.
    EXPECT_EQ(current.GetLightmaps().size(), 2u);
    // The free function answers from the current manager, so it sees the replacement at once.
    EXPECT_EQ(GetSceneLightProbes(), &second);
}

TEST_F(LightmapSettingsTest, DecodeValuesFollowTheColourSpace)
{
    EXPECT_EQ(GetDynamicLightmapDecodeValues(), Vector4f(5, 1, 0, 0)) << "colour space not known yet";
    PlayerSettings& player = Produce<PlayerSettings>();
    // The slot may be filled already, so its content is kept and put back below.
    Object* previous = GetManagerByIndex(ManagerContext::kPlayerSettings);
    SetManagerByIndex(ManagerContext::kPlayerSettings, &player);
    // The hooks are shared by the whole process. A copy is kept, and the changed set differs from
    // it in one function.
    const SettingsHooks saved = GetSettingsHooks();
    SettingsHooks hooks = saved;
    // Linear support is forced on, so that m_ActiveColorSpace alone decides the result.
    hooks.hasLinearColorSpaceSupport = [] { return true; };
    SetSettingsHooks(&hooks);
    player.m_ActiveColorSpace = 0;
    // The second value is 1 / 2.2 for colour space 0 and 1 for colour space 1; the first stays at
    // 5.
    EXPECT_EQ(GetDynamicLightmapDecodeValues(), Vector4f(5, 0.45454547f, 0, 0));
    player.m_ActiveColorSpace = 1;
    EXPECT_EQ(GetDynamicLightmapDecodeValues(), Vector4f(5, 1, 0, 0));
    // Hooks and manager go back before the baked values are read, which need neither.
    SetSettingsHooks(&saved);
    SetManagerByIndex(ManagerContext::kPlayerSettings, previous);

    const LightmapSettings& s = MakeSettings(0);
    const Vector4f baked = s.GetLightmapDecodeValues();
    EXPECT_EQ(baked.x, 1.0f);
    EXPECT_FLOAT_EQ(baked.y, 0.01f);
    EXPECT_EQ(baked.z + baked.w, 0.0f);
}

/// The stored layout of an older version, for the tree-driven reader.
struct OldLightmapSettings
{
    int version;
    int giVersion;
    // When false the field is missing from the written data altogether, which is a different case
    // from storing false.
    bool storeDynamicEnvironment;
    bool dynamicEnvironment;
    // Written as 2 for all versions, so a different mode after reading can only come from a
    // conversion.
    int32_t mode = 2;

    // The real class's name, so that the stored type tree passes for one the engine wrote.
    static const char* GetTypeString() { return "LightmapSettings"; }
    struct OldGI
    {
        // The nested type has no data of its own; its version and flags come from the outer
        // object.
        OldLightmapSettings* owner;
        static const char* GetTypeString() { return "GISettings"; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(owner->giVersion);
            // A known value that the test looks for after reading, to show that the field is found
            // in either layout.
            float scale = 3.0f;
            transfer.Transfer(scale, "m_BounceScale");
            if (owner->storeDynamicEnvironment)
                transfer.Transfer(owner->dynamicEnvironment, "m_DynamicEnv");
            // The single bool would leave the data off a four-byte boundary.
            transfer.Align();
        }
    };
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(mode, "m_LightmapsMode");
        OldGI gi{this};
        transfer.Transfer(gi, "m_GISettings");
    }
};

TEST_F(LightmapSettingsTest, StoredFormRoundTripsAndOlderVersionsConvert)
{
    LightmapSettings& written = MakeSettings(2, 2);
    LightProbes& probes = MakeProbes(1.0f);
    written.SetLightProbes(&probes);
    // One system and one renderer are enough to give both mapping arrays an element for the byte
    // count below.
    EnlightenSystemInformation system;
    system.rendererSize = 1;
    written.GetEnlightenSceneMapping().GetSystems().push_back(system);
    EnlightenRendererInformation renderer;
    renderer.renderer.SetInstanceID(77);
    renderer.dynamicLightmapSTInSystem = Vector4f(1, 2, 3, 4);
    written.GetEnlightenSceneMapping().GetRenderers().push_back(renderer);
    written.GetGISettings().m_EnvironmentLightingMode = 1;
    // The round trip reads into this second, empty manager, so what it holds afterwards comes from
    // the stored data.
    LightmapSettings& scratch = MakeSettings(0);
    ExpectByteExactRoundTrips(written, scratch);
    EXPECT_EQ(scratch.GetEnlightenSceneMapping().FindRendererInformation(77),
              &scratch.GetEnlightenSceneMapping().GetRenderers()[0])
        << "the renderer index is rebuilt after a read";
    // Mapping: 5 counts, one renderer (48) and one system (52); probes reference (12);
    // lightmaps count and 2 × 24; mode; GI 4 floats, uint, 2 bools and 2 fill bytes; CPU use.
    EXPECT_EQ(Write(written).size(), 5 * 4 + 48 + 52 + 12 + 4 + 2 * 24 + 4 + 24 + 4u);

    // The first four members describe the stored data, the others what the reader must make of it.
    struct Case
    {
        int version, giVersion;
        bool store, dynamicEnvironment;
        int mode;
        bool baked, realtime;
        uint32_t environment;
    };
    // The stored mode is 2 in all rows. Versions 4 and 6 keep it, versions 3 and 1 turn it into 1,
    // and version 1 also switches realtime lightmaps off. With GI version 1 a stored false for the
    // dynamic environment becomes environment mode 1, while a stored true and a missing field both
    // give 0.
    const Case cases[] = {
        {6, 2, false, false, 2, true, true, 0}, {4, 2, false, false, 2, true, true, 0},
        {3, 2, false, false, 1, true, true, 0}, {1, 2, false, false, 1, true, false, 0},
        {6, 1, true, false, 2, true, true, 1},  {6, 1, true, true, 2, true, true, 0},
        {6, 1, false, false, 2, true, true, 0},
    };
    for (const Case& c : cases)
    {
        OldLightmapSettings old{c.version, c.giVersion, c.store, c.dynamicEnvironment};
        LightmapSettings& read = MakeSettings(0);
        // On beforehand, so that the false expected for version 1 shows a conversion at work and
        // not a default.
        read.GetGISettings().m_EnableRealtimeLightmaps = true;
        // No case expects 7, so a value left over from before the read would be noticed. The old
        // layouts store no such field, yet it must come out as 0 or 1.
        read.GetGISettings().m_EnvironmentLightingMode = 7;
        ASSERT_TRUE(SafeReadFrom(old, "LightmapSettings", read)) << c.version;
        EXPECT_EQ(read.GetLightmapsMode(), c.mode) << c.version << "/" << c.giVersion;
        EXPECT_EQ(read.GetGISettings().m_EnableBakedLightmaps, c.baked);
        EXPECT_EQ(read.GetGISettings().m_EnableRealtimeLightmaps, c.realtime) << c.version;
        EXPECT_EQ(read.GetGISettings().m_EnvironmentLightingMode, c.giVersion == 1 ? c.environment : 0u)
            << c.version << "/" << c.giVersion;
        EXPECT_EQ(read.GetGISettings().m_BounceScale, 3.0f);
    }
}

TEST_F(LightmapSettingsTest, TheSceneHooksAreRegisteredOnceForTheProcess)
{
    RuntimeHooks& hooks = GetRuntimeHooks();
    EXPECT_TRUE(hooks.sceneAfterAwake.IsRegistered(&OnLightmapSceneIntegrated)) << "at start-up";
    EXPECT_TRUE(hooks.sceneUnloaded.IsRegistered(&OnLightmapSceneUnloaded));
    // The second initialization must leave this count as it is, or a scene load would run the
    // merge twice.
    const uint32_t count = hooks.sceneAfterAwake.GetCount();
    InitializeLightmapSettingsModule();
    EXPECT_EQ(hooks.sceneAfterAwake.GetCount(), count);
    CleanupLightmapSettingsModule();
    EXPECT_FALSE(hooks.sceneAfterAwake.IsRegistered(&OnLightmapSceneIntegrated));
    EXPECT_FALSE(hooks.sceneUnloaded.IsRegistered(&OnLightmapSceneUnloaded));
    // The hooks are registered again, as other tests of the process expect them to be after
    // start-up.
    InitializeLightmapSettingsModule();
    EXPECT_TRUE(hooks.sceneUnloaded.IsRegistered(&OnLightmapSceneUnloaded));

    // Without a current manager the hooks change nothing.
    AwakeAfterLoadQueue queue(kMemTempAlloc);
    OnLightmapSceneIntegrated(1, queue, kLoadSceneAdditive);
    OnLightmapSceneIntegrated(1, queue, kLoadSceneSingle);
    OnLightmapSceneUnloaded(1);
}

TEST_F(LightmapSettingsTest, RenderersSampleTheProbesAtTheirAnchorAndKeepTheirCell)
{
    LightmapSettings& settings = MakeSettings(0);
    SetManagerByIndex(ManagerContext::kLightmapSettings, &settings);
    MeshRenderer& r = MakeMeshRenderer();
    r.m_LightProbeUsage = 1;
    // The centre (0.1, 0.1, 0.1) lies inside the tetrahedron; sampling goes by the centre.
    const AABB inside(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0.05f, 0.05f, 0.05f));
    SphericalHarmonicsL2 sh, ambient;
    ambient.SetZero();
    // First index is the colour channel: 0 red, 1 green, 2 blue. The probes made here have no
    // blue, so 9 in that place can only be the ambient.
    ambient.Get(2, 0) = 9.0f;
    EXPECT_FALSE(SampleRendererLightProbeSH(r, inside, sh)) << "no probes";
    GetRendererLightProbeSH(r, inside, ambient, true, sh);
    EXPECT_EQ(sh.Get(2, 0), 9.0f) << "the ambient probe, unchanged";

    LightProbes& probes = MakeProbes(0.5f);
    settings.SetLightProbes(&probes);
    EXPECT_TRUE(settings.HasLightProbePositions());
    EXPECT_TRUE(settings.HasLightProbeTetrahedra());
    ASSERT_TRUE(SampleRendererLightProbeSH(r, inside, sh));
    // Cell 0 is the tetrahedron itself.
    EXPECT_EQ(r.m_LightProbeHint, 0);
    // The weights are 0.1, 0.1, 0.1 and 0.7 and the reds 1 to 4, which gives 0.1 + 0.2 + 0.3 + 2.8
    // = 3.4.
    EXPECT_NEAR(sh.Get(0, 0), 0.1f * 1 + 0.1f * 2 + 0.1f * 3 + 0.7f * 4, 1e-4f);
    EXPECT_NEAR(sh.Get(1, 0), 0.5f, 1e-5f);

    const AABB outside(Vector3f(2, 2, 2), Vector3f(0.05f, 0.05f, 0.05f));
    ASSERT_TRUE(SampleRendererLightProbeSH(r, outside, sh));
    EXPECT_EQ(r.m_LightProbeHint, 4) << "the cell hint follows the renderer";
    // The probes are still set, but with the flag off the ambient has to win.
    GetRendererLightProbeSH(r, outside, ambient, false, sh);
    EXPECT_EQ(sh.Get(2, 0), 9.0f) << "probes not available";

    // The anchor stands in for the bounds.
    GameObject& anchor = MakeGameObject("Anchor");
    anchor.GetTransform().SetPosition(Vector3f(0.1f, 0.1f, 0.1f));
    // The bounds passed below are still the outside ones, so the return to cell 0 comes from the
    // anchor.
    r.m_ProbeAnchor = &anchor.GetTransform();
    ASSERT_TRUE(SampleRendererLightProbeSH(r, outside, sh));
    EXPECT_EQ(r.m_LightProbeHint, 0);

    r.m_LightProbeUsage = 2;
    // For usage 2 the hint is read as a probe index, not as a cell. Probe 3 has red 3 + 1 = 4, and
    // nothing is blended into it.
    r.m_LightProbeHint = 3;
    ASSERT_TRUE(SampleRendererLightProbeSH(r, outside, sh));
    EXPECT_EQ(sh.Get(0, 0), 4.0f) << "probe 3 alone";
    r.m_LightProbeUsage = 0;
    // A value no probe holds: a refused sample must leave the caller's coefficients untouched.
    sh.Get(0, 0) = -1.0f;
    EXPECT_FALSE(SampleRendererLightProbeSH(r, outside, sh));
    EXPECT_EQ(sh.Get(0, 0), -1.0f);

    // Lightmapped renderers are not probe-lit; usage 2 needs only positions.
    r.m_LightProbeUsage = 1;
    // A real lightmap index rules probe lighting out even with usage 1 and all probe data present.
    r.m_LightmapIndex = 5;
    EXPECT_FALSE(RendererUsesLightProbes(r, true, true));
    r.m_LightmapIndex = 0xFFFF;
    EXPECT_TRUE(RendererUsesLightProbes(r, true, true));
    // The flags are cells first, then positions. Usage 1 blends within a cell and cannot do
    // without the first; usage 2 can.
    EXPECT_FALSE(RendererUsesLightProbes(r, false, true));
    r.m_LightProbeUsage = 2;
    EXPECT_TRUE(RendererUsesLightProbes(r, false, true));
}

TEST_F(LightmapSettingsTest, AProbeLitObjectsBlockStartsFromItsProbesNotTheAmbient)
{
    LightmapSettings& settings = MakeSettings(0);
    settings.SetLightProbes(&MakeProbes(0.75f));
    SetManagerByIndex(ManagerContext::kLightmapSettings, &settings);
    FakeRenderer renderer("probe-lit");
    renderer.m_LightProbeUsage = 1;
    VisibleNode node;
    node.renderer = &renderer;
    node.worldAABB = AABB(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0.05f, 0.05f, 0.05f));
    node.localAABB = node.worldAABB;
    ForwardLightSettings forward;
    // 100 in all ambient coefficients, so that any ambient leaking into the block is obvious.
    for (float& v : forward.ambient)
        v = 100.0f;
    ActiveLights lights;
    dynamic_array<uint8_t> blocks(kMemTempAlloc);
    forward.flags = ForwardLightSettings::kProbesHaveTetrahedra | ForwardLightSettings::kProbesHavePositions;
    CollectForwardLightsForObject(blocks, nullptr, 0, lights, node, forward);
    // With no earlier block in the array, the object's block starts at its first byte.
    const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(blocks.data());
    // Nine coefficients for each channel: red starts at 0, green at 9, blue at 18.
    EXPECT_NEAR(block.sh[9], 0.75f, 1e-5f) << "green from the probes";
    // The probes have no blue; had the block started from the ambient, this would be 100.
    EXPECT_EQ(block.sh[18], 0.0f) << "no ambient";
    EXPECT_EQ(renderer.m_LightProbeHint, 0);

    // Emptied so that the next block is again at the start, where the cast below reads it.
    blocks.clear();
    forward.flags = 0; // the scene's probes have no cells: the ambient
    CollectForwardLightsForObject(blocks, nullptr, 0, lights, node, forward);
    EXPECT_EQ(reinterpret_cast<const ForwardLightsBlock*>(blocks.data())->sh[18], 100.0f);
}

TEST_F(LightmapSettingsTest, ReflectionProbeRecordsAreTheDefaultAndClearToZero)
{
    ReflectionProbeBlendInfo defaults;
    // A pattern that is not zero in any byte, so a record copied from the defaults cannot be
    // mistaken for a cleared one.
    std::memset(static_cast<void*>(&defaults), 0xA5, sizeof(defaults));
    ReflectionProbeBlendInfo out;
    out.Clear();
    const ReflectionProbeBlendInfo zero = out;
    // Compared byte by byte, because the records are compared with memcmp below and in other
    // tests.
    for (size_t i = 0; i < sizeof(zero); i++)
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(&zero)[i], 0) << i;
    FakeRenderer renderer("reflective");
    // This test registers no probe, so all of these usages fall back to the default record.
    for (int usage : {0, -1, 1, 3})
    {
        renderer.m_ReflectionProbeUsage = usage;
        // Cleared in each round, so that a match comes from this call and not from the one before.
        out.Clear();
        GetRendererReflectionProbes(renderer, AABB(), defaults, out);
        EXPECT_EQ(std::memcmp(&out, &defaults, sizeof(out)), 0) << usage;
    }
    AABB bounds(Vector3f(5, 5, 5), Vector3f(1, 2, 3));
    EXPECT_EQ(GetProbeAnchorInfo(nullptr, bounds), nullptr);
    EXPECT_EQ(bounds.GetCenter(), Vector3f(5, 5, 5));
    GameObject& anchor = MakeGameObject("Anchor");
    anchor.GetTransform().SetPosition(Vector3f(1, 2, 3));
    // An anchor without a probe gives no probe, but it still moves the centre of the bounds to its
    // own position. The extent stays that of the renderer.
    EXPECT_EQ(GetProbeAnchorInfo(&anchor.GetTransform(), bounds), nullptr);
    EXPECT_EQ(bounds.GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(1, 2, 3));
}
} // namespace
} // namespace renderlooptest
