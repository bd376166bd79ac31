/*
 * Drives a RendererScene with fake renderers that count the calls made on them, covering slot
 * reuse on removal, visibility notifications, deferred removals, queued bounds updates and the
 * static layout ahead of the dynamic slots. The fixture adds the renderers, hand-written index
 * lists stand in for culling results, and the tests compare the scene's arrays with the handles
 * written back to the renderers. UpdateVisibilityHistory acts as the frame boundary, so the order
 * of that call and the lists decides which notifications are due. The closing test goes through
 * the process-wide scene and its culling hook instead.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class FakeRenderer : public BaseRenderer
{
public:
    explicit FakeRenderer(float x = 0.0f) : BaseRenderer(1), m_X(x) {}

    void Render(int, const ChannelAssigns&) override {}
    uint32_t RendererLayer() const override { return layer; }
    int32_t MaterialSlotCount() const override { return 0; }
    PPtr<Material> MaterialInSlot(int) const override { return PPtr<Material>(); }
    // The box is centred on m_X, so a bounds centre read from the scene tells which renderer it
    // belongs to and whether a move has reached it.
    void RefreshCachedTransform() override
    {
        ++refreshes;
        m_CachedTransform.worldAABB = AABB(Vector3f(m_X, 0, 0), Vector3f(1, 1, 1));
    }
    // The scene calls this when a slot moves, which is how the tests follow a renderer after
    // another one was removed.
    void SetSceneHandle(int h) override { handle = h; }
    // The base runs first, then the count, then the hook. The hook therefore runs in the middle of
    // the scene's walk and can call back into the scene.
    void OnBecameVisible() override
    {
        BaseRenderer::OnBecameVisible();
        ++visible;
        if (onVisible)
            onVisible();
    }
    void OnBecameInvisible() override
    {
        BaseRenderer::OnBecameInvisible();
        ++invisible;
    }
    // Changes only the source position: the cached box and the scene's copy keep the old centre
    // until the bounds are marked dirty and refreshed.
    void MoveTo(float x) { m_X = x; }

    uint32_t layer = 0;
    int handle = -1;
    int visible = 0, invisible = 0, refreshes = 0;
    std::function<void()> onVisible;

private:
    float m_X;
};

// The list only points into the vector, so the vector must outlive it and must not be resized
// while the list is in use.
IndexList List(std::vector<int32_t>& indices)
{
    IndexList list;
    list.indices = indices.data();
    list.size = static_cast<int32_t>(indices.size());
    return list;
}

class RendererSceneTest : public ::testing::Test
{
protected:
    // Held by unique_ptr so that a renderer keeps its address when the vector grows; the scene's
    // nodes and the returned reference both point at it.
    FakeRenderer& Add(float x = 0.0f)
    {
        m_Renderers.push_back(std::make_unique<FakeRenderer>(x));
        FakeRenderer& r = *m_Renderers.back();
        r.handle = scene.AddRendererWithBounds(r);
        return r;
    }
    // Sends an empty static list and the given dynamic one. Dynamic indices count from the first
    // dynamic slot, so they equal the handles as long as there is no static layout.
    void SeeDynamic(std::vector<int32_t> indices)
    {
        std::vector<int32_t> none;
        scene.NotifyVisibleRenderers(List(none), List(indices));
    }

    RendererScene scene;
    std::vector<std::unique_ptr<FakeRenderer>> m_Renderers;
};
} // namespace

// a, b and c hold slots 0, 1 and 2. Removing slot 0 copies slot 2 into it, leaving c, b, and the
// node, bounds and visibility must all move together or the arrays would describe different
// renderers.
TEST_F(RendererSceneTest, RemovingADynamicSlotMovesTheLastRendererIn)
{
    FakeRenderer& a = Add(1);
    FakeRenderer& b = Add(2);
    FakeRenderer& c = Add(3);
    SeeDynamic({2});
    scene.UpdateVisibilityHistory(); // c: visible last frame (2)
    EXPECT_EQ(scene.RemoveRenderer(a.handle), &a);
    EXPECT_EQ(c.handle, 0) << "the last renderer moved into the hole";
    ASSERT_EQ(scene.GetNodeCount(), 2u);
    EXPECT_EQ(scene.GetNodes()[0].renderer, &c);
    EXPECT_EQ(scene.GetBounds()[0].GetCenter().x, 3.0f);
    EXPECT_EQ(scene.GetVisibility()[0], 1) << "moved visibility is reduced to 0 or 1";
    SeeDynamic({0});
    EXPECT_EQ(c.visible, 2) << "visible again this frame: a second became-visible";

    EXPECT_EQ(scene.RemoveRenderer(b.handle), &b);
    EXPECT_EQ(c.handle, 0) << "removing the last slot just drops it";
    EXPECT_EQ(scene.GetNodeCount(), 1u);
}

// Became-visible goes out during the notify call, became-invisible only from the history update
// that ends a frame without a sighting. Here b is seen in frame one, missed in frame two and told
// at the end of frame two.
TEST_F(RendererSceneTest, VisibilityNotificationsAreSentOncePerChange)
{
    FakeRenderer& a = Add();
    FakeRenderer& b = Add();
    SeeDynamic({0});
    SeeDynamic({0, 1}); // a second camera in the same frame
    EXPECT_EQ(a.visible, 1);
    EXPECT_EQ(b.visible, 1);
    EXPECT_TRUE(a.IsVisibleInScene());

    scene.UpdateVisibilityHistory();
    SeeDynamic({0}); // a seen again, b not
    EXPECT_EQ(a.visible, 1) << "visible this frame and last: no notification";
    EXPECT_EQ(b.invisible, 0) << "became-invisible waits for the history update";
    scene.UpdateVisibilityHistory();
    EXPECT_EQ(b.invisible, 1);
    EXPECT_FALSE(b.IsVisibleInScene());
    // a was last seen in frame two, so this third update brings its notification; b had its own
    // one update earlier.
    scene.UpdateVisibilityHistory();
    EXPECT_EQ(b.invisible, 1) << "exactly one";
    EXPECT_EQ(a.invisible, 1);
}

// Slots 3, 9 and 20 fall in the first word, the second word and the tail, so each part of the walk
// has a change to find. Slot 9 is seen in both frames and gets one became-visible only; 15 appears
// in the second frame, while 3 and 20 drop out.
TEST_F(RendererSceneTest, WalksOverManySlotsNotifyOnlyTheChangedOnes)
{
    std::vector<FakeRenderer*> r;
    for (int i = 0; i < 21; ++i) // two whole words of eight and a tail
        r.push_back(&Add());
    SeeDynamic({3, 9, 20});
    scene.UpdateVisibilityHistory();
    SeeDynamic({9, 15});
    scene.UpdateVisibilityHistory();
    for (int i = 0; i < 21; ++i)
    {
        const bool seen = i == 3 || i == 9 || i == 20 || i == 15;
        EXPECT_EQ(r[i]->visible, seen ? 1 : 0) << i;
        EXPECT_EQ(r[i]->invisible, (i == 3 || i == 20) ? 1 : 0) << i;
        EXPECT_EQ(scene.GetVisibility()[i], (i == 9 || i == 15) ? 2 : 0) << i;
    }
}

// The callback of a runs while the walk holds the removal lock. Removing b still returns its
// renderer but only marks the node, so the arrays being walked keep their size and order.
TEST_F(RendererSceneTest, CallbacksDuringTheWalkDeferRemovalsAndRefuseAdditions)
{
    FakeRenderer& a = Add();
    FakeRenderer& b = Add();
    FakeRenderer late;
    SceneHandle lateHandle = 0;
    a.onVisible = [&] {
        EXPECT_EQ(scene.RemoveRenderer(b.handle), &b);
        lateHandle = scene.AddRendererWithBounds(late);
    };
    SeeDynamic({0, 1});
    EXPECT_EQ(lateHandle, -1) << "no additions under the removal lock";
    EXPECT_EQ(b.visible, 0) << "marked for removal: skipped by the walk";
    EXPECT_EQ(scene.GetNodeCount(), 2u);
    EXPECT_EQ(scene.GetNodes()[1].pendingRemoval, 1);

    a.onVisible = nullptr;
    scene.RemoveRenderer(a.handle); // outside the lock: at once; b moves to 0
    EXPECT_EQ(b.handle, 0);
    scene.ApplyPendingRemovals(); // b's stale handle 1 is past the end now
    EXPECT_EQ(scene.GetNodeCount(), 1u);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 0u);
}

// Taking 4, then 3, drops the last slot each time, and removing 1 then moves r[2] from slot 2 into
// the hole. In the order requested, removing 1 first would move r[4] into slot 1, and the recorded
// handle 4 would no longer name it.
TEST_F(RendererSceneTest, PendingRemovalsApplyHighestFirst)
{
    std::vector<FakeRenderer*> r;
    for (int i = 0; i < 5; ++i)
        r.push_back(&Add(float(i)));
    scene.SetRemovalLock(true);
    for (int i : {1, 4, 3})
        scene.RemoveRenderer(i);
    scene.SetRemovalLock(false);
    scene.ApplyPendingRemovals();
    ASSERT_EQ(scene.GetNodeCount(), 2u);
    EXPECT_EQ(scene.GetNodes()[0].renderer, r[0]);
    EXPECT_EQ(scene.GetNodes()[1].renderer, r[2]) << "only the three marked renderers went";
    EXPECT_EQ(r[2]->handle, 1);
}

// Marking c twice leaves one queue entry and the invalid handle adds none. When a goes, c moves
// from 2 to 0, so the old entry 2 lies past the two remaining nodes and must be skipped when the
// queue is applied.
TEST_F(RendererSceneTest, BoundsUpdatesAreQueuedOnceAndSkipStaleHandles)
{
    FakeRenderer& a = Add(0);
    FakeRenderer& b = Add(0);
    FakeRenderer& c = Add(0);
    scene.SetBoundsDirty(c.handle);
    scene.SetBoundsDirty(c.handle);
    scene.SetBoundsDirty(kInvalidSceneHandle);
    EXPECT_EQ(scene.GetPendingBoundsUpdateCount(), 1u);
    scene.RemoveRenderer(a.handle); // c moves to 0 and is queued again under its new handle
    EXPECT_EQ(c.handle, 0);
    c.MoveTo(5);
    // Needed after the move because GetWorldAABB otherwise returns the cached box, still centred
    // at 0.
    c.SetBoundsDirty();
    scene.ApplyPendingBoundsUpdates();
    EXPECT_EQ(scene.GetBounds()[0].GetCenter().x, 5.0f);
    EXPECT_EQ(scene.GetNodes()[0].pendingBoundsUpdate, 0);
    EXPECT_EQ(scene.GetPendingBoundsUpdateCount(), 0u);
    (void)b;
}

// With one renderer the only valid handle is 0, so -1 and 1 test both sides of the range. Each
// round has its own capture, so one message cannot satisfy both checks.
TEST_F(RendererSceneTest, InvalidHandlesAreReported)
{
    Add();
    for (SceneHandle handle : {-1, 1})
    {
        LogCapture log;
        EXPECT_EQ(scene.RemoveRenderer(handle), nullptr);
        EXPECT_TRUE(log.Contains("Invalid SceneHandle")) << handle;
    }
    EXPECT_EQ(scene.GetNodeCount(), 1u);
}

TEST_F(RendererSceneTest, RendererSideUpdates)
{
    FakeRenderer& a = Add();
    scene.SetLayer(a.handle, 7);
    scene.SetMessageMask(a.handle, 1u << 4);
    scene.SetLODData(a.handle, 3, 0x5);
    // A reference into the scene's node array: the later mask change shows through it, and it
    // stays usable because no renderer is added or removed meanwhile.
    const SceneNode& node = scene.GetNodes()[0];
    EXPECT_EQ(node.layer, 7u);
    EXPECT_EQ(node.sendWillRenderObject, 1);
    EXPECT_EQ(node.lodGroupIndex, 3);
    EXPECT_EQ(node.lodMask, 5u);
    // 0xEF is the low eight bits without bit 4, so the flag must follow that bit alone and not
    // whether the mask is non-zero.
    scene.SetMessageMask(a.handle, 0xEF);
    EXPECT_EQ(node.sendWillRenderObject, 0);
}

TEST(BaseRendererTest, InitialValuesAndCachedBounds)
{
    FakeRenderer r(4);
    EXPECT_EQ(r.m_GlobalLayeringData, 0x80008000u);
    EXPECT_EQ(r.m_LightmapIndex, 0xFFFF);
    EXPECT_EQ(r.m_LightmapScaleOffset.x, 1.0f);
    EXPECT_EQ(r.m_LightmapScaleOffset.z, 0.0f);
    EXPECT_EQ(r.m_CastShadows, 1);
    EXPECT_EQ(r.m_LightProbeHint, -1);
    EXPECT_EQ(r.GetWorldAABB().GetCenter().x, 4.0f);
    r.GetWorldAABB();
    EXPECT_EQ(r.refreshes, 1) << "recomputed on the first call only";
}

namespace
{
// A fake occlusion service: static renderer i is object list entry objectOf[i].
class FakeOcclusion : public IOcclusionCulling
{
public:
    int GetStaticRendererCount(const void*) override { return static_cast<int>(objectOf.size()); }
    int GetStaticRendererObjectIndex(const void*, int i) override { return objectOf[i]; }
    void* CreateStaticVisibilityBuffer(const void*) override { return ORVEX_MALLOC(kMemCulling, 16); }
    // An entry may lie outside the object list, as 99 does below; the scene must then keep the
    // slot without a renderer.
    std::vector<int> objectOf;
};
// Indexed by instance ID. It has static storage because the sceneHandleOf lambda captures nothing
// and could not reach a local.
std::vector<FakeRenderer*> s_ByInstanceID;
} // namespace

// Before the rebuild dyn, s1 and s0 hold slots 0, 1 and 2. Static 0 maps to object 0 and so to s0,
// static 1 to 99, beyond the two objects, and static 2 to object 1 and so to s1. The result is s0,
// an empty slot, s1, dyn.
TEST_F(RendererSceneTest, StaticLayoutPutsEachStaticRendererInItsSlot)
{
    FakeRenderer& dyn = Add(0);
    FakeRenderer& s1 = Add(1);
    FakeRenderer& s0 = Add(2);
    s_ByInstanceID = {&s0, &s1};
    FakeOcclusion service;
    service.objectOf = {0, 99, 1}; // static 1 names nothing: a placeholder holds its slot
    const int32_t objects[] = {0, 1};
    int occlusionData = 0;
    StaticLayoutSource source;
    source.service = &service;
    source.occlusionData = &occlusionData;
    source.objectInstanceIDs = objects;
    source.objectCount = 2;
    source.sceneHandleOf = [](int32_t id) { return static_cast<SceneHandle>(s_ByInstanceID[id]->handle); };

    scene.RebuildStaticLayout(source);
    ASSERT_EQ(scene.GetStaticRendererCount(), 3u);
    EXPECT_EQ(scene.GetNodes()[0].renderer, &s0);
    EXPECT_EQ(scene.GetNodes()[1].renderer, nullptr);
    EXPECT_EQ(scene.GetNodes()[2].renderer, &s1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(scene.GetNodes()[i].staticIndex, i);
    EXPECT_EQ(s0.handle, 0);
    EXPECT_EQ(s1.handle, 2);
    EXPECT_EQ(dyn.handle, 3);
    EXPECT_EQ(scene.GetDynamicRendererCount(), 1u);
    EXPECT_NE(scene.GetStaticVisibilityBuffer(), nullptr);

    // Static index 2 is slot 2, s1; dynamic index 0 is added to the three static slots and gives
    // slot 3, dyn.
    std::vector<int32_t> staticSeen{2}, dynamicSeen{0};
    scene.NotifyVisibleRenderers(List(staticSeen), List(dynamicSeen));
    EXPECT_EQ(s1.visible, 1);
    EXPECT_EQ(dyn.visible, 1) << "list 1 is relative to the first dynamic slot";

    // Moving another renderer into a static slot would break the match between slot and static
    // index, so the count stays 4 with two slots empty.
    scene.RemoveRenderer(s0.handle);
    EXPECT_EQ(scene.GetNodes()[0].renderer, nullptr) << "a static slot is cleared in place";
    EXPECT_EQ(scene.GetNodeCount(), 4u);

    scene.ResetStaticLayout();
    EXPECT_EQ(scene.GetStaticRendererCount(), 0u);
    EXPECT_EQ(scene.GetNodeCount(), 2u) << "the empty slots are gone";
    EXPECT_EQ(scene.GetStaticVisibilityBuffer(), nullptr);
    for (FakeRenderer* r : {&s1, &dyn})
        EXPECT_EQ(scene.GetNodes()[r->handle].renderer, r);

    StaticLayoutSource none; // the player's: no occlusion service, every renderer dynamic
    scene.RebuildStaticLayout(none);
    EXPECT_EQ(scene.GetStaticRendererCount(), 0u);
}

TEST(RendererSceneRegistration, TheProcessSceneListensAtHook25)
{
    ASSERT_NE(GetRendererScenePtr(), nullptr) << "created by the start-up callbacks";
    FakeRenderer r;
    r.handle = GetRendererScene().AddRendererWithBounds(r);
    std::vector<int32_t> seen{static_cast<int32_t>(r.handle)};
    CullingOutput output;
    output.visible[1] = List(seen);
    GetRuntimeHooks().rendererSceneCulled.Invoke(&output, nullptr);
    EXPECT_EQ(r.visible, 1);
    // The process scene outlives this local renderer, so it must be taken out before the test
    // returns.
    GetRendererScene().RemoveRenderer(r.handle);
}
