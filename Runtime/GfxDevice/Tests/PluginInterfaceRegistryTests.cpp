// The plug-in interface registry as start-up leaves it, the graphics table in it, and the
// device-event callback list behind that table.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Global because the callbacks are plain function pointers that receive only the event type and so
// have nowhere else to write.
std::vector<int> g_Seen;
// Each N gives a separate function with its own address, which is what unregistering compares. The
// stored number names both sides of a call: callback 3 receiving event 7 adds 307.
template <int N>
void Callback(int eventType)
{
    g_Seen.push_back(N * 100 + eventType);
}

class PluginInterfaceTest : public ::testing::Test
{
protected:
    // A failed fatal assertion here keeps the test body from running, so the tests can use
    // graphics without a null check. The callback list outlives a single test, so it is emptied
    // both here and in TearDown; a leftover callback would add extra entries to g_Seen.
    void SetUp() override
    {
        ASSERT_NE(GetPluginInterfaceRegistry(), nullptr) << "created at start-up";
        graphics = static_cast<IOrvexGraphics*>(GetPluginInterfaceRegistry()->GetInterface(kOrvexGraphicsInterfaceGUID));
        ASSERT_NE(graphics, nullptr) << "the graphics table is registered at start-up";
        GetRuntimeHooks().gfxDeviceEvent.Clear();
        g_Seen.clear();
    }
    void TearDown() override { GetRuntimeHooks().gfxDeviceEvent.Clear(); }

    void Invoke(int eventType)
    {
        // The callbacks are held in the runtime hooks and not in a device, so a short-lived null
        // device is enough to run them.
        GfxDeviceNull device;
        device.InvokeDeviceEventCallbacks(eventType);
    }
    IOrvexGraphics* graphics = nullptr;
};

TEST_F(PluginInterfaceTest, LookUpsAndTheFirstRegistrationWins)
{
    IOrvexInterfaces& registry = *GetPluginInterfaceRegistry();
    EXPECT_EQ(graphics->GetRenderer(), 4);
    EXPECT_EQ(registry.GetInterface({0x7CBA0A9CA4DDB544ULL, 0}), nullptr) << "both words must match";
    EXPECT_EQ(registry.GetInterface({0, 0x8C5AD4926EB17B11ULL}), nullptr);
    int other = 0;
    // Registering an identifier that is already present must leave the first pointer in place, so
    // the lookup still gives the graphics table and not the local variable.
    registry.RegisterInterface(kOrvexGraphicsInterfaceGUID, &other);
    EXPECT_EQ(registry.GetInterface(kOrvexGraphicsInterfaceGUID), graphics);

    // High words compare as unsigned numbers first, then the low ones.
    int a = 0, b = 0, c = 0;
    // The keys are added out of order: sorted they run b, c, a. Read as signed, ~0 would be -1 and
    // come before 1, so these values tell the two kinds of comparison apart.
    registry.RegisterInterface({~0ULL, 1}, &a);
    registry.RegisterInterface({1, ~0ULL}, &b);
    registry.RegisterInterface({~0ULL, 0}, &c);
    EXPECT_EQ(registry.GetInterface({~0ULL, 1}), &a);
    EXPECT_EQ(registry.GetInterface({1, ~0ULL}), &b);
    EXPECT_EQ(registry.GetInterface({~0ULL, 0}), &c);
}

TEST_F(PluginInterfaceTest, DeviceEventCallbacksRegisterInOrderAndUnregisterTheFirstMatch)
{
    graphics->RegisterDeviceEventCallback(&Callback<1>);
    graphics->RegisterDeviceEventCallback(&Callback<2>);
    graphics->RegisterDeviceEventCallback(&Callback<3>);
    graphics->UnregisterDeviceEventCallback(&Callback<2>);
    Invoke(7);
    EXPECT_EQ(g_Seen, (std::vector<int>{107, 307})) << "the middle one gone, the others in order";

    g_Seen.clear();
    // The list is now 1, 3, 1. Removing callback 1 takes the front entry and leaves 3, 1, so event
    // 2 gives 302 and then 102.
    graphics->RegisterDeviceEventCallback(&Callback<1>);
    graphics->UnregisterDeviceEventCallback(&Callback<1>);
    graphics->UnregisterDeviceEventCallback(&Callback<9>); // never registered: ignored
    Invoke(2);
    EXPECT_EQ(g_Seen, (std::vector<int>{302, 102})) << "stored twice, removed once from the front";
}

TEST_F(PluginInterfaceTest, TheSixtyFifthCallbackIsRefusedOnce)
{
    LogCapture log;
    // Registering the same function repeatedly takes a new place each time, so 64 copies fill the
    // list without any message.
    for (int i = 0; i < 64; ++i)
        graphics->RegisterDeviceEventCallback(&Callback<1>);
    EXPECT_EQ(log.Count(), 0u);
    graphics->RegisterDeviceEventCallback(&Callback<2>);
    EXPECT_EQ(log.Get(), std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."});
    EXPECT_EQ(GetRuntimeHooks().gfxDeviceEvent.GetCount(), 64u);
    // Each of the 64 copies adds 1 * 100 + 0 = 100. Had the refused callback got in, a 200 would
    // appear as well.
    Invoke(0);
    EXPECT_EQ(g_Seen, std::vector<int>(64, 100)) << "the first 64 still run";
}
} // namespace
