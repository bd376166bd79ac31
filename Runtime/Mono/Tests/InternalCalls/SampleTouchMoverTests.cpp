// The sample TouchMover script over the real internal calls: it finds its target by tag,
// reads this frame's touches through Input and steps its Transform by Time.deltaTime.
#include <cmath>
#include <memory>

#include "Platform/Host/HostClock.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/TimeManager.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

// Drives one script object through twelve simulated frames and checks that its final position and
// its log match a model worked out alongside it. The frame loop moves a virtual clock, feeds the
// touch layer, updates the time manager and then runs the behaviours, in that order. The model
// reads the same delta time the script had, so the check doesn't depend on how the time manager
// turns clock steps into deltas. The clock and the touch services are locals installed through
// global setters, so they are uninstalled before the test returns.
typedef InternalCallTest SampleTouchMoverTest;

TEST_F(SampleTouchMoverTest, WalksTowardsItsTaggedTargetFasterForEachTouch)
{
    HostVirtualClock clock;
    SetTimeManagerClock(&clock);
    MainViewTouchServices services;
    SetTouchInputServices(&services);
    InitTouchInput();

    GameObject& target = Make("Goal");
    target.SetTag(uint16_t(m_Tags->StringToTag("Finish")));
    target.GetTransform().SetPosition(Vector3f(3, 4, 0));
    GameObject& mover = Make("Mover");
    AddScriptComponent(mover, FindScriptingClass(kSampleScriptsAssemblyName, "", "TouchMover"));

    m_Time->ResetTime(true);
    Vector3f expected(0, 0, 0);
    int touchesBegun = 0;
    for (int frame = 0; frame < 12; ++frame)
    {
        clock.AdvanceTo(clock.NowNanoseconds() + kHostNanosecondsPerSecond / 10);
        if (frame == 3)
        {
            auto touch = std::make_shared<HostTouch>();
            touch->view = &services.view;
            touch->windowLocation = touch->previousWindowLocation = {10, 20};
            touch->phase = kHostTouchBegan;
            touch->timestamp = clock.NowSeconds();
            UpdateTouchesFromEvent({touch}, {touch});
            // No later event ends this touch, so the model counts it in frames 3 to 11 as well. At
            // 0.1 s a frame that is three steps of 0.1 and nine of 0.2, about 2.1 of the 5 units
            // to the goal.
            touchesBegun = 1;
        }
        ProcessTouchFrame();
        m_Time->Update();
        GetBehaviourManager().Update();

        const Vector3f toGoal = Vector3f(3, 4, 0) - expected;
        const float step = float(1 + touchesBegun) * m_Time->GetDeltaTime();
        // A step that would reach or pass the goal lands on it. This also keeps the division away
        // from a zero distance.
        expected =
            Magnitude(toGoal) <= step ? Vector3f(3, 4, 0) : expected + toGoal / Magnitude(toGoal) * step;
    }
    const Vector3f final = mover.GetTransform().GetPosition();
    EXPECT_NEAR(final.x, expected.x, 1e-4f);
    EXPECT_NEAR(final.y, expected.y, 1e-4f);
    EXPECT_GT(final.x, 0.5f) << "it moved";

    const std::vector<std::string> log = Logged();
    ASSERT_GE(log.size(), 14u);
    EXPECT_EQ(log[0], "TouchMover: heading for Goal");
    int began = 0;
    // The touch was placed at window location (10, 20), so the script is expected to see a
    // converted position, not the window's own numbers.
    for (const std::string& line : log)
        began += line == "TouchMover: touch began at (20.0, 1096.0)";
    EXPECT_EQ(began, 1) << "a touch is reported once, in the frame it began";
    char last[96];
    std::snprintf(last, sizeof last, "TouchMover: position (%.3f, %.3f, %.3f)", final.x, final.y, final.z);
    EXPECT_EQ(log.back(), last);

    ResetTouchSlots();
    SetTouchInputServices(nullptr);
    SetTimeManagerClock(nullptr);
}
