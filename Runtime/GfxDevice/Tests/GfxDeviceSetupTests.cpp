// Device creation: the renderer and flag rules, InitializeGfxDevice over a test factory
// (what it asks for, what it registers, what runs first), and the factories of this player.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Platform/GL/Tests/Support/GLTestContext.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/opengles/TestShellGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Testing/ConsoleCapture.h"

namespace
{
// Order log shared by the factory and the callbacks that tests register; SetUp empties it.
std::vector<std::string> g_Events;
// Read through the captureless lambda that SetUp puts into the shell table. SetUp does not reset
// it, so each fixture test sets it before calling InitializeGfxDevice.
int g_RenderingAPI = 0;
GfxDeviceRenderer g_AskedRenderer = kGfxRendererNull;
uint32_t g_AskedFlags = 0;
bool g_FactoryMakesDevice = true;

// Notes what it was asked for before answering, so a test can check the request even when it makes
// the factory return null. The device it makes belongs to the caller.
GfxDevice* TestFactory(GfxDeviceRenderer renderer, uint32_t flags)
{
    g_Events.push_back("factory");
    g_AskedRenderer = renderer;
    g_AskedFlags = flags;
    return g_FactoryMakesDevice ? NewGfxDevice<GfxDeviceNull>() : nullptr;
}

// Saves the shell functions and player services, and puts them back afterwards, because both are
// shared by the whole process. Graphics caps are initialized again on both sides, so that values
// changed by one test do not reach the next.
class GfxDeviceSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Shell = GetOrvexShellFunctions();
        // A copy with one entry replaced: the other shell functions keep working as they did.
        OrvexShellFunctions shell = m_Shell;
        shell.selectedRenderingAPI = [] { return g_RenderingAPI; };
        OrvexRegisterShellFunctions(shell);
        m_Services = GetPlayerServices();
        g_Events.clear();
        g_FactoryMakesDevice = true;
        g_AskedRenderer = kGfxRendererNull;
        g_AskedFlags = 0;
        InitializeGraphicsCaps();
    }
    void TearDown() override
    {
        // Also runs after tests that end with nothing registered, so it has to cope with there
        // being no real device.
        DestroyRealGfxDevice();
        SetGfxDevice(nullptr);
        SetClientGfxDeviceFactory(nullptr);
        OrvexRegisterShellFunctions(m_Shell);
        GetPlayerServices() = m_Services;
        InitializeGraphicsCaps();
    }

    OrvexShellFunctions m_Shell;
    PlayerServices m_Services;
};

TEST(GfxDeviceRules, RendererOfEachRenderingAPI)
{
    // The first three rows name a real renderer; 7, 0 and 1 all fall back to the null renderer.
    const std::pair<int, GfxDeviceRenderer> cases[] = {{2, kGfxRendererOpenGLES20}, {3, kGfxRendererOpenGLES3x},
                                                       {4, kGfxRendererMetal},      {7, kGfxRendererNull},
                                                       {0, kGfxRendererNull},       {1, kGfxRendererNull}};
    for (const auto& c : cases)
        EXPECT_EQ(GfxRendererForRenderingAPI(c.first), c.second) << c.first;
    for (int renderer : {0, 1, 2, 6, 12, 13, 14, 18, 20})
        EXPECT_TRUE(IsThreadableGfxRenderer(renderer)) << renderer;
    for (int renderer : {3, 4, 8, 11, 16, 17, 21, -1, 40})
        EXPECT_FALSE(IsThreadableGfxRenderer(renderer)) << renderer;
}

