/*
 * Feeds made-up touches into the touch input code and checks what each frame publishes. Begin,
 * Move and End alter a HostTouch and pass it, with the set of fingers still down, to
 * UpdateTouchesFromEvent, which gathers the changes in slots. ProcessTouchFrame then marks the
 * frame boundary: it publishes the slots for GetTouch and drives the emulated mouse, whose output
 * lands in RecordingServices. A test therefore sends its callbacks first and reads results only
 * after ProcessTouchFrame.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <vector>

#include "Platform/Host/HostView.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Plays the engine's side: mouse values are stored and read back, while key changes and GUI events
// are recorded for the tests. Mouse simulation is on, so touches drive the mouse as well.
class RecordingServices : public TouchInputServices
{
public:
    bool IsMouseSimulationEnabled() override { return true; }
    void SetKeyState(int key, bool down) override
    {
        // A key gets an entry only once it has been set, so count() can tell a key that was never
        // touched from one that was released.
        keys[key] = down;
        keyLog.push_back(down ? key : -key);
    }
    Vector2f GetMousePosition() override { return mouse; }
    void SetMousePosition(const Vector2f& p) override { mouse = p; }
    Vector2f GetMouseDelta() override { return delta; }
    void SetMouseDelta(const Vector2f& d) override { delta = d; }
    Vector2f GetMouseScrollDelta() override { return scroll; }
    void SetMouseScrollDelta(const Vector2f& d) override { scroll = d; }
    void QueueGUIEvent(const EmulatedMouseEvent& e) override { events.push_back(e); }
    float GetScreenWidth() override { return 640; }
    float GetScreenHeight() override { return 1136; }
    HostView* GetMainView() override { return mainView; }

    std::map<int, bool> keys;
    std::vector<int> keyLog;
    Vector2f mouse, delta, scroll;
    std::vector<EmulatedMouseEvent> events;
    HostView* mainView = nullptr;
};

// A 320 x 568 point view on a 640 x 1136 pixel screen: one point is two pixels and y
// flips, so view (10, 20) is screen (20, 1096).
class TouchInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.mainView = &view;
        SetTouchInputServices(&services);
        InitTouchInput();
    }
    void TearDown() override
    {
        ResetTouchSlots();
        SetTouchInputServices(nullptr);
        for (HostView* v : {&view, &other})
            RemoveViewTouchMode(v);
    }

    // Puts a finger down and returns it for later moves. The previous location equals the current
    // one, so the start carries no movement, and the touch joins the down set before it is sent,
    // since a tracked touch missing from that set counts as vanished.
    HostTouchRef Begin(double x, double y, HostView* in = nullptr, HostTouchType type = kHostTouchDirect)
    {
        auto t = std::make_shared<HostTouch>();
        t->view = in ? in : &view;
        t->windowLocation = t->previousWindowLocation = {x, y};
        t->type = type;
        t->timestamp = now;
        down.push_back(t);
        Send(t, kHostTouchBegan);
        return t;
    }
    void Move(const HostTouchRef& t, double x, double y, HostTouchPhase phase = kHostTouchMoved)
    {
        // The old location is kept as the previous one, so that the move has a distance to report.
        t->previousWindowLocation = t->windowLocation;
        t->windowLocation = {x, y};
        Send(t, phase);
    }
    void End(const HostTouchRef& t, HostTouchPhase phase = kHostTouchEnded)
    {
        // Sent while the touch is still in the down set; erased first, it would look like a touch
        // the platform had lost instead of one that ended.
        Send(t, phase);
        down.erase(std::find(down.begin(), down.end(), t));
    }
    void Send(const HostTouchRef& t, HostTouchPhase phase)
    {
        t->phase = phase;
        // Tests raise now between callbacks to produce time deltas.
        t->timestamp = now;
        UpdateTouchesFromEvent({t}, down);
    }
    TouchRecord Published(uint32_t i)
    {
        TouchRecord r{};
        EXPECT_TRUE(GetTouch(i, r));
        return r;
    }

    RecordingServices services;
    HostView view{MakeHostRect(0, 0, 320, 568)};
    HostView other{MakeHostRect(0, 0, 160, 284)};
    HostTouchSet down;
    double now = 1.0;
};

TEST_F(TouchInputTest, BeganAndEndedBetweenFramesArePublishedInTwoFrames)
{
    auto t = Begin(10, 20);
    Move(t, 15, 20);
    End(t);
    // Three callbacks came before this frame, but a slot publishes one phase at a time: began goes
    // out now and ended waits as the pending phase.
    ProcessTouchFrame();
    ASSERT_EQ(GetTouchCount(), 1u);
    EXPECT_EQ(Published(0).phase, kHostTouchBegan);
    EXPECT_EQ(GetTouchSlot(0).pendingPhase, kHostTouchEnded);

    ProcessTouchFrame();
    ASSERT_EQ(GetTouchCount(), 1u);
    const TouchRecord r = Published(0);
    EXPECT_EQ(r.phase, kHostTouchEnded);
    EXPECT_EQ(r.positionDelta, Vector2f(0, 0));
    EXPECT_FALSE(GetTouchSlot(0).touch) << "ended fingers are freed once published";

    ProcessTouchFrame();
    EXPECT_EQ(GetTouchCount(), 0u);
    // The high-water mark drops back too once no slot is in use.
    EXPECT_EQ(GetTouchSlotHighWater(), 0u);
}

TEST_F(TouchInputTest, CallbacksOfOneFrameFoldIntoOnePhase)
{
    auto t = Begin(10, 20);
    ProcessTouchFrame();

    now = 1.25;
    // Even the callback marked stationary adds its distance. From x 10 to 20 is 10 points, or 20
    // pixels; y goes down 2 points, which is -4 pixels on the flipped axis. The time delta runs
    // from 1.0 to 1.5.
    Move(t, 12, 20, kHostTouchStationary);
    Move(t, 14, 22);
    now = 1.5;
    Move(t, 20, 22);
    ProcessTouchFrame();
    TouchRecord r = Published(0);
    EXPECT_EQ(r.phase, kHostTouchMoved) << "moved after stationary in one frame";
    EXPECT_EQ(r.position, Vector2f(40, 1136 - 44));
    EXPECT_EQ(r.rawPosition, Vector2f(20, 22));
    EXPECT_EQ(r.positionDelta, Vector2f(20, -4)) << "deltas of the frame's callbacks add up";
    EXPECT_FLOAT_EQ(r.timeDelta, 0.5f);

    ProcessTouchFrame();
    r = Published(0);
    EXPECT_EQ(r.phase, kHostTouchStationary);
    EXPECT_EQ(r.positionDelta, Vector2f(0, 0));
    EXPECT_FLOAT_EQ(r.timeDelta, 0.5f) << "a stationary finger keeps the last measured time delta";
}

TEST_F(TouchInputTest, NewFingerTakesTheLowestFreeSlot)
{
    auto a = Begin(1, 1);
    auto b = Begin(2, 2);
    ProcessTouchFrame();
    EXPECT_EQ(Published(0).fingerId, 0);
    EXPECT_EQ(Published(1).fingerId, 1);

    End(a);
    // One frame publishes the end and frees slot 0, the next shows it gone. The other finger holds
    // slot 1 throughout, so the new one gets slot 0.
    ProcessTouchFrame();
    ProcessTouchFrame();
    auto c = Begin(3, 3);
    ProcessTouchFrame();
    ASSERT_EQ(GetTouchCount(), 2u);
    EXPECT_EQ(Published(0).fingerId, 0) << "the lifted finger's ID is reused";
    EXPECT_EQ(Published(0).rawPosition, Vector2f(3, 3));
    EXPECT_EQ(Published(1).fingerId, 1);
}

TEST_F(TouchInputTest, The129thFingerIsNotTracked)
{
    LogCapture log;
    for (int i = 0; i < kMaxTouchSlots; ++i)
        Begin(i, i);
    EXPECT_FALSE(log.Contains("Out of free touches!"));
    // Every slot is taken now, so this finger is refused with the message and the published count
    // stays at kMaxTouchSlots.
    Begin(200, 200);
    EXPECT_TRUE(log.Contains("Out of free touches!"));
    ProcessTouchFrame();
    EXPECT_EQ(GetTouchCount(), uint32_t(kMaxTouchSlots));
    TouchRecord r;
    EXPECT_FALSE(GetTouch(kMaxTouchSlots, r));
}

TEST_F(TouchInputTest, VanishedTouchIsCancelledAndPublishedOnce)
{
    LogCapture log;
    auto lost = Begin(5, 5);
    ProcessTouchFrame();
    down.clear(); // the platform forgot it
    // The loss comes to light with the next callback, whose down set lacks the old touch. That
    // touch keeps slot 0 until its cancel is published, so the new finger lands in slot 1.
    auto next = Begin(7, 7);
    EXPECT_TRUE(log.Contains("Stale touch detected!"));
    ProcessTouchFrame();
    ASSERT_EQ(GetTouchCount(), 2u);
    EXPECT_EQ(Published(0).phase, kHostTouchCancelled);
    EXPECT_EQ(Published(1).phase, kHostTouchBegan);
    ProcessTouchFrame();
    ASSERT_EQ(GetTouchCount(), 1u);
    // The index counts published touches, not slots: with slot 0 empty, finger 1 is found at index
    // 0.
    EXPECT_EQ(Published(0).fingerId, 1);
}

TEST_F(TouchInputTest, ViewTouchModes)
{
    other.SetFrame(MakeHostRect(0, 100, 160, 284));
    view.AddSubview(&other);
    SetViewTouchMode(&other, 0);
    Begin(10, 110, &other);
    ProcessTouchFrame();
    EXPECT_EQ(GetTouchCount(), 0u) << "ignored views never occupy a slot";

    SetViewTouchMode(&other, 1);
    // The subview starts at y 100, so in its own coordinates this touch would be at (10, 10).
    Begin(10, 110, &other);
    ProcessTouchFrame();
    ASSERT_EQ(GetTouchCount(), 1u);
    EXPECT_EQ(Published(0).rawPosition, Vector2f(10, 110)) << "measured in the main view";
    other.RemoveFromSuperview();
}

TEST(ConvertViewPointToScreen, ScalesAndFlipsY)
{
    RecordingServices services;
    SetTouchInputServices(&services);
    HostView view(MakeHostRect(0, 0, 320, 568));
    struct Case
    {
        HostPoint in;
        Vector2f out;
    } cases[] = {{{0, 0}, {0, 1136}}, {{320, 568}, {640, 0}}, {{160, 142}, {320, 852}}};
    for (const Case& c : cases)
        EXPECT_EQ(ConvertViewPointToScreen(c.in, &view), c.out) << c.in.x << "," << c.in.y;
    SetTouchInputServices(nullptr);
}

TEST_F(TouchInputTest, MouseFollowsTouches)
{
    auto a = Begin(100, 100);
    ProcessTouchFrame();
    // Key 323 goes with mouse button 0, 324 with button 1 and 325 with button 2. The touch at
    // (100, 100) puts the mouse at (200, 1136 - 200).
    EXPECT_TRUE(services.keys[323]);
    EXPECT_EQ(services.mouse, Vector2f(200, 936));
    ASSERT_FALSE(services.events.empty());
    const EmulatedMouseEvent down0 = services.events.back();
    EXPECT_EQ(down0.type, EmulatedMouseEvent::kMouseDown);
    EXPECT_EQ(down0.button, 0);
    EXPECT_EQ(down0.mousePosition, Vector2f(200, 200)) << "GUI coordinates have y downwards";

    services.events.clear();
    Move(a, 110, 100);
    ProcessTouchFrame();
    ASSERT_EQ(services.events.size(), 1u);
    EXPECT_EQ(services.events[0].type, EmulatedMouseEvent::kMouseDrag);
    EXPECT_EQ(services.events[0].button, 0);
    EXPECT_EQ(services.delta, Vector2f(20, 0));

    // A second finger turns the drag into one of button 1. The mouse follows the average of the
    // fingers, so moving one of them still yields a single drag event.
    auto b = Begin(110, 200);
    ProcessTouchFrame();
    EXPECT_TRUE(services.keys[324]);
    services.events.clear();
    Move(b, 110, 210);
    ProcessTouchFrame();
    ASSERT_EQ(services.events.size(), 1u);
    EXPECT_EQ(services.events[0].type, EmulatedMouseEvent::kMouseDrag);
    EXPECT_EQ(services.events[0].button, 1);

    services.events.clear();
    End(b);
    ProcessTouchFrame();
    EXPECT_FALSE(services.keys[324]) << "released in the frame that publishes the end";
    ASSERT_EQ(services.events.size(), 2u) << "the ended finger still counts in the position, so no move";
    EXPECT_EQ(services.events[0].type, EmulatedMouseEvent::kMouseUp);
    EXPECT_EQ(services.events[0].button, 1);
    EXPECT_EQ(services.events[1].type, EmulatedMouseEvent::kMouseUp);
    // This second mouse-up carries FLT_MAX as its position, far off any screen, and a click count
    // of 0.
    EXPECT_EQ(services.events[1].mousePosition, Vector2f(FLT_MAX, FLT_MAX));
    EXPECT_EQ(services.events[1].clickCount, 0);

    End(a);
    ProcessTouchFrame();
    ProcessTouchFrame();
    EXPECT_FALSE(services.keys[323]);
    // Asked with count(), because operator[] would create the entry it is checking for.
    EXPECT_FALSE(services.keys.count(325)) << "mouse 2 was never pressed, so never released";
    const Vector2f last = services.mouse;
    ProcessTouchFrame();
    EXPECT_EQ(services.mouse, last) << "no touches leave the mouse where it was";
}

TEST_F(TouchInputTest, IndirectTouchesDoNotPullTheMouse)
{
    Begin(100, 100);
    // Were this touch counted, the average would be (200, 300) in points and the mouse would sit
    // at (400, 536). It does not count as a second finger either, so key 324 stays untouched.
    Begin(300, 500, nullptr, kHostTouchIndirect);
    ProcessTouchFrame();
    EXPECT_EQ(GetActiveTouchCount(), 1u);
    EXPECT_EQ(services.mouse, Vector2f(200, 936)) << "the average of the direct touch alone";
    EXPECT_FALSE(services.keys.count(324));
}
} // namespace
