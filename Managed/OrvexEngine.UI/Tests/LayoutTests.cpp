// Layout over real rect transforms: which root a mark queues, one rebuild per root, the
// order of the passes, the layout utility's priorities, and the vertical group's child
// collection, start offsets and placement.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Graphics/Text.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutElement.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutRebuildJob.h"
#include "Managed/OrvexEngine.UI/Layout/LayoutUtility.h"
#include "Managed/OrvexEngine.UI/Layout/VerticalLayoutGroup.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine.UI/Tests/LayoutProbes.h"
#include "Managed/OrvexEngine/Behaviour.h"
#include "Managed/OrvexEngine/GameObject.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;
typedef std::vector<std::string> Lines;

// Fixture for the layout tests. The helpers write component fields directly, which marks nothing
// by itself, so a test that changes a field after a Frame has to mark the group or rebuild it
// before it checks the result.
class LayoutTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        // Runs off the marks that building the world queued; what they recorded is dropped next,
        // so that a test sees just its own marks and calls.
        Frame();
        ReceiverCalls().clear();
    }
    static UI::IndexedCollectionBase* LayoutQueue()
    {
        return UI::CanvasRebuildRegistry_get_instance()->m_LayoutRebuildQueue;
    }
    /// The roots of the queued layout jobs.
    static std::vector<M::RectTransform*> QueuedRoots()
    {
        std::vector<M::RectTransform*> roots;
        for (int32_t i = 0; i < UI::IndexedCollection_get_Count(LayoutQueue()); ++i)
            roots.push_back(
                static_cast<UI::LayoutRebuildJob*>(UI::IndexedCollection_get_Item(LayoutQueue(), i))->m_LayoutRoot);
        return roots;
    }
    UI::VerticalLayoutGroup* AddGroup(GameObject& go)
    {
        return Wrapper<UI::VerticalLayoutGroup>(AddToolkitComponent(go, QuarnClassOf<UI::VerticalLayoutGroup>));
    }
    // A size of -1 stands for no value, so an element added with the defaults offers neither a
    // width nor a height until a field is set.
    UI::LayoutElement* AddElement(GameObject& go, float preferredWidth = -1, float preferredHeight = -1)
    {
        auto* e = Wrapper<UI::LayoutElement>(AddToolkitComponent(go, QuarnClassOf<UI::LayoutElement>));
        e->m_PreferredWidth = preferredWidth;
        e->m_PreferredHeight = preferredHeight;
        return e;
    }
    LayoutProbe* AddProbe(GameObject& go, int32_t id, int32_t priority = 0)
    {
        auto* p = Wrapper<LayoutProbe>(AddToolkitComponent(go, TestClass("LayoutProbe")));
        p->id = id;
        p->priority = priority;
        return p;
    }
    /// A group of the size under a canvas-less root, with children of the preferred heights.
    UI::VerticalLayoutGroup* MakeColumn(float width, float height, const std::vector<float>& heights,
                                        std::vector<GameObject*>& children)
    {
        // The elements join the fixture's list in order, so elements[i] belongs to children[i] for
        // the first column of a test only; a second column continues the same list. The children
        // start at 5 by 5, a size no test expects, so a height checked later comes from the group.
        GameObject& root = MakeUIObject("Root", 400, 600);
        GameObject& column = MakeUIObject("Column", width, height, &root);
        UI::VerticalLayoutGroup* group = AddGroup(column);
        for (size_t i = 0; i < heights.size(); ++i)
        {
            GameObject& child = MakeUIObject(("Child" + std::to_string(i)).c_str(), 5, 5, &column);
            elements.push_back(AddElement(child, 100, heights[i]));
            children.push_back(&child);
        }
        return group;
    }
    /// Distance of the child's top edge below its parent's, and its height.
    static std::pair<float, float> TopAndHeight(GameObject& child)
    {
        M::RectTransform* rect = RectOf(child);
        const M::Rect r = M::RectTransform_get_rect(rect);
        const M::Vector2 position = M::RectTransform_get_anchoredPosition(rect);
        const M::Vector2 pivot = M::RectTransform_get_pivot(rect);
        // The anchored position is that of the pivot, with y pointing up, and the sum holds for a
        // child anchored to its parent's top edge. With pivot 0.5, height 20 and y -20 the top
        // edge lies 20 - 20 * 0.5 = 10 below the parent's.
        return {-position.y - r.m_Height * (1 - pivot.y), r.m_Height};
    }
    static M::RectOffset* Offset(int32_t all)
    {
        M::RectOffset* padding = M::RectOffset_new();
        M::RectOffset_set_left(padding, all);
        M::RectOffset_set_right(padding, all);
        M::RectOffset_set_top(padding, all);
        M::RectOffset_set_bottom(padding, all);
        return padding;
    }
    static void SetEnabled(QuarnObject* component, bool enabled)
    {
        M::Behaviour_set_enabled(static_cast<M::Behaviour*>(component), enabled);
    }

    std::vector<UI::LayoutElement*> elements;
};