TEST(GfxDeviceRules, CreationFlags)
{
    struct Case
    {
        int renderer, mode, processors;
        bool interactive;
        uint32_t flags;
    };
    // Rows give renderer, mode, processors and interactive, then the expected flags. Renderer 2
    // shows how the mode decides: mode 1 is threaded even with one processor and no interactive
    // session, while mode 3 on four processors is threaded only when the session is interactive.
    const Case cases[] = {
        {11, 0, 2, true, kGfxCreateThreaded | kGfxCreateDirect}, // this player's start-up
        {16, 1, 1, false, kGfxCreateThreaded | kGfxCreateDirect}, // Metal is never given a client
        {8, 0, 1, true, kGfxCreateDirect},
        {2, 1, 1, false, kGfxCreateThreaded},                     // threadable, always threaded
        {2, 2, 8, true, 0},                                       // client without thread
        {2, 3, 4, false, 0},                                      // batch runs are not threaded
        {2, 3, 4, true, kGfxCreateThreaded},
        {2, 0, 4, true, kGfxCreateThreaded | kGfxCreateDirect},   // mode 0 is always direct
    };
    for (const Case& c : cases)
        EXPECT_EQ(GfxDeviceCreationFlagsFor(GfxDeviceRenderer(c.renderer), c.mode, c.processors, c.interactive), c.flags)
            << c.renderer << " mode " << c.mode << " on " << c.processors;
}

