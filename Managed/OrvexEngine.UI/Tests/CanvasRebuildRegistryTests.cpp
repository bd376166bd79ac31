// The canvas rebuild registry through the canvases' will-render event: one rebuild per
// queued element, refusals inside the matching half, clean-up of destroyed elements, depth
// order, and flags that a failing element cannot leave set. The clip rectangle utilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Rendering/CanvasRebuildRegistry.h"
#include "Managed/OrvexEngine.UI/Rendering/ClippingProviderRegistry.h"
#include "Managed/OrvexEngine.UI/Tests/RebuildProbes.h"
#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine/Canvas.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
namespace UI = OrvexEngine::UI;
using OrvexEngine::Rect;
typedef std::vector<std::string> Lines;

class CanvasRebuildRegistryTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        UI::CanvasRebuildRegistry_get_instance();
        // An event sent before the test body lets the registry work off anything pending, and the
        // clear below drops what that recorded.
        OrvexEngine::Canvas_SendWillRenderCanvases();
        ReceiverCalls().clear();
    }
    // Clears the record before sending the event, so calls made while registering or unregistering
    // are not part of the result. A test that wants those must read ReceiverCalls before it calls
    // this.
    static Lines Update()
    {
        ReceiverCalls().clear();
        OrvexEngine::Canvas_SendWillRenderCanvases();
        return ReceiverCalls();
    }
};

TEST_F(CanvasRebuildRegistryTest, ATwiceQueuedElementIsRebuiltOncePerPhase)
{
    RebuildProbe* probe = NewRebuildProbe(1);
    EXPECT_TRUE(UI::CanvasRebuildRegistry_TryRegisterForLayoutRebuild(probe));
    EXPECT_FALSE(UI::CanvasRebuildRegistry_TryRegisterForLayoutRebuild(probe));
    EXPECT_TRUE(UI::CanvasRebuildRegistry_TryRegisterForGraphicRebuild(probe));
    EXPECT_FALSE(UI::CanvasRebuildRegistry_TryRegisterForGraphicRebuild(probe));
    // Each rebuild line holds the phase and then the probe's number. Phases 0 to 2 form the layout
    // half and 3 and 4 the graphic half, and each half ends with its own completion call.
    EXPECT_EQ(Update(), (Lines{"rebuild 0 1", "rebuild 1 1", "rebuild 2 1", "layout done 1", "rebuild 3 1",
                               "rebuild 4 1", "graphic done 1"}));
    EXPECT_TRUE(Update().empty()) << "the queues are empty after an update";
    EXPECT_FALSE(UI::CanvasRebuildRegistry_InLayoutRebuild());
    EXPECT_FALSE(UI::CanvasRebuildRegistry_InGraphicRebuild());
}