// Outer carries no group, so the search upwards from the label ends at the column. The Frame
// before the mark runs off what adding the components queued, so that the queue shows this one
// mark alone.
TEST_F(LayoutTest, AMarkQueuesTheHighestParentCarryingAnEnabledGroup)
{
    GameObject& outer = MakeUIObject("Outer", 300, 300);
    GameObject& column = MakeUIObject("Column", 200, 200, &outer);
    GameObject& label = MakeUIObject("Label", 100, 20, &column);
    auto* text = Wrapper<UI::Text>(AddToolkitComponent(label, QuarnClassOf<UI::Text>));
    AddGroup(column);
    Frame();

    UI::Graphic_MarkLayoutDirty(text);
    EXPECT_EQ(QueuedRoots(), std::vector<M::RectTransform*>{RectOf(column)});
    Frame();

    // Neither a layout component nor a group above: nothing to lay out.
    GameObject& loose = MakeUIObject("Loose", 10, 10, &outer);
    UI::RequestLayoutRebuild(RectOf(loose));
    UI::RequestLayoutRebuild(nullptr);
    EXPECT_TRUE(QueuedRoots().empty());
}

// The three marks name two children and the group itself, yet all lead to the column as root. The
// pool count shows what became of the jobs: one in use while it waits in the queue, none once the
// Frame has run it.
TEST_F(LayoutTest, MarksForOneRootInAFrameGiveOneRebuild)
{
    std::vector<GameObject*> children;
    UI::VerticalLayoutGroup* group = MakeColumn(200, 300, {20, 40}, children);
    // The probe offers no sizes, all being -1, and serves to count the rebuilds: a second one
    // would double its four lines.
    AddProbe(*children[0], 1);
    Frame();
    ReceiverCalls().clear();
    UI::RecyclePoolBase* pool = UI::LayoutRebuildJob_Statics()->s_RebuilderPool;

    UI::RequestLayoutRebuild(RectOf(*children[0]));
    UI::RequestLayoutRebuild(RectOf(*children[1]));
    UI::LayoutGroup_SetDirty(group);
    EXPECT_EQ(QueuedRoots().size(), 1u);
    EXPECT_EQ(UI::RecyclePool_get_inUseCount(pool), 1) << "refused jobs go straight back";
    Frame();
    EXPECT_EQ(ReceiverCalls(), (Lines{"calc h 1", "apply h 1", "calc v 1", "apply v 1"}));
    EXPECT_EQ(UI::RecyclePool_get_inUseCount(pool), 0);

    // Marks that alternate between two roots: each root once, whichever was queued last.
    std::vector<GameObject*> others;
    UI::VerticalLayoutGroup* other = MakeColumn(200, 300, {20}, others);
    Frame();
    // The marks go to the first column, the second, the first and the second again. A check
    // against just the last queued root would let the third mark through; the queue has to hold
    // each root once, in the order of the first marks.
    for (GameObject* child : {children[0], others[0], children[1], others[0]})
        UI::RequestLayoutRebuild(RectOf(*child));
    EXPECT_EQ(QueuedRoots(), (std::vector<M::RectTransform*>{UI::LayoutGroup_get_rectTransform(group),
                                                             UI::LayoutGroup_get_rectTransform(other)}));
    EXPECT_EQ(UI::RecyclePool_get_inUseCount(pool), 2);
    Frame();
    UI::RequestLayoutRebuild(RectOf(*children[0]));
    EXPECT_EQ(QueuedRoots().size(), 1u) << "a finished rebuild leaves nothing to compare with";
}