TEST(GfxDeviceRules, RequestedOpenGLESLevel)
{
    struct Case
    {
        int requested, api, level;
    };
    // The API caps the request and does not raise it: 4 on API 3 comes down to 2, while 1 on API 3
    // stays 1. API 1 sets no cap here, so 4 stays 4.
    const Case cases[] = {{4, 2, 1}, {4, 3, 2}, {4, 5, 4}, {4, 6, 4}, {4, 1, 4}, {4, 4, 3}, {2, 3, 2}, {1, 3, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ResolveRequestedLevelGLES(c.requested, c.api), c.level) << c.requested << " on API " << c.api;
}

TEST_F(GfxDeviceSetupTest, OpenGLES3IsCreatedDirectlyAndRegisteredAsBothDevices)
{
    SetClientGfxDeviceFactory(&TestFactory);
    // Starts from a mode other than 0, so that reading 0 below proves InitializeGfxDevice changed
    // it.
    SetGfxThreadingMode(1);
    // Static, so that the lambda can write to it without a capture.
    static bool s_ActivatedWithDevice = false;
    GetPlayerServices().activateBackBuffer = [] { s_ActivatedWithDevice = IsGfxDevice(); };
    g_RenderingAPI = 3;
    // Must exist before the device is made, or a message about a client would go unseen.
    ConsoleCapture console;
    GfxDevice* device = InitializeGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(g_AskedRenderer, kGfxRendererOpenGLES3x);
    EXPECT_EQ(GetGfxThreadingMode(), 0) << "set to 0 before it is read";
    // Worked out from this machine's processor count and session, so the expectation holds
    // wherever the test runs.
    EXPECT_EQ(g_AskedFlags, GfxDeviceCreationFlagsFor(kGfxRendererOpenGLES3x, 0, GetCpuCount(), IsInteractiveSession()));
    EXPECT_TRUE(g_AskedFlags & kGfxCreateDirect);
    EXPECT_EQ(&GetGfxDevice(), device);
    EXPECT_EQ(GetRealGfxDeviceUnchecked(), device);
    EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
    EXPECT_TRUE(s_ActivatedWithDevice) << "the back buffer becomes the target once the device is registered";
    EXPECT_FALSE(console.Contains("GfxDevice: creating device client")) << "no client";
}

TEST_F(GfxDeviceSetupTest, MetalAndUnknownAPIs)
{
    SetClientGfxDeviceFactory(&TestFactory);
    g_RenderingAPI = 4;
    ASSERT_NE(InitializeGfxDevice(0), nullptr);
    EXPECT_EQ(g_AskedRenderer, kGfxRendererMetal);
    EXPECT_TRUE(g_AskedFlags & kGfxCreateDirect);
    // Without this the first device would still be registered, and the checks for "no device"
    // below would fail whatever the second call did.
    DestroyRealGfxDevice();

    g_RenderingAPI = 7;
    g_FactoryMakesDevice = false;
    EXPECT_EQ(InitializeGfxDevice(0), nullptr);
    EXPECT_EQ(g_AskedRenderer, kGfxRendererNull);
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(GetRealGfxDeviceUnchecked(), nullptr) << "nothing registered";
}

TEST_F(GfxDeviceSetupTest, ADeviceNotForTheMainThreadIsReturnedUnregistered)
{
    SetClientGfxDeviceFactory(&TestFactory);
    g_RenderingAPI = 2;
    // With this flag nothing is registered, so TearDown cannot find the device; the test owns it
    // and deletes it itself.
    GfxDevice* device = InitializeGfxDevice(kGfxCreateNotMainDevice);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(g_AskedFlags & kGfxCreateNotMainDevice) << "the caller's flags reach the factory";
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(GetRealGfxDeviceUnchecked(), nullptr);
    ORVEX_DELETE(device, kMemGfxDevice);
}

TEST_F(GfxDeviceSetupTest, PreDeviceCallbacksRunFirstInTheirOrder)
{
    SetClientGfxDeviceFactory(&TestFactory);
    auto first = [] { g_Events.push_back("first"); };
    auto second = [] { g_Events.push_back("second"); };
    // The hook list outlives the test. The callbacks are kept in named variables so that the same
    // ones can be unregistered, or they would run again in later tests.
    PlainCallbackArray& hooks = GetRuntimeHooks().beforeGfxDeviceCreated;
    hooks.Register(first);
    hooks.Register(second);
    g_RenderingAPI = 3;
    InitializeGfxDevice(0);
    hooks.Unregister(first);
    hooks.Unregister(second);
    // Comparing the whole list also shows that each callback, and the factory, ran exactly once.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"first", "second", "factory"}));
}

// Installs no test factory, so InitializeGfxDevice goes through the player's own ones. The cases
// run from no context, to a working context, to renderers that cannot be made here.
TEST_F(GfxDeviceSetupTest, ThisPlayersFactories)
{
    // Without the shell's context the OpenGL ES device fails its start: the factory answers null.
    g_RenderingAPI = 3;
    EXPECT_EQ(InitializeGfxDevice(0), nullptr);
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(GetPublishedDeviceStateGLES(), nullptr) << "the failed device is gone";

    // On the shell's context, the device at the level of the shell's API: ES 2 is renderer 8,
    // ES 3 renderer 11.
    GLContext* context = AcquireSharedGLTestContext();
    ASSERT_NE(context, nullptr) << "Mesa's surfaceless EGL";
    // Stays alive to the end of the test, so the direct factory calls further down still have it
    // in place.
    TestShellGLES shell(context);
    for (const auto& [api, renderer] : {std::pair{2, kGfxRendererOpenGLES20}, std::pair{3, kGfxRendererOpenGLES3x}})
    {
        g_RenderingAPI = api;
        GfxDevice* device = InitializeGfxDevice(0);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetRenderer(), renderer);
        EXPECT_EQ(GetRealGfxDeviceUnchecked(), device);
        // Leaves nothing registered, so the next turn's checks speak only about its own device.
        DestroyRealGfxDevice();
    }

    g_RenderingAPI = 7;
    EXPECT_EQ(InitializeGfxDevice(0), nullptr);
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererMetal), nullptr) << "no Metal device on this platform";
    EXPECT_EQ(CreateRealGfxDevice(kGfxRendererNull), nullptr);
    EXPECT_EQ(CreateClientGfxDevice(kGfxRendererMetal, kGfxCreateThreaded), nullptr)
        << "a client whose real device cannot be made is not handed out";
    for (GfxDeviceRenderer gles : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
    {
        // Calling the factory directly skips registration, so the device has to be deleted here.
        GfxDevice* made = CreateClientGfxDevice(gles, kGfxCreateDirect);
        EXPECT_NE(made, nullptr) << gles;
        ORVEX_DELETE(made, kMemGfxDevice);
    }
}
} // namespace
