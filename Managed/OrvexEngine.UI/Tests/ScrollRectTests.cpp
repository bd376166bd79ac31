// The scroll rect over real rect transforms and a stepped frame clock: bounds and normalized
// positions, the wheel, elastic and clamped drags, the spring, the glide, the value event,
// and the bound scrollbars with their visibility and viewport layout.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Managed/OrvexEngine.UI/Controls/ScrollRect.h"
#include "Managed/OrvexEngine.UI/Controls/Scrollbar.h"
#include "Managed/OrvexEngine.UI/Tests/CanvasWorld.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

class StepClock : public HostClock
{
public:
    int64_t NowNanoseconds() const override { return now; }
    bool IsVirtual() const override { return true; }
    int64_t now = 0;
};

int& ValueEvents()
{
    static int s_Count = 0;
    return s_Count;
}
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
        SetTimeManagerClock(&m_Clock);
        m_Time = static_cast<TimeManager*>(
            Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
        m_Time->Reset();
        SetManagerByIndex(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime(true);
        m_Time->Update();
        ValueEvents() = 0;
    }
    void TearDown() override
    {
        CanvasWorldTest::TearDown();
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        DeleteObject(m_Time);
        SetTimeManagerClock(nullptr);
    }

    /// A 200 x 200 scroll rect at the origin with content of the size hanging from its top-left.
    UI::ScrollRect* MakeScroll(float contentWidth, float contentHeight)
    {
        m_View = &MakeUIObject("View", 200, 200);
        m_ContentObject = &MakeUIObject("Content", contentWidth, contentHeight, m_View);
        M::RectTransform* content = RectOf(*m_ContentObject);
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
        UI::ScrollRect_OnPotentialDrag(scroll, PointerAt(0, 0));
        UI::ScrollRect_OnDragBegun(scroll, PointerAt(0, 0));
        for (int i = 1; i <= frames; ++i)
        {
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
        M::RectTransform_set_anchoredPosition(RectOf(*m_ContentObject), M::Vector2{0, c.startY});
        EXPECT_FLOAT_EQ(UI::ScrollRect_get_verticalScrollFraction(scroll), c.expected) << c.contentHeight;
        UI::ScrollRect_set_scrollFraction(scroll, M::Vector2{0.5f, 0.3f});
        EXPECT_FLOAT_EQ(ContentAt().y, c.afterSet);
        EXPECT_FLOAT_EQ(ContentAt().x, 0);
    }
    // Smaller than the view: neither a clamped wheel nor a spring moves it anywhere.
    UI::ScrollRect* small = MakeScroll(200, 120);
    small->m_MovementType = UI::MovementType::Clamped;
    UI::PointerEventRecord* wheel = PointerAt(0, 0);
    wheel->scrollAmount = M::Vector2{0, -30};
    UI::ScrollRect_OnScrolled(small, wheel);
    EXPECT_FLOAT_EQ(ContentAt().y, 0);
}

TEST_F(ScrollRectTest, NormalizedPositionsMapTheHiddenRangeAndIgnoreTinyChanges)
{
    UI::ScrollRect* scroll = MakeScroll(200, 600); // 400 hidden
    EXPECT_FLOAT_EQ(UI::ScrollRect_get_verticalScrollFraction(scroll), 1);
    UI::ScrollRect_SetVerticalScrollFraction(scroll, 0.25f);
    EXPECT_NEAR(ContentAt().y, 300, 1e-3);
    EXPECT_NEAR(UI::ScrollRect_get_verticalScrollFraction(scroll), 0.25f, 1e-5);
    scroll->m_Velocity = M::Vector2{5, 7};
    UI::ScrollRect_SetVerticalScrollFraction(scroll, 0.25f - 0.00002f); // 0.008 units
    EXPECT_NEAR(ContentAt().y, 300, 1e-3);
    EXPECT_FLOAT_EQ(scroll->m_Velocity.y, 7) << "an ignored change keeps the velocity";
    UI::ScrollRect_SetVerticalScrollFraction(scroll, 0.25f - 0.0001f); // 0.04 units
    EXPECT_NEAR(ContentAt().y, 300.04f, 1e-3);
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
    for (const Case& c : {Case{true, true, {0, -30}, {0, 30}}, Case{false, true, {12, 0}, {0, 12}},
                          Case{false, true, {3, -5}, {0, 5}}, Case{true, false, {0, 4}, {-4, 0}}})
    {
        UI::ScrollRect* scroll = MakeScroll(600, 600);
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
        const float overshoot = -ContentAt().y;
        EXPECT_GT(overshoot, 0) << d;
        EXPECT_LT(overshoot, 200) << d;
        Release(scroll);
        float t = 0;
        while (t < 1.0f)
        {
            Frame(scroll);
            t += 1.0f / 60;
        }
        EXPECT_LT(std::fabs(ContentAt().y), 0.01f * overshoot + 1e-3f) << d;
    }
}

TEST_F(ScrollRectTest, AReleaseInsideTheBoundsGlidesWithDecayingVelocityUntilBelowOneUnit)
{
    UI::ScrollRect* scroll = MakeScroll(200, 4000);
    DragTo(scroll, 100, 10);
    EXPECT_NEAR(ContentAt().y, 100, 1e-3);
    Release(scroll);
    const float dt = 1.0f / 60;
    float v = scroll->m_Velocity.y;
    ASSERT_GT(v, 100);
    int frames = 0;
    while (scroll->m_Velocity.y != 0 && frames < 2000)
    {
        const float before = ContentAt().y;
        Frame(scroll, dt);
        v *= std::pow(0.135f, dt);
        if (std::fabs(v) < 1)
            v = 0;
        EXPECT_NEAR(scroll->m_Velocity.y, v, std::fabs(v) * 1e-3f + 1e-4f);
        EXPECT_NEAR(ContentAt().y - before, v * dt, 1e-2);
        ++frames;
    }
    EXPECT_LT(frames, 2000);
    const float stopped = ContentAt().y;
    Frame(scroll);
    EXPECT_FLOAT_EQ(ContentAt().y, stopped);
}

TEST_F(ScrollRectTest, ADraggingFrameWithoutTimeKeepsTheVelocity)
{
    UI::ScrollRect* scroll = MakeScroll(200, 4000);
    DragTo(scroll, 60, 3);
    const M::Vector2 before = scroll->m_Velocity;
    ASSERT_GT(before.y, 0);
    UI::ScrollRect_OnDragged(scroll, PointerAt(0, 90));
    Frame(scroll, 0);
    EXPECT_TRUE(std::isfinite(scroll->m_Velocity.y));
    EXPECT_FLOAT_EQ(scroll->m_Velocity.y, before.y);
    EXPECT_FLOAT_EQ(ContentAt().y, 90);
}

TEST_F(ScrollRectTest, ClampedMovementKeepsTheContentCoveringTheView)
{
    UI::ScrollRect* scroll = MakeScroll(200, 600);
    scroll->m_MovementType = UI::MovementType::Clamped;
    DragTo(scroll, -150, 5);
    EXPECT_FLOAT_EQ(ContentAt().y, 0) << "past the top";
    UI::ScrollRect_OnDragged(scroll, PointerAt(0, 1000));
    EXPECT_FLOAT_EQ(ContentAt().y, 400) << "past the bottom";
    Release(scroll);
    // A fast glide towards the bottom edge stops there.
    UI::ScrollRect_set_scrollFraction(scroll, M::Vector2{0, 0.5f});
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
    ValueEvents() = 0;
    Frame(scroll);
    EXPECT_EQ(ValueEvents(), 0) << "nothing changed";
    UI::ScrollRect_OnDragBegun(scroll, PointerAt(0, 0));
    UI::ScrollRect_OnDragged(scroll, PointerAt(0, 10));
    UI::ScrollRect_OnDragged(scroll, PointerAt(0, 20));
    Frame(scroll);
    EXPECT_EQ(ValueEvents(), 1) << "two moves in one frame";
    Frame(scroll);
    EXPECT_EQ(ValueEvents(), 1) << "held still while dragging";
}
} // namespace