// Sizes are calculated from the children up and applied from the parent down, since a parent's
// size depends on its children and a child's place on its parent. Probe 3 records nothing, as the
// walk stops at Bare. RebuildNow runs the passes at once, without a canvas update.
TEST_F(LayoutTest, EveryHorizontalSizeIsAppliedBeforeAnyVerticalOne)
{
    GameObject& root = MakeUIObject("Root", 300, 300);
    GameObject& child = MakeUIObject("Child", 100, 100, &root);
    GameObject& bare = MakeUIObject("Bare", 100, 100, &root);
    GameObject& hidden = MakeUIObject("Hidden", 100, 100, &bare);
    AddProbe(root, 1);
    AddProbe(child, 2);
    AddProbe(hidden, 3); // below an object without layout components: a root of its own
    UI::LayoutRebuildJob_RebuildNow(RectOf(root));
    EXPECT_EQ(ReceiverCalls(), (Lines{"calc h 2", "calc h 1", "apply h 1", "apply h 2", "calc v 2", "calc v 1",
                                      "apply v 1", "apply v 2"}));

    // Other phases do nothing; a disabled probe's subtree is skipped.
    ReceiverCalls().clear();
    // The job is made and filled by hand, outside the queue and the pool, so that Rebuild can be
    // called with a chosen phase.
    auto* job = static_cast<UI::LayoutRebuildJob*>(quarn_object_new(QuarnClassOf<UI::LayoutRebuildJob>));
    UI::LayoutRebuildJob_Initialize(job, RectOf(root));
    UI::LayoutRebuildJob_Rebuild(job, UI::CanvasUpdatePhase::AfterLayout);
    EXPECT_TRUE(ReceiverCalls().empty());
    M::Behaviour_set_enabled(Wrapper<M::Behaviour>(*static_cast<MonoBehaviour*>(
                                 child.FindComponentDerivedFrom(ClassID(MonoBehaviour)))),
                             false);
    UI::LayoutRebuildJob_Rebuild(job, UI::CanvasUpdatePhase::Layout);
    EXPECT_EQ(ReceiverCalls(), (Lines{"calc h 1", "apply h 1", "calc v 1", "apply v 1"}));
}

// The passes ask each child the same questions again and again; what they learnt must not
// outlive a change of components or of an enabled state, between rebuilds or within one.
TEST_F(LayoutTest, EveryPassSeesComponentChangesMadeBeforeIt)
{
    std::vector<GameObject*> children;
    UI::VerticalLayoutGroup* group = MakeColumn(200, 300, {10, 20, 30}, children);
    // With expansion off a child gets just its preferred height, so the checks below can compare
    // the rects with the elements' values directly.
    group->m_ExpandChildHeight = false;
    Frame();
    UI::LayoutGroup_SetDirty(group);
    Frame();
    EXPECT_FLOAT_EQ(TopAndHeight(*children[1]).second, 20);

    UI::LayoutElement* taller = AddElement(*children[1], 100, 50); // equal priority: the larger wins
    UI::LayoutGroup_SetDirty(group);
    Frame();
    EXPECT_FLOAT_EQ(TopAndHeight(*children[1]).second, 50);
    SetEnabled(taller, false);
    UI::LayoutGroup_SetDirty(group);
    Frame();
    EXPECT_FLOAT_EQ(TopAndHeight(*children[1]).second, 20);

    // A driver on the first child turns the second child's element off during the horizontal
    // pass: the vertical passes of the same rebuild find no size on it.
    AddProbe(*children[0], 7);
    // The hook runs in the horizontal apply, after the horizontal calculation. A vertical size
    // remembered from an earlier rebuild would give 20 again; the vertical passes must ask afresh
    // and get 0. The hook is shared by the whole process and refers to this fixture, so it is
    // reset right after the Frame.
    LayoutProbeApplyHook() = [&](LayoutProbe*) { SetEnabled(elements[1], false); };
    UI::LayoutGroup_SetDirty(group);
    Frame();
    LayoutProbeApplyHook() = nullptr;
    EXPECT_FLOAT_EQ(TopAndHeight(*children[1]).second, 0);
    // A child of height 0 takes no room, so the third child starts where the second does, the
    // spacing being 0 here.
    EXPECT_FLOAT_EQ(TopAndHeight(*children[2]).first, TopAndHeight(*children[1]).first);
}

