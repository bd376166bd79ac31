// The tween driver on a host component: the warning without a host, the end value at once
// on an inactive host, and the coroutine that ends with the value at 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine.UI/Tests/UIWorld.h"
#include "Managed/OrvexEngine.UI/Utility/TweenDriver.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
namespace UI = OrvexEngine::UI;
// EXPECT_EQ needs a typed vector to compare with ReceiverCalls; a bare braced list cannot be
// passed to the macro.
typedef std::vector<std::string> Lines;

class TweenDriverTest : public UIWorldTest
{
protected:
    // A null host leaves the driver without AttachHost, the state the warning test needs.
    // Otherwise a ClickRecorder is added to the host; any MonoBehaviour would do, and its click
    // handler plays no part here.
    UI::TweenDriver<TestFade>* DriverOn(GameObject* host)
    {
        auto* driver = UI::NewTweenDriver<TestFade>();
        if (host)
            UI::TweenDriver_AttachHost(driver, Wrapper<OrvexEngine::MonoBehaviour>(
                                                   AddToolkitComponent(*host, TestClass("ClickRecorder"))));
        return driver;
    }
    TestFade Fade(float duration)
    {
        return TestFade{quarn_string_new("target"), duration, true};
    }
};

TEST_F(TweenDriverTest, RunWithoutAHostWarnsAndAppliesNothing)
{
    auto* driver = DriverOn(nullptr);
    LogCapture log;
    UI::TweenDriver_Run(driver, Fade(1.0f));
    // The failure text reads the first captured line only when there is one, so an empty log does
    // not index past the end.
    EXPECT_TRUE(log.Contains("AttachHost")) << (log.Count() ? log.Get()[0] : "nothing logged");
    EXPECT_TRUE(ReceiverCalls().empty());
}

TEST_F(TweenDriverTest, AnInactiveHostAppliesTheEndValueAtOnce)
{
    GameObject& host = MakeObject("Host");
    auto* driver = DriverOn(&host);
    host.Deactivate(kNormalDeactivate);
    UI::TweenDriver_Run(driver, Fade(1.0f));
    // With a duration of 1 a running tween would pass through smaller fractions; the single line
    // shows the end value was applied directly.
    EXPECT_EQ(ReceiverCalls(), Lines{"apply 1"});
    EXPECT_EQ(driver->m_Tween, nullptr) << "no coroutine started";
}

TEST_F(TweenDriverTest, AZeroTweenOnAnActiveHostEndsAtOneWhenStarted)
{
    GameObject& host = MakeObject("Host");
    auto* driver = DriverOn(&host);
    UI::TweenDriver_Run(driver, Fade(0.0f));
    EXPECT_EQ(ReceiverCalls(), Lines{"apply 1"});
    // Drops the line of the first run, so the emptiness check below sees the second run alone.
    ReceiverCalls().clear();
    TestFade invalid = Fade(0.0f);
    invalid.target = nullptr;
    UI::TweenDriver_Run(driver, invalid);
    EXPECT_TRUE(ReceiverCalls().empty()) << "a tween without a valid target touches nothing";
}
} // namespace
