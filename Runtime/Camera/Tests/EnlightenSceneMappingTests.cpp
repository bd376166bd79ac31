// The realtime-GI scene mapping: lookups with their range checks, terrain chunks, merging and
// removing scenes, and the scale-offset of a statically batched renderer.
#include <gtest/gtest.h>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Lighting/EnlightenSceneMapping.h"

namespace
{
// Sets the first 64-bit word alone and leaves the other as Hash128's constructor made it, so
// different arguments give different hashes. The tests pass 1 or more, because a failed hash
// lookup answers Hash128() and a hash of zero could not be told from that.
Hash128 H(uint64_t v)
{
    Hash128 h;
    h.u64[0] = v;
    return h;
}

/// A mapping of `systems` systems of one renderer each (renderer instance IDs 100 + s),
/// atlas s / perAtlas, input hashes 1 + s and radiosity hashes 50 + s.
EnlightenSceneMapping MakeMapping(int systems, int perAtlas = 1, int firstID = 100)
{
    EnlightenSceneMapping m;
    for (int s = 0; s < systems; s++)
    {
        EnlightenRendererInformation r;
        r.renderer.SetInstanceID(firstID + s);
        r.systemId = s;
        m.GetRenderers().push_back(r);
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(s);
        system.rendererSize = 1;
        system.atlasIndex = s / perAtlas;
        system.inputSystemHash = H(uint64_t(1 + s));
        system.radiositySystemHash = H(uint64_t(50 + s));
        m.GetSystems().push_back(system);
        // The first system of each group of perAtlas opens an atlas, so the atlas count rounds up:
        // 5 systems at 2 per atlas give atlases 0, 1 and 2, starting at systems 0, 2 and 4.
        // perAtlas must be at least 1.
        if (s % perAtlas == 0)
        {
            EnlightenSystemAtlasInformation atlas;
            atlas.firstSystemId = s;
            m.GetSystemAtlases().push_back(atlas);
        }
    }
    // The entries went straight into the array, past the lookup by instance ID, so that lookup has
    // to be built before a mapping is handed out.
    m.RebuildRendererIndex();
    return m;
}

TEST(EnlightenSceneMapping, LookupsAreRangeChecked)
{
    EnlightenSceneMapping m = MakeMapping(3);
    EXPECT_EQ(m.GetRenderer(-1), nullptr);
    EXPECT_EQ(m.GetRenderer(3), nullptr);
    EXPECT_EQ(m.GetRendererSize(-1), 0u);
    EXPECT_EQ(m.GetRendererSize(3), 0u);
    ASSERT_NE(m.GetRenderer(2), nullptr);
    EXPECT_EQ(m.GetRenderer(2)->renderer.GetInstanceID(), 102);
    EXPECT_EQ(m.GetRendererSize(2), 1u);

    // Stored indices that point outside: null, 0, the zero hash.
    m.GetSystems()[1].rendererIndex = 7;
    m.GetSystems()[2].atlasIndex = 9;
    // Entry 0 is still found by its ID 100, but system 3 is one past the last of three, so the
    // hash query answers as if the renderer were unknown.
    m.GetRenderers()[0].systemId = 3;
    EXPECT_EQ(m.GetRenderer(1), nullptr);
    EXPECT_EQ(m.GetRendererSize(1), 0u);
    EXPECT_EQ(m.GetSystemAtlas(&m.GetSystems()[2]), nullptr);
    EXPECT_EQ(m.GetInputSystemHashForRenderer(100), Hash128());

    // This query goes from the renderer's entry through systemId to the system. Renderer 101 still
    // names system 1, so the rendererIndex broken above does not disturb it.
    EXPECT_EQ(m.GetInputSystemHashForRenderer(101), H(2));
    EXPECT_EQ(m.GetInputSystemHashForRenderer(555), Hash128());
    EXPECT_EQ(m.FindSystemIndex(H(2)), 1);
    EXPECT_EQ(m.FindSystemIndex(H(99)), -1);
    EXPECT_EQ(m.FindSystemAtlas(H(2)), &m.GetSystemAtlases()[1]);
    EXPECT_EQ(m.FindSystemAtlas(H(99)), nullptr);
    dynamic_array<Hash128> hashes;
    // The list holds the radiosity hashes, not the input hashes the Find calls take: system 2
    // gives 50 + 2.
    m.GetAllSystemHashes(hashes);
    ASSERT_EQ(hashes.size(), 3u);
    EXPECT_EQ(hashes[2], H(52));
}

TEST(EnlightenSceneMapping, TheLowerEntryOfARendererWins)
{
    EnlightenSceneMapping m = MakeMapping(3);
    m.GetRenderers()[2].renderer.SetInstanceID(100); // entry 0 and entry 2 name one renderer
    m.RebuildRendererIndex();
    ASSERT_NE(m.FindRendererInformation(100), nullptr);
    EXPECT_EQ(m.FindRendererInformation(100), &m.GetRenderers()[0]);
    EXPECT_EQ(m.FindRendererInformation(101), &m.GetRenderers()[1]);
    // Entry 2 gave up ID 102 when it was renamed, and the rebuild must drop the old key as well as
    // add the new one.
    EXPECT_EQ(m.FindRendererInformation(102), nullptr);
}

TEST(EnlightenSceneMapping, TerrainChunksTakeTheirPlaceInTheGrid)
{
    EnlightenSceneMapping m = MakeMapping(8);
    EnlightenTerrainChunksInformation terrain;
    terrain.numChunksInX = 4;
    terrain.numChunksInY = 2;
    m.GetTerrainChunks().push_back(terrain);
    Vector4f uv;
    // Hash 6 belongs to system 5, the terrain's chunk 5. In a grid 4 wide that is column 5 % 4 = 1
    // and row 5 / 4 = 1, so the scale is (1/4, 1/2) and the offset (1 × 0.25, 1 × 0.5).
    ASSERT_TRUE(m.GetTerrainChunkUV(uv, 100, H(1 + 5)));
    EXPECT_EQ(uv, Vector4f(0.25f, 0.5f, 0.25f, 0.5f));
    EXPECT_FALSE(m.GetTerrainChunkUV(uv, 101, H(6))) << "not the terrain's first renderer";
    EXPECT_FALSE(m.GetTerrainChunkUV(uv, 100, H(99)));
    int32_t first = -1, x = 0, y = 0;
    EXPECT_TRUE(m.FindTerrainChunk(100, first, &x, &y));
    EXPECT_EQ(first, 0);
    // x and y return the size of the grid, 4 by 2, folded into one number. The hash search below
    // needs that size and the hash of the terrain's first chunk; the second chunk's hash finds
    // nothing.
    EXPECT_EQ(x * 10 + y, 42);
    EXPECT_TRUE(m.FindTerrainChunkByHash(x, y, H(1)));
    EXPECT_FALSE(m.FindTerrainChunkByHash(x, y, H(2)));

    m.GetTerrainChunks()[0].firstSystemId = 8; // outside: skipped
    EXPECT_FALSE(m.FindTerrainChunk(100, first));
    EXPECT_FALSE(m.FindTerrainChunkByHash(x, y, H(1)));
}

TEST(EnlightenSceneMapping, MergingShiftsTheAppendedIndices)
{
    const EnlightenSceneMapping other = MakeMapping(2, 1, 200);
    EnlightenSceneMapping empty;
    empty.MergeScene(7, other);
    EXPECT_EQ(empty.GetSystems()[1].atlasIndex, 1) << "into an empty mapping nothing moves";
    EXPECT_EQ(empty.GetRenderers()[1].systemId, 1);

    EnlightenSceneMapping m = MakeMapping(3, 2); // 3 systems, 2 atlases
    // Gives the systems already present a record of their own as scene 1, which is why the merged
    // scene's record lands at index 1.
    m.ResetSceneRecords(1);
    m.MergeScene(7, other);
    ASSERT_EQ(m.GetSystems().size(), 5u);
    // Each kind of index moves by the old length of the array it points into: atlas indices by 2,
    // system and renderer indices by 3. The last appended system thus goes from atlas 1 to 3 and
    // from renderer 1 to 4.
    EXPECT_EQ(m.GetSystems()[3].atlasIndex, 2);
    EXPECT_EQ(m.GetSystems()[4].atlasIndex, 3);
    EXPECT_EQ(m.GetSystems()[4].rendererIndex, 4u);
    EXPECT_EQ(m.GetRenderers()[3].systemId, 3);
    EXPECT_EQ(m.GetSystemAtlases()[3].firstSystemId, 4);
    ASSERT_EQ(m.GetSceneRecords().size(), 2u);
    EXPECT_EQ(m.GetSceneRecords()[1].firstSystem, 3);
    EXPECT_EQ(m.GetSceneRecords()[1].systemCount, 2);
    EXPECT_EQ(m.FindSceneRecord(7), 1);
    // Found without a rebuild by the caller, unlike after a direct edit of the renderer array.
    EXPECT_EQ(m.FindRendererInformation(201), &m.GetRenderers()[4]);
}

TEST(EnlightenSceneMapping, RemovingAScenesSystemsShiftsWhatFollows)
{
    // Scene 1: systems 0-1 with atlases 0-1; scene 2: systems 2-6 with atlases 2-4; scene 3:
    // systems 7-8 with atlases 5-6; a terrain in each of scenes 2 and 3.
    EnlightenSceneMapping m = MakeMapping(2, 1, 100);
    m.ResetSceneRecords(1);
    EnlightenSceneMapping two = MakeMapping(5, 2, 200);
    EnlightenTerrainChunksInformation terrain;
    terrain.numChunksInX = terrain.numChunksInY = 1;
    two.GetTerrainChunks().push_back(terrain);
    m.MergeScene(2, two);
    EnlightenSceneMapping three = MakeMapping(2, 1, 300);
    three.GetTerrainChunks().push_back(terrain);
    m.MergeScene(3, three);
    ASSERT_EQ(m.GetSystemAtlases().size(), 7u);

    // RemoveScene takes the position of a record, not the scene's own number, hence the lookup
    // first. The result tells holders of lightmap indices how to follow: those from 5 up move by
    // -3, as scene 2 held atlases 2 to 4.
    const LightmapIndexShift shift = m.RemoveScene(m.FindSceneRecord(2));
    EXPECT_EQ(shift.threshold, 5);
    EXPECT_EQ(shift.amount, -3);
    ASSERT_EQ(m.GetSystems().size(), 4u);
    ASSERT_EQ(m.GetRenderers().size(), 4u);
    ASSERT_EQ(m.GetSystemAtlases().size(), 4u);
    EXPECT_EQ(m.GetRenderers()[2].renderer.GetInstanceID(), 300);
    // Scene 3's first system was 7 and five systems before it went away, so it is now 2. Its atlas
    // went from 5 to 2 by the atlas shift, a different amount.
    EXPECT_EQ(m.GetRenderers()[2].systemId, 2);
    EXPECT_EQ(m.GetSystems()[2].rendererIndex, 2u);
    EXPECT_EQ(m.GetSystems()[2].atlasIndex, 2);
    EXPECT_EQ(m.GetSystemAtlases()[2].firstSystemId, 2);
    ASSERT_EQ(m.GetSceneRecords().size(), 2u);
    EXPECT_EQ(m.GetSceneRecords()[1].firstSystem, 2);
    ASSERT_EQ(m.GetTerrainChunks().size(), 1u) << "the removed scene's terrain goes with it";
    EXPECT_EQ(m.GetTerrainChunks()[0].firstSystemId, 2);
    EXPECT_EQ(m.FindRendererInformation(202), nullptr);
    EXPECT_EQ(m.FindRendererInformation(301), &m.GetRenderers()[3]);

    const LightmapIndexShift last = m.RemoveScene(m.FindSceneRecord(3));
    // Nothing follows the last scene, so no index has to move, and the threshold is -1.
    EXPECT_EQ(last.threshold, -1);
    EXPECT_EQ(last.amount, 0);
    EXPECT_EQ(m.GetSystems().size(), 2u);

    // A record whose systems lie outside the mapping takes only itself.
    m.AddSceneRecord(9, 5, 3);
    const LightmapIndexShift none = m.RemoveScene(m.FindSceneRecord(9));
    EXPECT_EQ(none.amount, 0);
    EXPECT_EQ(m.GetSystems().size(), 2u);
    // 17 is past the end of the records, which leaves the mapping alone.
    EXPECT_EQ(m.RemoveScene(17).amount, 0);
}

// A renderer whose static-batch state can be switched. StaticBatchSlot gives a nonzero number
// while batched is set and 0 otherwise, and GetDynamicLightmapST treats the two differently.
class StaticBatchedRenderer : public BaseRenderer
{
public:
    StaticBatchedRenderer() : BaseRenderer(0) {}
    void Render(int, const ChannelAssigns&) override {}
    uint32_t RendererLayer() const override { return 0; }
    int32_t MaterialSlotCount() const override { return 0; }
    PPtr<Material> MaterialInSlot(int) const override { return PPtr<Material>(); }
    int32_t StaticBatchSlot() const override { return batched ? 77 : 0; }
    void RefreshCachedTransform() override {}
    bool batched = true;
};

TEST(EnlightenSceneMapping, AStaticallyBatchedRenderersOwnScaleOffsetIsUndone)
{
    EnlightenRendererInformation information;
    information.dynamicLightmapSTInSystem = Vector4f(1, 1, 0, 0);
    StaticBatchedRenderer renderer;
    renderer.m_RealtimeLightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0);
    // The undo inverts the renderer's own scale and offset: the scale is 1 / 0.5 = 2 and the x
    // offset (0 - 0.25) / 0.5 = -0.5.
    EXPECT_EQ(GetDynamicLightmapST(&renderer, information), Vector4f(2, 2, -0.5f, 0));
    EXPECT_EQ(GetDynamicLightmapST(nullptr, information), Vector4f(1, 1, 0, 0));
    // One zero component is enough to skip the whole undo, since dividing by it would give no
    // usable scale; y keeps its valid 0.5 and is still not undone.
    renderer.m_RealtimeLightmapScaleOffset = Vector4f(0, 0.5f, 0.25f, 0);
    EXPECT_EQ(GetDynamicLightmapST(&renderer, information), Vector4f(1, 1, 0, 0))
        << "a zero scale skips the undo";
    renderer.batched = false;
    renderer.m_RealtimeLightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0);
    EXPECT_EQ(GetDynamicLightmapST(&renderer, information), Vector4f(1, 1, 0, 0));
}
} // namespace