// A rebuild keeps what it read of its root's tree while nothing changes it; a layout call that
// moves, reparents or adds to a child in the middle of a rebuild changes what the later passes
// visit, and a child switched off without behaviours leaves the next collection.
TEST_F(LayoutTest, WhatARebuildKeepsOfItsTreeFollowsEveryChangeOfShape)
{
    GameObject& root = MakeUIObject("Root", 300, 300);
    GameObject& column = MakeUIObject("Column", 200, 300, &root);
    UI::VerticalLayoutGroup* group = AddGroup(column);
    std::vector<GameObject*> kids;
    for (int32_t i = 1; i <= 3; ++i)
    {
        kids.push_back(&MakeUIObject(("Kid" + std::to_string(i)).c_str(), 10, 10, &column));
        AddProbe(*kids.back(), i);
    }
    // The vertical applies of one rebuild of the column, the hook run at the probe given.
    auto verticals = [&](int32_t at, std::function<void()> change) {
        // The number and the change are captured by value, so the hook holds its own copies for as
        // long as it is set. The number 0 matches no probe, so verticals(0, nullptr) is a rebuild
        // without a change.
        LayoutProbeApplyHook() = [&, at, change](LayoutProbe* p) {
            if (p->id == at && change)
                change();
        };
        ReceiverCalls().clear();
        UI::LayoutRebuildJob_RebuildNow(RectOf(column));
        LayoutProbeApplyHook() = nullptr;
        Lines applied;
        // rfind at position 0 matches only at the start of the line, so calculations and
        // horizontal applies are dropped and what remains is the order of the visit.
        for (const std::string& line : ReceiverCalls())
            if (line.rfind("apply v", 0) == 0)
                applied.push_back(line);
        return applied;
    };
    verticals(0, nullptr);
    EXPECT_EQ(verticals(0, nullptr), (Lines{"apply v 1", "apply v 2", "apply v 3"}));
    kids[2]->GetTransform().SetSiblingIndex(0);
    EXPECT_EQ(verticals(0, nullptr), (Lines{"apply v 3", "apply v 1", "apply v 2"}));

    // The cases build on one another, so their order matters. The kids stand as 3 1 2 at first;
    // moving kid 1 to index 2 gives 3 2 1, taking kid 3 away gives 2 1, and a second probe on kid
    // 2 gives 2 9 1.
    const struct
    {
        const char* change;
        std::function<void()> make;
        Lines expected;
    } cases[] = {
        {"sibling order", [&] { kids[0]->GetTransform().SetSiblingIndex(2); }, {"apply v 3", "apply v 2", "apply v 1"}},
        {"reparent", [&] { kids[2]->GetTransform().SetParent(&root.GetTransform()); }, {"apply v 2", "apply v 1"}},
        {"added component", [&] { AddProbe(*kids[1], 9); }, {"apply v 2", "apply v 9", "apply v 1"}},
    };
    for (const auto& c : cases)
    {
        // The last probe of the horizontal pass makes the change; the kept tree is fresh.
        verticals(0, nullptr);
        // The child standing last is looked up anew for each case, since the case before may have
        // changed the order: it is kid 2, then kid 1 twice. Its apply ends the horizontal pass, so
        // just the vertical passes can show the change.
        const Transform& column_ = column.GetTransform();
        Transform* lastChild = &column_.GetChild(column_.GetChildrenCount() - 1);
        int32_t last = 0;
        for (size_t i = 0; i < kids.size(); ++i)
            if (&kids[i]->GetTransform() == lastChild)
                last = int32_t(i) + 1;
        EXPECT_EQ(verticals(last, c.make), c.expected) << c.change;
    }

    // A child with no behaviour at all, switched off between rebuilds: no behaviour changes
    // state, yet the collection leaves it out.
    GameObject& bare = MakeUIObject("Bare", 10, 10, &column);
    // Adding Bare changes the shape, so the first rebuild reads the tree anew and the second can
    // work from a kept one; the count taken then includes Bare.
    UI::LayoutRebuildJob_RebuildNow(RectOf(column));
    UI::LayoutRebuildJob_RebuildNow(RectOf(column));
    const int32_t collected = group->m_LayoutChildren->size;
    M::GameObject_SetActive(Wrapper<M::GameObject>(bare), false);
    UI::LayoutRebuildJob_RebuildNow(RectOf(column));
    EXPECT_EQ(group->m_LayoutChildren->size, collected - 1);
}

