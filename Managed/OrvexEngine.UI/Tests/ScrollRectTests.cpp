// The scroll rect over real rect transforms and a stepped frame clock: bounds and normalized
// positions, the wheel, elastic and clamped drags, the spring, the glide, the value event,
// and the bound scrollbars with their visibility and viewport layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Time.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Mono/InternalCalls/RectTransformBindings.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

// A clock that stands still until a test adds to now, so frame lengths are the test's own and
// don't depend on how fast it runs.
class StepClock : public HostClock
{
public:
    int64_t NowNanoseconds() const override { return now; }
    bool IsVirtual() const override { return true; }
    int64_t now = 0;
};

// A counter behind a function, since the listener below is a plain function pointer and can't
// carry one. SetUp zeroes it; the event test zeroes it again after its first frame.
int& ValueEvents()
{
    static int s_Count = 0;
    return s_Count;
}
// Counts the call and ignores the fraction: the event test checks how often the event fires, not
// what it sends.
void SeeFraction(M::Vector2)
{
    ++ValueEvents();
}

class ScrollRectTest : public CanvasWorldTest
{
protected:
    void SetUp() override
    {
        CanvasWorldTest::SetUp();
        // The clock goes in before the time manager is made, so that its reset and first update
        // read the standing clock.
        SetTimeManagerClock(&m_Clock);
        m_Time = static_cast<TimeManager*>(
            Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        // Registered in the manager context so that the code under test finds this manager for its
        // frame time.
        SetManagerByIndex(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        // The first update is spent here, so a test's first frame measures its own length.
        m_Time->Update();
        ValueEvents() = 0;
    }
    void TearDown() override
    {
        // The world goes first, while its objects can still reach a time manager. The manager is
        // taken out of the context before it is deleted, and the clock is unset last because it is
        // a member that goes with the fixture.
        CanvasWorldTest::TearDown();
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        DeleteObject(m_Time);
        SetTimeManagerClock(nullptr);
    }

    /// A 200 x 200 scroll rect at the origin with content of the size hanging from its top-left.
    UI::ScrollRect* MakeScroll(float contentWidth, float contentHeight)
    {
        // A test may call this repeatedly. The two members then point to the newest pair, and
        // ContentAt reads that one alone; earlier scroll rects stay alive.
        m_View = &MakeUIObject("View", 200, 200);
        m_ContentObject = &MakeUIObject("Content", contentWidth, contentHeight, m_View);
        M::RectTransform* content = RectOf(*m_ContentObject);
        // Anchors and pivot all sit at the top-left corner, so an anchored position of 0, 0 lines
        // the two tops up. A positive y lifts the content and shows what lies further down; a
        // negative y pulls its top below the view's.
        M::RectTransform_set_anchorMin(content, M::Vector2{0, 1});
        M::RectTransform_set_anchorMax(content, M::Vector2{0, 1});
        M::RectTransform_set_pivot(content, M::Vector2{0, 1});
        M::RectTransform_set_anchoredPosition(content, M::Vector2{0, 0});
        auto* scroll = Wrapper<UI::ScrollRect>(AddToolkitComponent(*m_View, QuarnClassOf<UI::ScrollRect>));
        scroll->m_Content = content;
        scroll->m_HasRebuiltLayout = true; // no canvas to force here
        return scroll;
    }
    M::Vector2 ContentAt() const { return M::RectTransform_get_anchoredPosition(RectOf(*m_ContentObject)); }
    /// One frame of the length: the clock, then the late update.
    void Frame(UI::ScrollRect* scroll, float seconds = 1.0f / 60)
    {
        // The order counts: the time manager takes the frame's length from the clock, and the late
        // update then works with that length. The product is made in double, because a float holds
        // too few digits for nanoseconds.
        m_Clock.now += int64_t(double(seconds) * 1e9);
        m_Time->Update();
        UI::ScrollRect_LateUpdate(scroll);
    }
    static UI::PointerEventRecord* PointerAt(float x, float y)
    {
        UI::PointerEventRecord* data = Pointer();
        data->position = M::Vector2{x, y};
        data->button = UI::PointerButton::Left;
        return data;
    }
    /// Press at the centre and drag to y over the frames, one drag event per frame.
    void DragTo(UI::ScrollRect* scroll, float y, int frames)
    {
        // Both calls get the same point, so the drag is measured from 0, 0 and its y equals the
        // distance moved.
        UI::ScrollRect_OnPotentialDrag(scroll, PointerAt(0, 0));
        UI::ScrollRect_OnDragBegun(scroll, PointerAt(0, 0));
        for (int i = 1; i <= frames; ++i)
        {
            // Equal steps up to y: for y 100 over 10 frames the events are at 10, 20 and so on to
            // 100. With a frame of 1/60 second after each, that is a pull of 600 units a second
            // for the velocity to build on.
            UI::ScrollRect_OnDragged(scroll, PointerAt(0, y * float(i) / float(frames)));
            Frame(scroll);
        }
    }
    void Release(UI::ScrollRect* scroll) { UI::ScrollRect_OnDragEnded(scroll, PointerAt(0, 0)); }

    StepClock m_Clock;
    TimeManager* m_Time = nullptr;
    GameObject* m_View = nullptr;
    GameObject* m_ContentObject = nullptr;
};

TEST_F(ScrollRectTest, ContentAsLargeAsTheViewSitsAtZeroOrOneAndNeverMoves)
{
    struct Case
    {
        float contentHeight;
        float startY; ///< anchored y of the content's top
        float expected;
        float afterSet; ///< nothing is hidden, so any fraction lines the content up with the view
    };
    // Exactly the view: 0, or 1 when the view's bottom lies above the content's. Smaller: padded.
    for (const Case& c : {Case{200, 0, 0, 0}, Case{200, -50, 1, 0}, Case{120, 0, 0, 0}})
    {
        UI::ScrollRect* scroll = MakeScroll(200, c.contentHeight);
        // With -50 the content's top and bottom both lie 50 below the view's. The view's bottom is
        // then above the content's, which counts as fraction 1.
        M::RectTransform_set_anchoredPosition(RectOf(*m_ContentObject), M::Vector2{0, c.startY});
        EXPECT_FLOAT_EQ(UI::ScrollRect_get_verticalScrollFraction(scroll), c.expected) << c.contentHeight;
        // With no hidden range 0.3 has nothing to map to, so the content goes back to 0 even from
        // -50.
        UI::ScrollRect_set_scrollFraction(scroll, M::Vector2{0.5f, 0.3f});
        EXPECT_FLOAT_EQ(ContentAt().y, c.afterSet);
        EXPECT_FLOAT_EQ(ContentAt().x, 0);
    }
    // Smaller than the view: neither a clamped wheel nor a spring moves it anywhere.
    UI::ScrollRect* small = MakeScroll(200, 120);
    small->m_MovementType = UI::MovementType::Clamped;
    UI::PointerEventRecord* wheel = PointerAt(0, 0);
    // On free content this wheel would give y 30, so staying at 0 is the clamp's doing.
    wheel->scrollAmount = M::Vector2{0, -30};
    UI::ScrollRect_OnScrolled(small, wheel);
    EXPECT_FLOAT_EQ(ContentAt().y, 0);
}

// Compares bytes and not values: a zero of the other sign counts as a difference, and a NaN equals
// the same NaN, which == would deny.
bool SameBits(M::Bounds a, M::Bounds b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The boxes are kept while nothing they are worked out from changed: each change on the
// content's or the view's chain must give the boxes a fresh pass gives.
TEST_F(ScrollRectTest, TheBoundsFollowEveryChangeOnTheContentAndViewChains)
{
    // What a case may change. The content hangs under the middle transform and that under the
    // view, so a change to the middle one reaches the content without touching the content's own
    // fields.
    struct Chain
    {
        Transform* view;
        Transform* middle;
        Transform* content;
        Transform* other; ///< a sibling of the middle one, 50 units to the right
        UI::ScrollRect* scroll;
    };
    struct Case
    {
        const char* change;
        std::function<void(Chain&)> apply;
        // Runs before the first pass, so that what it sets up belongs to the starting state and
        // isn't taken for the change under test.
        std::function<void(Chain&)> prepare = nullptr;
        bool moves = true; ///< false: the content went along with the view, its box in the view's space stays
    };
    const Vector3f up(0, 30, 0);
    const Case cases[] = {
        {"a moved parent", [&](Chain& c) { c.middle->SetLocalPosition(c.middle->GetLocalPosition() + up); }},
        {"a silently moved parent", [&](Chain& c) { c.middle->SetPositionSilently(c.middle->GetPosition() + up); }},
        {"a scaled parent", [](Chain& c) { c.middle->SetLocalScale(Vector3f(2, 2, 1)); }},
        {"a deferred write on the parent, not yet sent",
         [&](Chain& c) { c.middle->SetLocalPositionDeferred(c.middle->GetLocalPosition() + up); }},
        {"a deferred write on the parent, sent",
         [&](Chain& c) {
             c.middle->SetLocalPositionDeferred(c.middle->GetLocalPosition() + up);
             c.middle->SendPendingChanges();
         }},
        {"a resized content",
         [](Chain& c) { M::RectTransform_set_sizeDelta(c.scroll->m_Content, M::Vector2{200, 900}); }},
        {"a moved pivot", [](Chain& c) { M::RectTransform_set_pivot(c.scroll->m_Content, M::Vector2{0, 0}); }},
        {"a resized view", [](Chain& c) { static_cast<RectTransform*>(c.view)->SetSizeDelta(Vector2f(260, 240)); }},
        // Stretched over a centred parent, the content changes its rect alone.
        {"a stretching content's resized parent",
         [](Chain& c) { static_cast<RectTransform*>(c.middle)->SetSizeDelta(Vector2f(200, 260)); },
         [](Chain& c) {
             // With the anchors at the parent's corners the content's size is the parent's plus
             // its size delta. Growing the parent about its centre then leaves the content's
             // position as it was, so a check of positions alone would miss the change.
             M::RectTransform_set_anchorMin(c.scroll->m_Content, M::Vector2{0, 0});
             M::RectTransform_set_anchorMax(c.scroll->m_Content, M::Vector2{1, 1});
             M::RectTransform_set_pivot(c.scroll->m_Content, M::Vector2{0.5f, 0.5f});
             M::RectTransform_set_anchoredPosition(c.scroll->m_Content, M::Vector2{0, 0});
         }},
        {"a reparented content", [](Chain& c) { c.content->SetParent(c.other, kLocalPositionStays); }},
        {"a reparented content, unannounced",
         [](Chain& c) { c.content->SetParent(c.other, kLocalPositionStays | kDisableTransformMessage); }},
        {"another content",
         [this](Chain& c) { c.scroll->m_Content = RectOf(MakeUIObject("Other content", 200, 300, m_View)); }},
        // The view's matrix is kept between passes: a change on its own chain must reach it.
        {"a moved view", [&](Chain& c) { c.view->SetLocalPosition(c.view->GetLocalPosition() + up); }, nullptr, false},
        {"a scaled view", [](Chain& c) { c.view->SetLocalScale(Vector3f(2, 2, 1)); }, nullptr, false},
        {"a deferred write on the view, not yet sent",
         [&](Chain& c) { c.view->SetLocalPositionDeferred(c.view->GetLocalPosition() + up); }, nullptr, false},
        {"another view",
         [](Chain& c) { UI::ScrollRect_set_viewport(c.scroll, RectOf(*c.other->GetGameObjectPtr())); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.change);
        UI::ScrollRect* scroll = MakeScroll(200, 600);
        GameObject& middle = MakeUIObject("Middle", 200, 200, m_View);
        GameObject& other = MakeUIObject("Other", 200, 200, m_View);
        other.GetTransform().SetLocalPosition(Vector3f(50, 0, 0));
        // Puts the middle transform between view and content. The flag keeps the content's local
        // position and not its place in the world.
        m_ContentObject->GetTransform().SetParent(&middle.GetTransform(), kLocalPositionStays);
        Chain chain{&m_View->GetTransform(), &middle.GetTransform(), &m_ContentObject->GetTransform(),
                    &other.GetTransform(), scroll};
        if (test.prepare)
            test.prepare(chain);
        // This pass stores the boxes and the inputs they were worked out from, against which the
        // later passes compare.
        UI::ScrollRect_UpdateBounds(scroll);
        const M::Bounds content = scroll->m_ContentBounds, view = scroll->m_ViewBounds;
        // Unchanged, the pass keeps what it has: a box planted here survives it.
        scroll->m_ContentBounds = M::Bounds{};
        UI::ScrollRect_UpdateBounds(scroll);
        EXPECT_TRUE(SameBits(scroll->m_ContentBounds, M::Bounds{})) << "kept while nothing changed";
        // The real box goes back before the change. A pass that misses the change would then leave
        // the old box, which the comparison with the fresh one finds.
        scroll->m_ContentBounds = content;

        test.apply(chain);
        UI::ScrollRect_UpdateBounds(scroll);
        // What the pass made of the change with its kept state; this is the result on trial.
        const M::Bounds kept = scroll->m_ContentBounds, keptView = scroll->m_ViewBounds;
        // Emptying both kept states makes the next pass work everything out from the transforms as
        // they now stand, which gives the boxes to compare with.
        scroll->m_BoundsInputs = UI::ScrollBoundsInputs{};
        scroll->m_ViewSpace = UI::ScrollViewSpace{};
        UI::ScrollRect_UpdateBounds(scroll);
        // Guards the test itself: a change that moved neither box would let a pass that noticed
        // nothing succeed. Where the content travels along with the view this can't be asked,
        // hence the flag.
        if (test.moves)
            EXPECT_TRUE(!SameBits(scroll->m_ContentBounds, content) || !SameBits(scroll->m_ViewBounds, view))
                << "the change moves the boxes";
        EXPECT_TRUE(SameBits(kept, scroll->m_ContentBounds));
        EXPECT_TRUE(SameBits(keptView, scroll->m_ViewBounds));
    }
}

TEST_F(ScrollRectTest, AViewWhoseRectIsStillToBeComputedGetsItComputedByTheBoundsPass)
{
    UI::ScrollRect* scroll = MakeScroll(200, 600);
    // Stores a state for the view at 200 x 200, so the second pass has something kept that it must
    // not rely on.
    UI::ScrollRect_UpdateBounds(scroll);
    // A rect transform never brought up to date hands the view its 100 x 100 properties and a
    // cached rect of zeros: only reading the rect computes it.
    auto* fresh = static_cast<RectTransform*>(
        Object::Produce(ClassID(RectTransform), 0, kMemBaseObject, kCreateObjectDefault));
    auto& view = static_cast<RectTransform&>(m_View->GetTransform());
    // Copies the properties together with the cached rect, without working the rect out again.
    view.CopyRectPropertiesFrom(*fresh);
    DeleteObject(fresh);
    // Secures the starting point: were the rect already computed here, the checks below would
    // prove nothing about the bounds pass.
    ASSERT_EQ(view.GetCachedRect(), Rectf(0, 0, 0, 0));
    UI::ScrollRect_UpdateBounds(scroll);
    // The copied size of 100 x 100 around a centred pivot runs from -50 to 50, hence the extents
    // of 50 below.
    EXPECT_EQ(view.GetCachedRect(), Rectf(-50, -50, 100, 100));
    const M::Vector3 extents = M::Bounds_get_extents(&scroll->m_ViewBounds);
    EXPECT_EQ(extents.x, 50);
    EXPECT_EQ(extents.y, 50);
}

TEST_F(ScrollRectTest, TheWorldCornersAreEachCornerThroughTheChainBitForBit)
{
    // Plain levels with zeros of either sign under a turned, scaled top and then a plain one:
    // the corners as TransformPoint takes each one.
    MakeScroll(300, 500);
    Transform& content = m_ContentObject->GetTransform();
    Transform& view = m_View->GetTransform();
    Transform& top = MakeUIObject("Top", 10, 10).GetTransform();
    // Adds a third level above the view, so that each corner goes through content, view and top in
    // turn.
    view.SetParent(&top, 0);
    // Adding 0.0 to -0.0 gives 0.0, so a route that adds terms in another order or skips one shows
    // in the sign bit of these zeros.
    content.SetLocalPosition(Vector3f(-0.0f, 0.1f, -0.0f));
    view.SetLocalPosition(Vector3f(0.3f, -0.0f, -0.0f));
    for (const Quaternionf& turn : {EulerToQuaternion(Vector3f(0.2f, 0.4f, 0.1f)), Quaternionf(0, 0, 0, 1)})
    {
        // The turn comes first and the identity second, so the same chain is tried under a rotated
        // top and under one that merely moves. The position stays the same in both rounds.
        top.SetLocalPose(Vector3f(-0.0f, 7.7f, 0), turn, Vector3f(1, 1, 1));
        const Rectf r = static_cast<RectTransform&>(content).GetRect();
        // Bottom-left, top-left, top-right, bottom-right: the order in which the call under test
        // fills its array. The far edges are written as start plus size, since the comparison is
        // to the bit.
        const Vector3f local[4] = {Vector3f(r.x, r.y, 0), Vector3f(r.x, r.y + r.height, 0),
                                   Vector3f(r.x + r.width, r.y + r.height, 0), Vector3f(r.x + r.width, r.y, 0)};
        Vector3f corners[4];
        RectTransform_CUSTOM_GetWorldCornersInternal(RectOf(*m_ContentObject), corners);
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f expected = content.TransformPoint(local[i]);
            // Compared as bytes because == takes 0.0 and -0.0 for equal, and those signs are what
            // the test set up.
            EXPECT_EQ(std::memcmp(&corners[i], &expected, sizeof expected), 0) << i << " " << top.IsPlain();
        }
    }
}

TEST_F(ScrollRectTest, TheContentBoxTakesEachCornerThroughTheKeptMatrixAsTheScalarSumsDo)
{
    // The box's bits, as a point's sums and std::min/std::max over the corners in their order
    // give its least and greatest corners and the managed Bounds builds it from them: zeros of
    // either sign and NaNs are where the order of the terms and the comparisons shows.
    MakeScroll(300, 500);
    M::RectTransform* content = RectOf(*m_ContentObject);
    // The content's top-left corner starts at the view's top-left, -100, 100. Moving it by 100,
    // -100 puts it on the view's centre, so one x and one y of the corners are zeros.
    M::RectTransform_set_anchoredPosition(content, M::Vector2{100, -100}); // corners on the view's axes
    Transform& moved = m_ContentObject->GetTransform(); // off the view's plane: z terms count too
    moved.SetLocalPosition(moved.GetLocalPosition() + Vector3f(0, 0, 0.37f));
    Transform& view = m_View->GetTransform();
    const float nan = NAN;
    // The sixteen numbers go column by column: as the sums below read them, x uses m[0], m[4],
    // m[8] and the offset m[12].
    struct Case
    {
        const char* name;
        float m[16];
    } cases[] = {
        {"a quarter turn of signed zeros", {-0.0f, -1, -0.0f, 0, 1, -0.0f, -0.0f, 0, 0, 0, -0.0f, 0, -0.0f, 0, -0.0f, 1}},
        {"rounding", {0.1f, 0.3f, -0.7f, 0, 1.7f, -0.9f, 0.2f, 0, 0.3f, 0.6f, 1.1f, 0, 1e-3f, -7.3f, 3.3f, 1}},
        {"a NaN", {1, 0, 0, 0, nan, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1}},
        // x from 0.3 to 2.52 (or -4.14 to 0.3): the least corner and half the size add up to
        // another centre than half the two corners' sum.
        {"a centre that rounds", {0.0074f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.3f, 0, 0, 1}},
    };
    // Levels that only move leave the corners side by side; a scaled view takes them apart.
    for (const bool scaled : {false, true})
    {
        SCOPED_TRACE(scaled ? "a scaled view" : "plain levels");
        if (scaled)
            view.SetLocalScale(Vector3f(-2, 0.5f, 1));
        // Sent first so that no change is pending and the version read below is the view's current
        // one. The assertions after it make sure that each round really runs the kind of chain it
        // names.
        view.SendPendingChanges();
        ASSERT_FALSE(view.HasPendingChangesInChain());
        ASSERT_TRUE(moved.IsPlain());
        ASSERT_EQ(view.IsPlain(), !scaled);
        Vector3f corners[4];
        // The corners in the world, read after the scale was set. Every case of this round shares
        // them, since the cases differ in the matrix alone.
        RectTransform_CUSTOM_GetWorldCornersInternal(content, corners);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ::ScrollViewSpace space{view.GetInstanceID(), view.GetChangeVersion(), {}};
            // Planted beside the view's present id and change version, so the call takes the
            // matrix for a kept one and uses it. This lets the test feed matrices that no real
            // view would have.
            std::memcpy(space.worldToLocal, c.m, sizeof c.m);
            const float* m = c.m;
            const float big = std::numeric_limits<float>::max();
            // Starting from the widest possible values, the first corner replaces both ends.
            Vector3f least(big, big, big), greatest(-big, -big, -big);
            for (const Vector3f& p : corners)
            {
                const float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
                const float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
                const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
                // The order of the arguments counts. std::min and std::max give their first
                // argument when the two compare equal or one is a NaN, so the newer corner wins: a
                // later zero replaces one of the other sign, and a number replaces an earlier NaN.
                least = Vector3f(std::min(x, least.x), std::min(y, least.y), std::min(z, least.z));
                greatest = Vector3f(std::max(x, greatest.x), std::max(y, greatest.y), std::max(z, greatest.z));
            }
            // The box as the managed Bounds builds it from the two corners.
            M::Bounds expected;
            // Starts as an empty box at the least corner and then grows to the greatest. The two
            // steps round differently from halving the corners' sum, and the last case is chosen
            // to show it.
            M::Bounds_ctor(&expected, M::Vector3{least.x, least.y, least.z}, M::Vector3{0, 0, 0});
            M::Bounds_Encapsulate(&expected, M::Vector3{greatest.x, greatest.y, greatest.z});
            AABB box;
            ScrollRect_CUSTOM_INTERNAL_CALL_ContentBoxInView(content, RectOf(*m_View), &space, nullptr, &box,
                                                             nullptr);
            const Vector3f& centre = box.GetCenter();
            const Vector3f& extent = box.GetExtent();
            EXPECT_EQ(std::memcmp(&box, &expected, sizeof box), 0)
                << centre.x << " " << centre.y << " " << centre.z << " / " << extent.x << " " << extent.y
                << " " << extent.z;
            // Had the call worked out the view's real matrix, it would have replaced the planted
            // one, and the box would have been compared for the wrong input.
            EXPECT_EQ(std::memcmp(space.worldToLocal, c.m, sizeof c.m), 0) << "the kept matrix used";
        }
    }
}

TEST_F(ScrollRectTest, NormalizedPositionsMapTheHiddenRangeAndIgnoreTinyChanges)
{
    UI::ScrollRect* scroll = MakeScroll(200, 600); // 400 hidden
    // The content starts with its top at the view's top, and fraction 1 is the top.
    EXPECT_FLOAT_EQ(UI::ScrollRect_get_verticalScrollFraction(scroll), 1);
    // Fraction 0.25 leaves three quarters of the hidden range above the view: 0.75 * 400 = 300.
    UI::ScrollRect_SetVerticalScrollFraction(scroll, 0.25f);
    EXPECT_NEAR(ContentAt().y, 300, 1e-3);
    EXPECT_NEAR(UI::ScrollRect_get_verticalScrollFraction(scroll), 0.25f, 1e-5);
    // Planted by hand to see which setter calls clear it, and on which axis.
    scroll->m_Velocity = M::Vector2{5, 7};
    UI::ScrollRect_SetVerticalScrollFraction(scroll, 0.25f - 0.00002f); // 0.008 units
    EXPECT_NEAR(ContentAt().y, 300, 1e-3);
    EXPECT_FLOAT_EQ(scroll->m_Velocity.y, 7) << "an ignored change keeps the velocity";
    UI::ScrollRect_SetVerticalScrollFraction(scroll, 0.25f - 0.0001f); // 0.04 units
    EXPECT_NEAR(ContentAt().y, 300.04f, 1e-3);
    // A change that is carried out stops the motion on its own axis and leaves the other axis
    // alone.
    EXPECT_FLOAT_EQ(scroll->m_Velocity.y, 0);
    EXPECT_FLOAT_EQ(scroll->m_Velocity.x, 5);
}

TEST_F(ScrollRectTest, TheWheelNegatesYAndTurnsToTheOnlyEnabledAxis)
{
    struct Case
    {
        bool horizontal;
        bool vertical;
        M::Vector2 wheel;
        M::Vector2 moved;
    };
    // With both axes on, a wheel y of -30 lifts the content by 30. With the vertical axis alone a
    // sideways 12 is used as y, but of 3 and -5 the larger, -5, counts and gives 5. With the
    // horizontal axis alone a y of 4 is negated and moves x by -4.
    for (const Case& c : {Case{true, true, {0, -30}, {0, 30}}, Case{false, true, {12, 0}, {0, 12}},
                          Case{false, true, {3, -5}, {0, 5}}, Case{true, false, {0, 4}, {-4, 0}}})
    {
        UI::ScrollRect* scroll = MakeScroll(600, 600);
        // Unrestricted, so that neither a clamp nor a spring alters the distances being checked.
        scroll->m_MovementType = UI::MovementType::Unrestricted;
        scroll->m_Horizontal = c.horizontal;
        scroll->m_Vertical = c.vertical;
        UI::PointerEventRecord* wheel = PointerAt(0, 0);
        wheel->scrollAmount = c.wheel;
        UI::ScrollRect_OnScrolled(scroll, wheel);
        EXPECT_FLOAT_EQ(ContentAt().x, c.moved.x) << c.wheel.x << "," << c.wheel.y;
        EXPECT_FLOAT_EQ(ContentAt().y, c.moved.y) << c.wheel.x << "," << c.wheel.y;
    }
}

TEST_F(ScrollRectTest, AnElasticOvershootStaysBelowTheViewHeightAndSpringsBackWithinASecond)
{
    for (float d : {10.0f, 200.0f, 20000.0f})
    {
        UI::ScrollRect* scroll = MakeScroll(200, 600);
        DragTo(scroll, -d, 5); // pulling down past the top
        // Pulled below the view's top the content's y is negative, so the sign is turned.
        const float overshoot = -ContentAt().y;
        EXPECT_GT(overshoot, 0) << d;
        // The view is 200 high, and even a pull of 20000 has to stay under that: the further the
        // drag, the less of it the content follows.
        EXPECT_LT(overshoot, 200) << d;
        Release(scroll);
        float t = 0;
        // About sixty frames without a drag, in which the spring alone moves the content.
        while (t < 1.0f)
        {
            Frame(scroll);
            t += 1.0f / 60;
        }
        // At most a hundredth of the overshoot may be left; the small constant covers rounding for
        // the shortest drag.
        EXPECT_LT(std::fabs(ContentAt().y), 0.01f * overshoot + 1e-3f) << d;
    }
}

TEST_F(ScrollRectTest, AReleaseInsideTheBoundsGlidesWithDecayingVelocityUntilBelowOneUnit)
{
    // 3800 units are hidden, so the glide ends by its decay and not at an edge.
    UI::ScrollRect* scroll = MakeScroll(200, 4000);
    DragTo(scroll, 100, 10);
    EXPECT_NEAR(ContentAt().y, 100, 1e-3);
    Release(scroll);
    const float dt = 1.0f / 60;
    // The expected velocity starts from the one the drag left and is then worked out separately
    // beside the scroll rect's own.
    float v = scroll->m_Velocity.y;
    ASSERT_GT(v, 100);
    int frames = 0;
    // The limit on frames turns a glide that doesn't stop into a failed check instead of an
    // endless loop.
    while (scroll->m_Velocity.y != 0 && frames < 2000)
    {
        const float before = ContentAt().y;
        Frame(scroll, dt);
        // The rate is what is left after one second: 0.135 raised to the frame's length, about
        // 0.967 for 1/60. Under 1 unit a second the velocity becomes exactly 0, which ends the
        // loop.
        v *= std::pow(0.135f, dt);
        if (std::fabs(v) < 1)
            v = 0;
        EXPECT_NEAR(scroll->m_Velocity.y, v, std::fabs(v) * 1e-3f + 1e-4f);
        // The content moves by the velocity after the decay, not by the one it had when the frame
        // began.
        EXPECT_NEAR(ContentAt().y - before, v * dt, 1e-2);
        ++frames;
    }
    EXPECT_LT(frames, 2000);
    const float stopped = ContentAt().y;
    Frame(scroll);
    EXPECT_FLOAT_EQ(ContentAt().y, stopped);
}

TEST_F(ScrollRectTest, GlidesOfOwnRatesShareFramesAndEachDecaysByItsOwnRateOverEachFrame)
{
    // Two rates side by side in every frame, the frame time changing between frames: each
    // velocity is its own rate to the power of that frame's time, to the last bit.
    const float rates[] = {0.135f, 0.5f};
    UI::ScrollRect* scrolls[2];
    float expected[2];
    for (int i = 0; i < 2; ++i)
    {
        // 39800 units are hidden. In these five frames, not 0.4 seconds together, a glide from
        // 5000 units a second covers less than 2000, so no edge comes into play.
        scrolls[i] = MakeScroll(200, 40000);
        scrolls[i]->m_DecelerationRate = rates[i];
        // Set directly and not by a drag, so both start from the same exact number.
        scrolls[i]->m_Velocity = M::Vector2{0, 5000};
        expected[i] = 5000;
    }
    for (const float seconds : {1.0f / 60, 1.0f / 60, 1.0f / 30, 0.25f, 1.0f / 60})
    {
        // The clock is stepped once for the two rects. The fixture's Frame would step it for each,
        // and they would no longer share a frame.
        m_Clock.now += int64_t(double(seconds) * 1e9);
        m_Time->Update();
        // Read back from the time manager and not taken from seconds: the clock counts whole
        // nanoseconds, so the delta may differ in its last bits, and the comparison below is to
        // the bit.
        const float dt = M::Time_get_unscaledDeltaTime();
        for (int i = 0; i < 2; ++i)
        {
            UI::ScrollRect_LateUpdate(scrolls[i]);
            expected[i] *= std::pow(rates[i], dt);
            EXPECT_EQ(std::bit_cast<uint32_t>(scrolls[i]->m_Velocity.y), std::bit_cast<uint32_t>(expected[i]))
                << "rate " << rates[i] << ", frame " << seconds;
        }
    }
}

TEST_F(ScrollRectTest, ADraggingFrameWithoutTimeKeepsTheVelocity)
{
    UI::ScrollRect* scroll = MakeScroll(200, 4000);
    DragTo(scroll, 60, 3);
    const M::Vector2 before = scroll->m_Velocity;
    ASSERT_GT(before.y, 0);
    // A further 30 units of drag arrive in a frame that then takes no time; 30 / 0 would make the
    // velocity infinite.
    UI::ScrollRect_OnDragged(scroll, PointerAt(0, 90));
    Frame(scroll, 0);
    EXPECT_TRUE(std::isfinite(scroll->m_Velocity.y));
    EXPECT_FLOAT_EQ(scroll->m_Velocity.y, before.y);
    // The drag itself isn't held up by the missing time: the content still goes to 90.
    EXPECT_FLOAT_EQ(ContentAt().y, 90);
}

TEST_F(ScrollRectTest, ClampedMovementKeepsTheContentCoveringTheView)
{
    UI::ScrollRect* scroll = MakeScroll(200, 600);
    scroll->m_MovementType = UI::MovementType::Clamped;
    // A pull of 150 below the top, which elastic movement would partly follow, gives nothing here.
    DragTo(scroll, -150, 5);
    EXPECT_FLOAT_EQ(ContentAt().y, 0) << "past the top";
    UI::ScrollRect_OnDragged(scroll, PointerAt(0, 1000));
    // 600 of content less 200 of view leaves 400 as the furthest position, however far the pointer
    // goes.
    EXPECT_FLOAT_EQ(ContentAt().y, 400) << "past the bottom";
    Release(scroll);
    // A fast glide towards the bottom edge stops there.
    UI::ScrollRect_set_scrollFraction(scroll, M::Vector2{0, 0.5f});
    // The glide starts at 200 and covers about 80 units in a frame, so it would pass the edge at
    // 400 in the third one; the remaining frames check that it stays there.
    scroll->m_Velocity = M::Vector2{0, 5000};
    for (int i = 0; i < 120; ++i)
    {
        Frame(scroll);
        EXPECT_LE(ContentAt().y, 400 + 1e-3f);
        EXPECT_GE(ContentAt().y, -1e-3f);
    }
}

TEST_F(ScrollRectTest, TheValueEventFiresOnceInFramesThatChangedOnly)
{
    UI::ScrollRect* scroll = MakeScroll(200, 4000);
    M::Events::SerializableEvent_AddListener<M::Vector2>(
        scroll->m_OnValueChanged,
        static_cast<M::Events::EventAction<M::Vector2>*>(quarn_delegate_new_native(
            M::Events::EventActionClass<M::Vector2>(), reinterpret_cast<QuarnMethodPointer>(&SeeFraction))));
    Frame(scroll); // the first frame records the starting state
    // Whatever the first frame sent is dropped, so the counts below start from a recorded state.
    ValueEvents() = 0;
    Frame(scroll);
    EXPECT_EQ(ValueEvents(), 0) << "nothing changed";
    UI::ScrollRect_OnDragBegun(scroll, PointerAt(0, 0));
    UI::ScrollRect_OnDragged(scroll, PointerAt(0, 10));
    UI::ScrollRect_OnDragged(scroll, PointerAt(0, 20));
    // The two drags move the content at once, but the event waits for the late update, which
    // compares with the last recorded state. Hence one event for both.
    Frame(scroll);
    EXPECT_EQ(ValueEvents(), 1) << "two moves in one frame";
    Frame(scroll);
    EXPECT_EQ(ValueEvents(), 1) << "held still while dragging";
}

// The values the bars sent, in order, so that a test can check both what was sent and how often.
// It is shared by all bars of a test and cleared in SetUp.
std::vector<float>& BarValues()
{
    static std::vector<float> s_Values;
    return s_Values;
}
void SeeBarValue(float value)
{
    BarValues().push_back(value);
}

// Keeps the scroll fixture's clock and helpers, so bars can be tested alone or bound to a scroll
// rect.
class ScrollbarTest : public ScrollRectTest
{
protected:
    void SetUp() override
    {
        ScrollRectTest::SetUp();
        BarValues().clear();
    }
    /// A bar of the size with a handle that fills its parent's band, under parent when given.
    UI::Scrollbar* MakeBar(UI::ScrollbarDirection direction, float width, float height, GameObject* parent = nullptr)
    {
        GameObject& go = MakeUIObject("Bar", width, height, parent);
        // The handle has no size of its own: its extent comes from the anchors, which the bar
        // sets.
        GameObject& handle = MakeUIObject("Handle", 0, 0, &go);
        auto* bar = Wrapper<UI::Scrollbar>(AddToolkitComponent(go, QuarnClassOf<UI::Scrollbar>));
        UI::Scrollbar_set_direction(bar, direction);
        UI::Scrollbar_set_handleRect(bar, RectOf(handle));
        // Added after the direction and the handle are set, so those calls leave nothing in the
        // recorded values.
        M::Events::SerializableEvent_AddListener<float>(
            bar->m_OnValueChanged,
            static_cast<M::Events::EventAction<float>*>(quarn_delegate_new_native(
                M::Events::EventActionClass<float>(), reinterpret_cast<QuarnMethodPointer>(&SeeBarValue))));
        return bar;
    }
    // The handle's anchors as least x, least y, greatest x, greatest y, in fractions of its
    // parent. Anchors aren't affected by the bar's size in units, so the expected numbers hold for
    // a bar of any length.
    static std::vector<float> Band(UI::Scrollbar* bar)
    {
        const M::Vector2 lo = M::RectTransform_get_anchorMin(bar->m_HandleRect);
        const M::Vector2 hi = M::RectTransform_get_anchorMax(bar->m_HandleRect);
        return {lo.x, lo.y, hi.x, hi.y};
    }
    // The object's own flag, which is what the scroll rect switches; an inactive parent doesn't
    // change it.
    static bool ActiveSelf(UI::Scrollbar* bar) { return M::GameObject_get_activeSelf(M::Component_get_gameObject(bar)); }
};

TEST_F(ScrollbarTest, StepsSnapHalvesToEvenAndAnUnchangedStepSendsNothing)
{
    UI::Scrollbar* bar = MakeBar(UI::ScrollbarDirection::LeftToRight, 200, 20);
    // Five steps are the values 0, 0.25, 0.5, 0.75 and 1, so an input is multiplied by 4 and
    // rounded.
    UI::Scrollbar_set_numberOfSteps(bar, 5);
    struct Case
    {
        float input;
        float stepped;
    };
    // 0.375 * 4 = 1.5 goes to the even 2, giving 0.5, while 0.125 * 4 = 0.5 goes to the even 0.
    // Then 2.4 goes to 2 and 3.6 to 4, and -3 is first clamped to 0.
    for (const Case& c : {Case{0.375f, 0.5f}, Case{0.125f, 0}, Case{0.6f, 0.5f}, Case{0.9f, 1}, Case{-3, 0}})
    {
        UI::Scrollbar_set_value(bar, c.input);
        EXPECT_FLOAT_EQ(UI::Scrollbar_get_value(bar), c.stepped) << c.input;
    }
    UI::Scrollbar_set_value(bar, 0.5f);
    BarValues().clear();
    const std::vector<float> band = Band(bar);
    UI::Scrollbar_set_value(bar, 0.55f); // steps to the current 0.5
    // The raw input is kept though the stepped value stays at 0.5; the changes of step count below
    // start from this 0.55.
    EXPECT_FLOAT_EQ(bar->m_Value, 0.55f);
    EXPECT_TRUE(BarValues().empty());
    EXPECT_EQ(Band(bar), band);
    // New steps re-apply the raw value; the event compares the old raw value with the new
    // stepped one, so back to continuous only the handle follows.
    UI::Scrollbar_set_numberOfSteps(bar, 3);
    // With three steps 0.55 * 2 = 1.1 rounds to 1, giving 0.5. That differs from the raw 0.55, so
    // one event goes out. With no steps the raw value is compared with itself, and nothing is
    // sent.
    EXPECT_EQ(BarValues(), std::vector<float>{0.5f});
    UI::Scrollbar_set_numberOfSteps(bar, 0);
    EXPECT_EQ(BarValues(), std::vector<float>{0.5f});
    // The handle starts at the value times the part of the track it leaves free; with a size of
    // 0.2 that is 0.55 * 0.8 = 0.44.
    EXPECT_FLOAT_EQ(Band(bar)[0], 0.55f * 0.8f);
}

TEST_F(ScrollbarTest, TheHandleBandFollowsDirectionAndAFullSizeIgnoresDrags)
{
    UI::Scrollbar* up = MakeBar(UI::ScrollbarDirection::BottomToTop, 20, 200);
    UI::Scrollbar_set_value(up, 0.5f);
    // From 0.5 * 0.8 = 0.4 up to 0.4 + 0.2 = 0.6 along y, and across the whole width.
    EXPECT_EQ(Band(up), (std::vector<float>{0, 0.4f, 1, 0.6f}));
    UI::Scrollbar* down = MakeBar(UI::ScrollbarDirection::TopToBottom, 20, 200);
    UI::Scrollbar_set_value(down, 0.25f);
    // Measured from the top: 0.25 * 0.8 = 0.2 is left free above, so the handle reaches from 0.6
    // to 0.8. The comparison is exact, so the subtractions are written out for their rounding.
    EXPECT_EQ(Band(down), (std::vector<float>{0, 1 - 0.2f - 0.2f, 1, 1 - 0.2f}));

    UI::Scrollbar* full = MakeBar(UI::ScrollbarDirection::LeftToRight, 200, 20);
    // A size of 1 leaves 1 - 1 = 0 of the track free. A drag has no distance to be measured
    // against, so the value must stay and no event may go out.
    UI::Scrollbar_set_size(full, 1);
    EXPECT_EQ(Band(full), (std::vector<float>{0, 0, 1, 1}));
    BarValues().clear();
    UI::Scrollbar_OnDragBegun(full, PointerAt(0, 0));
    UI::Scrollbar_OnDragged(full, PointerAt(80, 0));
    EXPECT_FLOAT_EQ(UI::Scrollbar_get_value(full), 0);
    EXPECT_TRUE(BarValues().empty());
}

TEST_F(ScrollbarTest, DraggingTheHandleSetsTheValueAlongTheTrack)
{
    UI::Scrollbar* bar = MakeBar(UI::ScrollbarDirection::LeftToRight, 200, 20);
    // The handle spans x -100..-60 at value 0; grabbing its centre and moving 80 covers half of
    // the 160 track.
    UI::Scrollbar_OnDragBegun(bar, PointerAt(-80, 0));
    EXPECT_NEAR(bar->m_Offset.x, 0, 1e-4);
    UI::Scrollbar_OnDragged(bar, PointerAt(0, 0));
    // The handle's left edge comes to -20, which is 80 from the track's start at -100, and 80 /
    // 160 = 0.5.
    EXPECT_NEAR(UI::Scrollbar_get_value(bar), 0.5f, 1e-5);
}

TEST_F(ScrollbarTest, APressBelowTheHandlePagesDownOncePerFrameUntilReleased)
{
    UI::Scrollbar* bar = MakeBar(UI::ScrollbarDirection::BottomToTop, 20, 200);
    UI::Scrollbar_set_value(bar, 1); // handle over y 60..100
    // Setting the value to 1 has sent an event of its own, which doesn't belong to the paging
    // counted below.
    BarValues().clear();
    UI::PointerEventRecord* press = PointerAt(0, -90);
    UI::Selectable_HandlePointerDown(bar, press);
    // The press pages at once, before a frame has passed: 1 less the handle's size of 0.2 is 0.8.
    std::vector<float> seen{UI::Scrollbar_get_value(bar)};
    for (int frame = 0; frame < 2; ++frame)
    {
        // One end-of-frame update stands for one frame and brings one more page, to 0.6 and then
        // 0.4.
        GetDelayedCallManager()->Update(kEndOfFrame);
        seen.push_back(UI::Scrollbar_get_value(bar));
    }
    UI::Selectable_HandlePointerUp(bar, press);
    // Two further updates after the release would bring the value to 0 if the paging were still
    // going.
    GetDelayedCallManager()->Update(kEndOfFrame);
    GetDelayedCallManager()->Update(kEndOfFrame);
    seen.push_back(UI::Scrollbar_get_value(bar));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NEAR(seen[0], 0.8f, 1e-6);
    EXPECT_NEAR(seen[1], 0.6f, 1e-6);
    EXPECT_NEAR(seen[2], 0.4f, 1e-6);
    EXPECT_NEAR(seen[3], 0.4f, 1e-6) << "released";
    // One event per page; the two updates after the release add none.
    EXPECT_EQ(BarValues().size(), 3u);
}

TEST_F(ScrollbarTest, AutomaticNavigationStepsTheValueAlongTheBarsAxis)
{
    UI::Scrollbar* bar = MakeBar(UI::ScrollbarDirection::LeftToRight, 200, 20);
    UI::Scrollbar_set_value(bar, 0.5f);
    UI::MoveEventRecord* move = UI::NewMoveEventRecord(nullptr);
    // A move along the axis changes the value by 0.1: left from 0.5 to 0.4, then right twice to
    // 0.6. The one record is used again with another direction.
    move->direction = UI::MoveDirection::Left;
    UI::Selectable_HandleMove(bar, move);
    EXPECT_NEAR(UI::Scrollbar_get_value(bar), 0.4f, 1e-6);
    move->direction = UI::MoveDirection::Right;
    UI::Selectable_HandleMove(bar, move);
    UI::Selectable_HandleMove(bar, move);
    EXPECT_NEAR(UI::Scrollbar_get_value(bar), 0.6f, 1e-6);
    move->direction = UI::MoveDirection::Up; // off the axis: the selectable's handling
    UI::Selectable_HandleMove(bar, move);
    // Up doesn't lie along a horizontal bar, so the value stays at 0.6.
    EXPECT_NEAR(UI::Scrollbar_get_value(bar), 0.6f, 1e-6);
}

TEST_F(ScrollbarTest, TheBoundBarAndTheContentMoveEachOtherUntilTheBarIsReplaced)
{
    UI::ScrollRect* scroll = MakeScroll(200, 600);
    UI::Scrollbar* bar = MakeBar(UI::ScrollbarDirection::BottomToTop, 20, 200);
    UI::ScrollRect_set_verticalScrollbar(scroll, bar);
    UI::Scrollbar_set_value(bar, 0.25f);
    // The bar's value is the scroll fraction, so 0.25 puts the content at 0.75 * 400 = 300. No
    // frame is run: the bar moves the content through its value event.
    EXPECT_NEAR(ContentAt().y, 300, 1e-3);
    UI::ScrollRect_SetVerticalScrollFraction(scroll, 0.5f);
    // In the other direction the check waits for the late update, which brings the bar in line
    // with the content.
    Frame(scroll);
    EXPECT_NEAR(UI::Scrollbar_get_value(bar), 0.5f, 1e-5);
    // The handle's size is the share of the content in view, 200 of 600.
    EXPECT_NEAR(UI::Scrollbar_get_size(bar), 200.0f / 600, 1e-5);

    UI::Scrollbar* other = MakeBar(UI::ScrollbarDirection::BottomToTop, 20, 200);
    UI::ScrollRect_set_verticalScrollbar(scroll, other);
    UI::Scrollbar_set_value(bar, 1);
    // The content stays at 0.5 * 400 = 200, so the replaced bar's listener was taken off when the
    // new bar was set.
    EXPECT_NEAR(ContentAt().y, 200, 1e-3) << "the old bar moves nothing";
    UI::Scrollbar_set_value(other, 1);
    EXPECT_NEAR(ContentAt().y, 0, 1e-3);
}

TEST_F(ScrollbarTest, AnElasticOvershootShrinksTheHandleByIt)
{
    UI::ScrollRect* scroll = MakeScroll(200, 600);
    UI::Scrollbar* bar = MakeBar(UI::ScrollbarDirection::BottomToTop, 20, 200);
    UI::ScrollRect_set_verticalScrollbar(scroll, bar);
    DragTo(scroll, -120, 4);
    // How far the content's top hangs below the view's. That much of the view shows no content, so
    // the handle stands for 200 - d instead of 200.
    const float d = -ContentAt().y;
    ASSERT_GT(d, 0);
    EXPECT_NEAR(UI::Scrollbar_get_size(bar), (200 - d) / 600, 1e-5);
}

TEST_F(ScrollbarTest, ALoneBarOnEitherAxisFollowsTheGlideAndHidesInTheLateUpdate)
{
    for (const int axis : {0, 1})
    {
        SCOPED_TRACE(axis == 0 ? "horizontal" : "vertical");
        UI::ScrollRect* scroll = MakeScroll(600, 600);
        UI::Scrollbar* bar = axis == 0 ? MakeBar(UI::ScrollbarDirection::LeftToRight, 200, 20)
                                       : MakeBar(UI::ScrollbarDirection::BottomToTop, 20, 200);
        if (axis == 0)
            UI::ScrollRect_set_horizontalScrollbar(scroll, bar);
        else
            UI::ScrollRect_set_verticalScrollbar(scroll, bar);
        // Brings the bar in line with the content first, so the difference checked below comes
        // from the glide.
        Frame(scroll);
        const float before = UI::Scrollbar_get_value(bar);
        // Left for x and up for y: from the top-left start these lead into the hidden range, where
        // the elastic edge doesn't pull back.
        scroll->m_Velocity = axis == 0 ? M::Vector2{-600, 0} : M::Vector2{0, 600};
        Frame(scroll);
        EXPECT_NE(UI::Scrollbar_get_value(bar), before) << "the glide moves the bar";
        if (axis == 0)
            UI::ScrollRect_set_horizontalScrollbarVisibility(scroll, UI::ScrollbarVisibility::AutoHide);
        else
            UI::ScrollRect_set_verticalScrollbarVisibility(scroll, UI::ScrollbarVisibility::AutoHide);
        // Shrinks the content below the view's 200 on the tested axis alone; the other keeps its
        // 600 and could still scroll, which must not keep this bar visible.
        M::RectTransform_set_sizeDelta(RectOf(*m_ContentObject),
                                       axis == 0 ? M::Vector2{150, 600} : M::Vector2{600, 150});
        // Refreshes the bounds for the new size. The late update after it decides the visibility
        // from them.
        UI::ScrollRect_Rebuild(scroll, UI::CanvasUpdatePhase::AfterLayout);
        Frame(scroll);
        EXPECT_FALSE(ActiveSelf(bar)) << "nothing left to scroll on its axis";
    }
}
TEST_F(ScrollbarTest, AutoHideFollowsTheNeedToScrollAndPermanentNeverTouchesTheBar)
{
    UI::ScrollRect* scroll = MakeScroll(200, 150);
    UI::Scrollbar* hidden = MakeBar(UI::ScrollbarDirection::BottomToTop, 20, 200);
    UI::Scrollbar* kept = MakeBar(UI::ScrollbarDirection::LeftToRight, 200, 20);
    UI::ScrollRect_set_verticalScrollbar(scroll, hidden);
    UI::ScrollRect_set_horizontalScrollbar(scroll, kept);
    UI::ScrollRect_set_verticalScrollbarVisibility(scroll, UI::ScrollbarVisibility::AutoHide);
    // Switched off by hand, so that a scroll rect which managed permanent bars too would give
    // itself away by switching it on.
    M::GameObject_SetActive(M::Component_get_gameObject(kept), false);
    Frame(scroll);
    EXPECT_FALSE(ActiveSelf(hidden));
    // Each growth goes through the layout pass's bounds before the next late update.
    M::RectTransform_set_sizeDelta(RectOf(*m_ContentObject), M::Vector2{200, 200.005f});
    UI::ScrollRect_Rebuild(scroll, UI::CanvasUpdatePhase::AfterLayout);
    Frame(scroll);
    EXPECT_FALSE(ActiveSelf(hidden)) << "within the margin";
    // The content now sticks out by 0.02 instead of 0.005; the margin lies between the two and
    // keeps rounding from bringing a bar on.
    M::RectTransform_set_sizeDelta(RectOf(*m_ContentObject), M::Vector2{200, 200.02f});
    UI::ScrollRect_Rebuild(scroll, UI::CanvasUpdatePhase::AfterLayout);
    Frame(scroll);
    EXPECT_TRUE(ActiveSelf(hidden));
    EXPECT_FALSE(ActiveSelf(kept)) << "permanent: left as it was";
}

TEST_F(ScrollbarTest, ExpandingViewportMakesRoomForAVerticalBarThatAHorizontalOneBroughtOn)
{
    // The content is 300 wide, so the 200 wide viewport needs a horizontal bar. That bar takes 20
    // of the height, and the 190 that fitted in 200 no longer fits in 180, so the vertical bar is
    // needed as well.
    UI::ScrollRect* scroll = MakeScroll(300, 190);
    GameObject& viewport = MakeUIObject("Viewport", 200, 200, m_View);
    // The content moves under the viewport with its local position kept, so it hangs from the
    // viewport's top-left as it did from the view's.
    m_ContentObject->GetTransform().SetParent(&viewport.GetTransform(), false);
    UI::ScrollRect_set_viewport(scroll, RectOf(viewport));
    // Both bars are children of the scroll rect's own object, beside the viewport, which is the
    // arrangement the expansion is tested in.
    UI::Scrollbar* v = MakeBar(UI::ScrollbarDirection::BottomToTop, 20, 200, m_View);
    UI::Scrollbar* h = MakeBar(UI::ScrollbarDirection::LeftToRight, 200, 20, m_View);
    UI::ScrollRect_set_verticalScrollbar(scroll, v);
    UI::ScrollRect_set_horizontalScrollbar(scroll, h);
    UI::ScrollRect_set_verticalScrollbarVisibility(scroll, UI::ScrollbarVisibility::AutoHideAndExpandViewport);
    UI::ScrollRect_set_horizontalScrollbarVisibility(scroll, UI::ScrollbarVisibility::AutoHideAndExpandViewport);
    // This phase works out whether the bars expand the viewport. The layout calls below rely on
    // those flags, hence the assertion.
    UI::ScrollRect_Rebuild(scroll, UI::CanvasUpdatePhase::BeforeLayout);
    ASSERT_TRUE(scroll->m_HSliderExpand && scroll->m_VSliderExpand);
    // Horizontal before vertical, as a layout pass runs them. The width must already allow for the
    // vertical bar, although the content's height alone didn't call for it.
    UI::ScrollRect_ApplyHorizontalLayout(scroll);
    UI::ScrollRect_ApplyVerticalLayout(scroll);
    const M::Vector2 room = M::RectTransform_get_sizeDelta(RectOf(viewport));
    // The viewport gives up 20 on each axis, the thickness of the bar lying across that axis.
    EXPECT_FLOAT_EQ(room.x, -20);
    EXPECT_FLOAT_EQ(room.y, -20);
    // Each bar is also shortened by the other's thickness, so that the two don't overlap in the
    // corner where they meet.
    EXPECT_FLOAT_EQ(M::RectTransform_get_sizeDelta(M::AsExistingRectTransform(M::Component_get_transform(h))).x, -20);
    EXPECT_FLOAT_EQ(M::RectTransform_get_sizeDelta(M::AsExistingRectTransform(M::Component_get_transform(v))).y, -20);
}
} // namespace
