/*
 * Checks which lights each visible renderer is given, and in what order, by running the object
 * light culling jobs on hand-made input. AddLight and AddRenderer fill the fixture's arrays; Cull
 * schedules the jobs, waits for the fence and unpacks the flat entry and offset arrays into one
 * list of light indices per renderer. Indices follow the order of the AddLight calls. The job
 * system must be up before Cull, so each test opens a ScopedJobSystem first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/ObjectLightCulling.h"
#include "Runtime/Camera/Tests/CullingTestSupport.h"

namespace
{
// The layer is an index, not a mask: layer 3 is matched by a light whose culling mask has bit 1u
// << 3.
class LayeredRenderer : public QuietRenderer
{
public:
    uint32_t RendererLayer() const override { return layer; }
    int32_t MaterialSlotCount() const override { return 1; }
    uint32_t layer = 0;
};

/// Active lights made by hand, as light culling leaves them.
class ObjectLightTest : public ::testing::Test
{
protected:
    // The hooks are global, so a deferred hook set by one test would otherwise empty the lists of
    // later ones.
    ~ObjectLightTest() override { GetRenderNodeMaterialHooks() = RenderNodeMaterialHooks(); }

    // Builds a light's data and its active record together. Change the returned record before
    // adding another light, since the array may move when it grows.
    ActiveLight& AddLight(int type, const Vector3f& position, float range, int renderMode = 0, bool offScreen = false)
    {
        SharedLightData* data = ORVEX_NEW(SharedLightData, kMemVertexData)();
        data->m_Type = type;
        data->m_Range = range;
        data->m_RenderMode = renderMode;
        data->m_LocalToWorld.SetTranslation(position);
        // The inverse is set by hand and must match the matrix above; for a pure translation it is
        // the negated position.
        data->m_WorldToLocal.SetTranslation(-position);
        data->Precalc();
        ActiveLight& light = m_Lights.records.push_back();
        light = ActiveLight();
        light.lightData = data;
        light.type = type;
        light.renderMode = renderMode;
        light.cullingMask = data->m_CullingMask.m_Bits;
        light.importance = data->GetLuminanceImportance();
        // A directional light has no reach to test, so its box is made large enough to touch every
        // renderer.
        light.bounds = type == kLightDirectional ? AABB(Vector3f(0, 0, 0), Vector3f(1e30f, 1e30f, 1e30f))
                                                 : AABB(position, Vector3f(range, range, range));
        light.offScreen = offScreen;
        // The tests add directional lights first, then visible points, then off-screen ones, so
        // each count describes an unbroken run of records.
        if (type == kLightDirectional)
            ++m_Lights.directionalCount;
        else if (offScreen)
            ++m_Lights.offScreenPointCount;
        else
            ++m_Lights.visiblePointCount;
        return light;
    }

    // Adds a unit cube around centre. The default index 0xFFFF means no lightmap. The node keeps a
    // raw pointer, which stays valid because the renderers are held by unique_ptr while the vector
    // grows.
    VisibleNode& AddRenderer(const Vector3f& centre, uint16_t lightmapIndex = 0xFFFF, uint32_t layer = 0)
    {
        m_Renderers.push_back(std::make_unique<LayeredRenderer>());
        LayeredRenderer& renderer = *m_Renderers.back();
        renderer.m_LightmapIndex = lightmapIndex;
        renderer.layer = layer;
        VisibleNode& node = m_Visible.push_back();
        node = VisibleNode();
        node.renderer = &renderer;
        node.worldMatrix.SetTranslation(centre);
        node.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        return node;
    }

    /// The light indices of each renderer, in list order.
    std::vector<std::vector<int>> Cull(int renderingPath = 1)
    {
        CullResults results;
        // Renderer i owns the entries from offsets[i] up to but not including offsets[i + 1],
        // hence one offset more than there are renderers. A single renderer with four lights gives
        // offsets 0 and 4.
        ScheduleObjectLightCullingJobs(results.objectLightFence, renderingPath, m_Visible, m_Lights,
                                       results.objectLightEntries, results.objectLightOffsets);
        // The jobs write both arrays, so nothing may be read before the fence is done.
        WaitForJobGroup(results.objectLightFence);
        std::vector<std::vector<int>> lists;
        EXPECT_EQ(results.objectLightOffsets.size(), m_Visible.size() + 1);
        for (size_t i = 0; i < m_Visible.size(); ++i)
        {
            lists.emplace_back();
            for (int32_t e = results.objectLightOffsets[i]; e < results.objectLightOffsets[i + 1]; ++e)
                lists.back().push_back(results.objectLightEntries[size_t(e)].activeLightIndex);
        }
        EXPECT_EQ(size_t(results.objectLightOffsets[m_Visible.size()]), results.objectLightEntries.size());
        return lists;
    }

    ActiveLights m_Lights;
    dynamic_array<VisibleNode> m_Visible{kMemTempJobAlloc};
    std::vector<std::unique_ptr<LayeredRenderer>> m_Renderers;
};
typedef std::vector<int> Ids;
} // namespace

TEST_F(ObjectLightTest, ListsAreSortedByImportanceWithForcedLightsApart)
{
    ScopedJobSystem jobs(2);
    AddLight(kLightDirectional, Vector3f(0, 0, 0), 10);                           // 0: importance 1
    AddLight(kLightPoint, Vector3f(0, 0, 1), 5);                                  // 1: near, automatic
    AddLight(kLightPoint, Vector3f(0, 0, 4), 5, kLightRenderImportant);           // 2: far, important
    AddLight(kLightPoint, Vector3f(0, 0, 0.5f), 5, kLightRenderNotImportant);     // 3: nearest, not important
    AddLight(kLightPoint, Vector3f(0, 0, 40), 5);                                 // 4: out of reach
    AddRenderer(Vector3f(0, 0, 0));
    // Importance adds 1000, so 2 leads despite its distance. The directional light scores 1, ahead
    // of the attenuated light 1. Not important subtracts 1000, so 3 comes last although it is
    // nearest. Light 4 is 40 away with range 5 and is left out.
    EXPECT_EQ(Cull(), (std::vector<Ids>{{2, 0, 1, 3}}));

    // Turning shadows on raises the directional score from 1 to 16. The score reads the shared
    // data, so the record needs no update.
    m_Lights.records[0].lightData->m_Shadows.m_Type = 1;
    const float attenuated = ComputeLightAttenuation(1.0f, 5.0f);
    EXPECT_FLOAT_EQ(ComputeObjectLightImportance(m_Lights.records[1], Vector3f(0, 0, 0)), attenuated);
    EXPECT_FLOAT_EQ(ComputeObjectLightImportance(m_Lights.records[0], Vector3f(0, 0, 0)), 16.0f);
    // Attenuation takes the squared distance: light 2 is 4 away, hence 16.
    EXPECT_FLOAT_EQ(ComputeObjectLightImportance(m_Lights.records[2], Vector3f(0, 0, 0)),
                    1000.0f + ComputeLightAttenuation(16.0f, 5.0f));
    EXPECT_EQ(GetLightRenderModeBias(2), -1000.0f);
}

TEST_F(ObjectLightTest, BakedLitRenderersNeverListAMixedLightAndLayersFilter)
{
    ScopedJobSystem jobs(0);
    ActiveLight& mixed = AddLight(kLightPoint, Vector3f(0, 0, 1), 5);
    mixed.bakeState = 1;
    ActiveLight& layered = AddLight(kLightPoint, Vector3f(0, 0, 1), 5);
    layered.cullingMask = 1u << 3;
    layered.importance = 2.0f;
    AddRenderer(Vector3f(0, 0, 0), 0xFFFF, 0);
    AddRenderer(Vector3f(0, 0, 0), 0, 0);      // lightmapped
    AddRenderer(Vector3f(0, 0, 0), 0xFFFE, 3); // a marker is no lightmap
    // The first renderer is on layer 0 and gets the mixed light alone. The second has a real
    // lightmap, which rules out the mixed light, and its layer rules out the other. The third
    // passes the mask, and importance 2 puts light 1 first.
    EXPECT_EQ(Cull(), (std::vector<Ids>{{0}, {}, {1, 0}}));
}

TEST_F(ObjectLightTest, RenderersTheDeferredPassLightsGetNoListAndOffScreenLightsAreFlagged)
{
    ScopedJobSystem jobs(0);
    AddLight(kLightPoint, Vector3f(0, 0, 1), 5);
    AddLight(kLightPoint, Vector3f(3, 0, 0.5f), 5, 0, true);
    AddRenderer(Vector3f(0, 0, 0));
    // The centres are 5 and about 5.4 from the two lights, at or past the range of 5, but the
    // nearest points of the box are about 4.5 and 4.7 away. Reach is measured to the box, so both
    // lights are listed.
    AddRenderer(Vector3f(0, 0, -4));
    EXPECT_EQ(Cull(2), (std::vector<Ids>{{0, 1}, {0, 1}})) << "no material code: every renderer is lit here";
    EXPECT_TRUE(m_Visible[0].litByOffScreenLight);
    // The hook claims renderers for path 2 only. With no list, the off-screen flag is cleared as
    // well, though the light itself has not changed.
    GetRenderNodeMaterialHooks().isDrawnByDeferredPass = [](PPtr<Material>, int path) { return path == 2; };
    EXPECT_EQ(Cull(2), (std::vector<Ids>{{}, {}}));
    EXPECT_FALSE(m_Visible[0].litByOffScreenLight);
    EXPECT_EQ(Cull(1), (std::vector<Ids>{{0, 1}, {0, 1}})) << "the forward path lists them";
}

TEST_F(ObjectLightTest, BlocksOnWorkersCombineToTheListsOfOneThread)
{
    // Twelve lights on a 4 by 3 grid with ranges 4 to 6 overlap a 20 by 15 field of renderers, so
    // list lengths vary between blocks and wrongly joined offsets would show.
    for (int i = 0; i < 12; ++i)
        AddLight(kLightPoint, Vector3f(float(i % 4) * 3.0f, 0, float(i / 4) * 3.0f), 4.0f + float(i % 3));
    for (int i = 0; i < 300; ++i)
        AddRenderer(Vector3f(float(i % 20) * 0.6f, 0, float(i / 20) * 0.6f));
    std::vector<std::vector<int>> alone, parallel;
    {
        // Without workers this run is the reference. The scope ends the job system before the next
        // one starts.
        ScopedJobSystem jobs(0);
        alone = Cull();
    }
    {
        ScopedJobSystem jobs(3);
        parallel = Cull();
    }
    EXPECT_EQ(parallel, alone);
    size_t total = 0;
    for (const auto& list : alone)
        total += list.size();
    // Guards against two equal but nearly empty results: on average a renderer must have more than
    // one light.
    EXPECT_GT(total, 300u);
}