// A group reads a child's three sizes of an axis in one go; for a sole layout element they are
// read off its fields, and must be what the single getters weigh out.
TEST_F(LayoutTest, AChildsAxisSizesAreTheSingleSizes)
{
    GameObject& child = MakeUIObject("Child", 10, 10);
    UI::LayoutElement* e = AddElement(child);
    LayoutProbe* probe = nullptr;
    struct Case
    {
        float min, preferred, flexible;
    };
    const Case cases[] = {{-1, -1, -1}, {0, 0, 0}, {30, 20, -1}, {5, 40, 2}, {-3, 12, 0.5f}};
    for (int withProbe = 0; withProbe < 2; ++withProbe)
    {
        // The second round puts a probe beside the element, so the sizes can't be read off one
        // component any more. Its 25, in the slots for preferred width and height, tops the
        // element's 20 and 12 but not its 40.
        if (withProbe)
        {
            probe = AddProbe(child, 1, 1); // a second source at the same priority: the larger wins
            probe->sizes[1] = probe->sizes[4] = 25;
        }
        for (const Case& c : cases)
        {
            e->m_MinWidth = e->m_MinHeight = c.min;
            e->m_PreferredWidth = e->m_PreferredHeight = c.preferred;
            e->m_FlexibleWidth = e->m_FlexibleHeight = c.flexible;
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                SCOPED_TRACE(testing::Message() << c.min << " " << c.preferred << " " << c.flexible << " axis "
                                                << axis << " probe " << withProbe);
                const UI::LayoutAxisSizes sizes = UI::LayoutUtility_GetAxisSizes(RectOf(child), axis);
                EXPECT_FLOAT_EQ(sizes.min, UI::LayoutUtility_GetMinSize(RectOf(child), axis));
                EXPECT_FLOAT_EQ(sizes.preferred, UI::LayoutUtility_GetPreferredSize(RectOf(child), axis));
                EXPECT_FLOAT_EQ(sizes.flexible, UI::LayoutUtility_GetFlexibleSize(RectOf(child), axis));
            }
        }
    }
    SetEnabled(e, false);
    SetEnabled(probe, false);
    const UI::LayoutAxisSizes none = UI::LayoutUtility_GetAxisSizes(RectOf(child), 0);
    EXPECT_EQ(none.min + none.preferred + none.flexible, 0);
}