TEST_F(CanvasRebuildRegistryTest, RegistrationsInsideEachHalf)
{
    struct Case
    {
        const char* name;
        ProbeAction action;
        UI::CanvasUpdatePhase actPhase;
        bool otherAlreadyQueuedForGraphics;
        Lines expected;
    };
    // In both cases probe 1 acts during phase 1, after its own rebuild line. In the first, probe 2
    // is refused and gets no call at all. In the second, it joins the graphic queue in time for
    // phases 3 and 4, while probe 1, queued for layout alone, takes no part in them.
    const Case cases[] = {
        {"layout from a layout rebuild is refused", ProbeAction::RegisterOtherForLayout, UI::CanvasUpdatePhase::Layout,
         false, {"rebuild 0 1", "rebuild 1 1", "layout no", "rebuild 2 1", "layout done 1"}},
        {"graphic from a layout rebuild is served the same update", ProbeAction::RegisterOtherForGraphic,
         UI::CanvasUpdatePhase::Layout, false,
         {"rebuild 0 1", "rebuild 1 1", "graphic yes", "rebuild 2 1", "layout done 1", "rebuild 3 2", "rebuild 4 2",
          "graphic done 2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RebuildProbe* actor = NewRebuildProbe(1);
        RebuildProbe* other = NewRebuildProbe(2);
        actor->action = int32_t(c.action);
        actor->actPhase = int32_t(c.actPhase);
        actor->other = other;
        UI::CanvasRebuildRegistry_RegisterForLayoutRebuild(actor);
        // Made anew for each case, so a message from the refused case cannot satisfy or spoil the
        // check for the next.
        LogCapture log;
        EXPECT_EQ(Update(), c.expected);
        // Compares two truth values, so the message must appear in the refused case and must be
        // absent from the other.
        EXPECT_EQ(c.action == ProbeAction::RegisterOtherForLayout, log.Contains("layout rebuild"));
        EXPECT_TRUE(Update().empty()) << "a refused element waits for nothing";
    }
}

TEST_F(CanvasRebuildRegistryTest, GraphicFromARenderPhaseIsRefusedEvenWhenQueued)
{
    RebuildProbe* actor = NewRebuildProbe(1);
    actor->action = int32_t(ProbeAction::RegisterOtherForGraphic);
    actor->actPhase = int32_t(UI::CanvasUpdatePhase::BeforeRender);
    // The actor asks for itself, which is already queued, so the test covers a refusal where the
    // registration would have added nothing.
    actor->other = actor;
    UI::CanvasRebuildRegistry_RegisterForGraphicRebuild(actor);
    LogCapture log;
    EXPECT_EQ(Update(), (Lines{"rebuild 3 1", "graphic no", "rebuild 4 1", "graphic done 1"}));
    EXPECT_TRUE(log.Contains("graphic rebuild"));
    // Layout registration during the render half waits for the next update.
    actor->action = int32_t(ProbeAction::RegisterOtherForLayout);
    actor->other = NewRebuildProbe(2);
    UI::CanvasRebuildRegistry_RegisterForGraphicRebuild(actor);
    // Probe 2 is accepted during phase 3 but has no line here, because the layout half of this
    // update is already over.
    EXPECT_EQ(Update(), (Lines{"rebuild 3 1", "layout yes", "rebuild 4 1", "graphic done 1"}));
    // The actor was not queued again, so probe 2 is alone and runs the layout phases without a
    // graphic half.
    EXPECT_EQ(Update(), (Lines{"rebuild 0 2", "rebuild 1 2", "rebuild 2 2", "layout done 2"}));
}

TEST_F(CanvasRebuildRegistryTest, DestroyedAndNullElementsAreDroppedBeforeThePhases)
{
    RebuildProbe* gone = NewRebuildProbe(1);
    // Set before registering: the element still enters both queues, and the update is what drops
    // it.
    gone->destroyed = true;
    UI::CanvasRebuildRegistry_RegisterForLayoutRebuild(gone);
    UI::CanvasRebuildRegistry_RegisterForGraphicRebuild(gone);
    EXPECT_FALSE(UI::CanvasRebuildRegistry_TryRegisterForGraphicRebuild(nullptr));
    EXPECT_FALSE(UI::CanvasRebuildRegistry_TryRegisterForLayoutRebuild(nullptr));
    // No rebuild line appears, yet the dropped element still receives both completion calls. The
    // null registrations add nothing.
    EXPECT_EQ(Update(), (Lines{"layout done 1", "graphic done 1"}));
}

TEST_F(CanvasRebuildRegistryTest, ParentsAreLaidOutBeforeTheirChildren)
{
    GameObject& root = MakeObject("Root");
    GameObject& middle = MakeObject("Middle", &root);
    GameObject& leaf = MakeObject("Leaf", &middle);
    auto transformOf = [](GameObject& g) { return OrvexEngine::GameObject_get_transform(Wrapper<OrvexEngine::GameObject>(g)); };
    // Queued as leaf, root, middle, so neither insertion order nor its reverse gives the expected
    // 1, 2, 3; the order has to come from depth in the hierarchy.
    UI::CanvasRebuildRegistry_RegisterForLayoutRebuild(NewRebuildProbe(3, transformOf(leaf)));
    UI::CanvasRebuildRegistry_RegisterForLayoutRebuild(NewRebuildProbe(1, transformOf(root)));
    UI::CanvasRebuildRegistry_RegisterForLayoutRebuild(NewRebuildProbe(2, transformOf(middle)));
    const Lines calls = Update();
    // Stops the test before the indexing below if fewer than three calls were made.
    ASSERT_GE(calls.size(), 3u);
    // The first phase visits all three elements before the next phase starts, so its order is
    // found in the first three lines.
    EXPECT_EQ((Lines{calls[0], calls[1], calls[2]}), (Lines{"rebuild 0 1", "rebuild 0 2", "rebuild 0 3"}));
}

TEST_F(CanvasRebuildRegistryTest, FailuresAreLoggedAndLeaveTheRegistryUsable)
{
    RebuildProbe* failing = NewRebuildProbe(1);
    // The probe fails twice, in its rebuild during the first phase and again in its completion
    // call, so both paths are tested in one update.
    failing->action = int32_t(ProbeAction::Raise);
    failing->actPhase = int32_t(UI::CanvasUpdatePhase::BeforeLayout);
    failing->raiseWhenDone = true;
    RebuildProbe* next = NewRebuildProbe(2);
    UI::CanvasRebuildRegistry_RegisterForLayoutRebuild(failing);
    UI::CanvasRebuildRegistry_RegisterForLayoutRebuild(next);
    LogCapture log;
    const Lines calls = Update();
    EXPECT_TRUE(log.Contains("probe failed"));
    EXPECT_TRUE(log.Contains("done failed"));
    // Searched for instead of compared with a full list, since what matters is that the second
    // element's completion call was reached.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "layout done 2"), calls.end())
        << "the element after a failing completion call still gets its own";
    EXPECT_FALSE(UI::CanvasRebuildRegistry_InLayoutRebuild());
    // True needs two things: the flag for the layout half is down and the element has left the
    // queue, as a repeated registration returns false.
    EXPECT_TRUE(UI::CanvasRebuildRegistry_TryRegisterForLayoutRebuild(next)) << "the next frame registers again";
    // Probe 1 is missing, so the failing element did not stay queued for another try.
    EXPECT_EQ(Update(), (Lines{"rebuild 0 2", "rebuild 1 2", "rebuild 2 2", "layout done 2"}));
}

TEST_F(CanvasRebuildRegistryTest, UnregisteringCallsBothCompletionsAndEmptiesBothQueues)
{
    RebuildProbe* probe = NewRebuildProbe(1);
    UI::CanvasRebuildRegistry_RegisterForLayoutRebuild(probe);
    UI::CanvasRebuildRegistry_RegisterForGraphicRebuild(probe);
    UI::CanvasRebuildRegistry_UnregisterForRebuild(probe);
    // Read without an update in between, so both completion calls come from the unregistering
    // itself.
    EXPECT_EQ(ReceiverCalls(), (Lines{"layout done 1", "graphic done 1"}));
    EXPECT_TRUE(Update().empty());
}

Rect IntersectionOf(std::vector<Rect> rects, bool* valid)
{
    // The list is typed to the base object class, which is enough because the function reads
    // elements as plain objects and reaches the rectangle through the interface.
    QuarnList* masks = quarn_list_new(quarn_list_class(quarn_corlib().objectClass), 0);
    for (const Rect& r : rects)
        QuarnListAdd<QuarnObject*>(masks, NewClipRectProbe(r));
    return UI::ClipRectUtility_FindCullAndClipRect(masks, valid);
}

TEST_F(CanvasRebuildRegistryTest, ClipRectangles)
{
    struct Case
    {
        const char* name;
        std::vector<Rect> masks;
        bool valid;
        Rect expected;
    };
    // The last two cases fail at different steps. Disjoint masks have a left edge of 20 beyond a
    // right edge of 10, so the intersection is already the zero rectangle. Touching masks meet at
    // x 10 with zero width, which the later size check turns down.
    const Case cases[] = {
        {"no masks", {}, false, {0, 0, 0, 0}},
        {"one mask", {{1, 2, 30, 40}}, true, {1, 2, 30, 40}},
        {"overlap", {{0, 0, 100, 100}, {50, 60, 100, 100}}, true, {50, 60, 50, 40}},
        {"disjoint", {{0, 0, 10, 10}, {20, 20, 10, 10}}, false, {0, 0, 0, 0}},
        {"touching edges", {{0, 0, 10, 10}, {10, 0, 10, 10}}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected value, so the check fails if the function does
        // not write it.
        bool valid = !c.valid;
        const Rect r = IntersectionOf(c.masks, &valid);
        EXPECT_EQ(valid, c.valid);
        // Compared exactly, which works because the inputs are small whole numbers that floats
        // hold without rounding.
        EXPECT_EQ((std::vector<float>{r.m_XMin, r.m_YMin, r.m_Width, r.m_Height}),
                  (std::vector<float>{c.expected.m_XMin, c.expected.m_YMin, c.expected.m_Width, c.expected.m_Height}));
    }
}
} // namespace