// Equality goes by the root, so two separate jobs made for A compare equal, and a null job
// compares unequal.
TEST_F(LayoutTest, JobsForOneRootAreEqual)
{
    GameObject& a = MakeUIObject("A", 10, 10);
    GameObject& b = MakeUIObject("B", 10, 10);
    auto job = [](M::RectTransform* root) {
        auto* j = static_cast<UI::LayoutRebuildJob*>(quarn_object_new(QuarnClassOf<UI::LayoutRebuildJob>));
        UI::LayoutRebuildJob_Initialize(j, root);
        return j;
    };
    UI::LayoutRebuildJob* a1 = job(RectOf(a));
    EXPECT_TRUE(UI::LayoutRebuildJob_Equals(a1, job(RectOf(a))));
    EXPECT_FALSE(UI::LayoutRebuildJob_Equals(a1, job(RectOf(b))));
    EXPECT_FALSE(UI::LayoutRebuildJob_Equals(a1, nullptr));
    EXPECT_EQ(TextOf(UI::LayoutRebuildJob_ToString(a1)), "LayoutRebuildJob: " + TextOf(M::Object_ToString(RectOf(a))));
}

// Switching the element off has to queue one last rebuild, or the column would keep a height of 50
// that no source backs any longer. After that, setting a size on the disabled element stores the
// value without a mark: the 80 shows up once the element is enabled again.
TEST_F(LayoutTest, ADisabledElementMarksOnceMoreAndThenStopsCounting)
{
    std::vector<GameObject*> children;
    UI::VerticalLayoutGroup* group = MakeColumn(200, 300, {50}, children);
    group->m_ExpandChildHeight = false;
    Frame();
    EXPECT_FLOAT_EQ(TopAndHeight(*children[0]).second, 50);

    SetEnabled(elements[0], false);
    EXPECT_EQ(QueuedRoots().size(), 1u);
    Frame();
    EXPECT_FLOAT_EQ(TopAndHeight(*children[0]).second, 0) << "the override no longer counts";
    UI::LayoutElement_SetSize(elements[0], UI::LayoutSize::PreferredHeight, 80);
    EXPECT_TRUE(QueuedRoots().empty());
    // An unchanged value marks nothing either.
    SetEnabled(elements[0], true);
    Frame();
    UI::LayoutElement_SetSize(elements[0], UI::LayoutSize::PreferredHeight, 80);
    EXPECT_TRUE(QueuedRoots().empty());
    EXPECT_FLOAT_EQ(TopAndHeight(*children[0]).second, 80);
}

TEST_F(LayoutTest, TheHighestPriorityWithAValueWins)
{
    struct Source
    {
        int32_t priority;
        float preferredWidth, minWidth;
    };
    struct Case
    {
        const char* name;
        std::vector<Source> sources;
        float preferred;
    };
    // Each source is priority, preferred width, minimum width. In the third row the source of
    // priority 1 has no preferred width, so 300 from priority 0 wins. In the fourth no source has
    // one and the minimum of 30 stands in; in the fifth the preferred 20 is raised to the minimum
    // 60.
    const Case cases[] = {
        {"priority 1 beats priority 0", {{1, 100, -1}, {0, 300, -1}}, 100},
        {"equal priorities: the larger", {{0, 100, -1}, {0, 300, -1}}, 300},
        {"no value: skipped", {{1, -1, -1}, {0, 300, -1}}, 300},
        {"no value anywhere: the minimum", {{1, -1, 30}, {0, -1, -1}}, 30},
        {"never below the minimum", {{0, 20, 60}}, 60},
        {"nothing at all", {{0, -1, -1}}, 0},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        GameObject& go = MakeUIObject(("Sized" + std::to_string(n++)).c_str(), 10, 10);
        for (const Source& s : c.sources)
        {
            LayoutProbe* p = AddProbe(go, 0, s.priority);
            p->sizes[int(UI::LayoutSize::PreferredWidth)] = s.preferredWidth;
            p->sizes[int(UI::LayoutSize::MinWidth)] = s.minWidth;
        }
        EXPECT_FLOAT_EQ(UI::LayoutUtility_GetPreferredWidth(RectOf(go)), c.preferred) << c.name;
    }

    GameObject& go = MakeUIObject("Disabled", 10, 10);
    LayoutProbe* p = AddProbe(go, 0, 5);
    p->sizes[int(UI::LayoutSize::FlexibleHeight)] = 7;
    EXPECT_FLOAT_EQ(UI::LayoutUtility_GetFlexibleSize(RectOf(go), 1), 7);
    SetEnabled(p, false);
    EXPECT_FLOAT_EQ(UI::LayoutUtility_GetFlexibleSize(RectOf(go), 1), 0);
    // A null rect gives 0 whatever the default.
    EXPECT_EQ(UI::LayoutUtility_GetLayoutProperty(nullptr, UI::LayoutSize::MinWidth, 55), 0);
    // The probe is switched off by now, so no source is left and the caller's default of 55 comes
    // back.
    EXPECT_EQ(UI::LayoutUtility_GetLayoutProperty(RectOf(go), UI::LayoutSize::MinWidth, 55), 55);
}

TEST_F(LayoutTest, ALayoutElementOffersItsSixSizesAtPriorityOne)
{
    GameObject& go = MakeUIObject("Element", 10, 10);
    UI::LayoutElement* e = AddElement(go, 30, 40);
    e->m_MinWidth = 10;
    e->m_MinHeight = 20;
    e->m_FlexibleWidth = 5;
    e->m_FlexibleHeight = 6;
    const UI::LayoutAxisSizes w = UI::LayoutUtility_GetAxisSizes(RectOf(go), 0);
    const UI::LayoutAxisSizes h = UI::LayoutUtility_GetAxisSizes(RectOf(go), 1);
    // The six values all differ, so a getter bound to the wrong field can't pass.
    EXPECT_EQ(std::vector<float>({w.min, w.preferred, w.flexible, h.min, h.preferred, h.flexible}),
              std::vector<float>({10, 30, 5, 20, 40, 6}));

    // Beside a probe: priority 1 beats 0, loses to 2, and an equal priority takes the larger.
    for (const auto& [priority, expected] : std::vector<std::pair<int32_t, float>>{{0, 30}, {2, 80}, {1, 80}})
    {
        GameObject& other = MakeUIObject(("Beside" + std::to_string(priority)).c_str(), 10, 10);
        AddElement(other, 30, -1);
        AddProbe(other, 0, priority)->sizes[int(UI::LayoutSize::PreferredWidth)] = 80;
        EXPECT_FLOAT_EQ(UI::LayoutUtility_GetPreferredWidth(RectOf(other)), expected) << "probe priority " << priority;
    }
}

// The offset is the leading padding plus a share of the surplus, which is the rect's size less
// content and padding. With size 100, content 50 and padding 10 on each side the surplus is 30;
// the bottom right corner takes all of it, 10 + 30 = 40. Centred content of 40 leaves 40 and takes
// half, 10 + 20 = 30.
TEST_F(LayoutTest, TheStartOffsetFollowsTheAlignment)
{
    GameObject& go = MakeUIObject("Group", 100, 100);
    UI::VerticalLayoutGroup* group = AddGroup(go);
    group->m_Padding = Offset(10);
    group->m_ChildAlignment = int32_t(UI::TextAnchor::BottomRight);
    EXPECT_FLOAT_EQ(UI::LayoutGroup_ContentStartOffset(group, 0, 50), 40);
    EXPECT_FLOAT_EQ(UI::LayoutGroup_ContentStartOffset(group, 1, 50), 40);
    group->m_ChildAlignment = int32_t(UI::TextAnchor::MiddleCenter);
    EXPECT_FLOAT_EQ(UI::LayoutGroup_ContentStartOffset(group, 0, 80), 10) << "no surplus: the padding";
    EXPECT_FLOAT_EQ(UI::LayoutGroup_ContentStartOffset(group, 1, 40), 30);
}

// What counts is the object as a whole: one ignoring element alone leaves the child out, enabled
// or not, and a second element that takes part brings the child back. So children 1 and 3 remain,
// in sibling order.
TEST_F(LayoutTest, ChildrenThatIgnoreLayoutOrAreInactiveAreLeftOut)
{
    std::vector<GameObject*> children;
    UI::VerticalLayoutGroup* group = MakeColumn(200, 300, {10, 10, 10, 10}, children);
    elements[0]->m_IgnoreLayout = true;
    SetEnabled(elements[0], false); // ignoring counts even when disabled
    elements[1]->m_IgnoreLayout = true;
    AddElement(*children[1]); // one ignoring and one taking part: takes part
    M::GameObject_SetActive(Wrapper<M::GameObject>(*children[2]), false);
    UI::LayoutGroup_CollectChildren(group);
    EXPECT_EQ(group->m_LayoutChildren->size, 2);
    EXPECT_EQ(QuarnListGet<M::RectTransform*>(group->m_LayoutChildren, 0), RectOf(*children[1]));
    EXPECT_EQ(QuarnListGet<M::RectTransform*>(group->m_LayoutChildren, 1), RectOf(*children[3]));
}

// Offset makes a new object on every call, so the comparison that keeps the first call from
// marking must go by the four values, not by identity.
TEST_F(LayoutTest, AnEqualPaddingMarksNothing)
{
    GameObject& go = MakeUIObject("Group", 100, 100);
    UI::VerticalLayoutGroup* group = AddGroup(go);
    group->m_Padding = Offset(4);
    Frame();
    UI::LayoutGroup_set_padding(group, Offset(4));
    EXPECT_TRUE(QueuedRoots().empty());
    UI::LayoutGroup_set_padding(group, Offset(5));
    EXPECT_EQ(QueuedRoots().size(), 1u);
    Frame();
    group->m_Padding = nullptr; // missing after loading: made again
    EXPECT_EQ(M::RectOffset_get_left(UI::LayoutGroup_get_padding(group)), 0);
}

// The column is 300 high. Padding 2 * 10, spacing 2 * 10 and the heights 20 + 40 + 60 make a
// preferred total of 160, leaving 140. Under force-expand the three children share it equally,
// 46.6667 each, giving 66.6667, 86.6667 and 106.6667. The tops follow as 10, then 10 + 66.6667 +
// 10, then 86.6667 + 86.6667 + 10.
TEST_F(LayoutTest, ForceExpandSharesTheSurplusByFlexibleSize)
{
    std::vector<GameObject*> children;
    UI::VerticalLayoutGroup* group = MakeColumn(200, 300, {20, 40, 60}, children);
    // These fields are written before the first Frame, while the marks from building the column
    // are still queued, so no extra mark is needed.
    group->m_Padding = Offset(10);
    group->m_Spacing = 10;
    Frame();
    const float tops[] = {10, 86.6667f, 183.3333f}, heights[] = {66.6667f, 86.6667f, 106.6667f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(TopAndHeight(*children[i]).first, tops[i], 1e-3) << i;
        EXPECT_NEAR(TopAndHeight(*children[i]).second, heights[i], 1e-3) << i;
    }
    // Across: the width stretches to the inner width under force-expand.
    EXPECT_FLOAT_EQ(M::RectTransform_get_rect(RectOf(*children[0])).m_Width, 180);
    EXPECT_FLOAT_EQ(group->m_SumPreferred.y, 160);
    // Across the column the widths don't add up: the widest child's 100 plus 20 of padding gives
    // 120.
    EXPECT_FLOAT_EQ(group->m_SumPreferred.x, 120);

    // Without force-expand and children: the totals are the padding.
    group->m_ExpandChildHeight = false;
    for (GameObject* child : children)
        M::GameObject_SetActive(Wrapper<M::GameObject>(*child), false);
    // The column is reached as the children's parent, since MakeColumn returns only the group.
    // With no child left there is no spacing to count, just 10 + 10 of padding.
    UI::LayoutRebuildJob_RebuildNow(RectOf(*children[0]->GetTransform().GetParent()->GetGameObjectPtr()));
    EXPECT_FLOAT_EQ(group->m_SumMin.y, 20);
    EXPECT_FLOAT_EQ(group->m_SumPreferred.y, 20);
}
} // namespace
