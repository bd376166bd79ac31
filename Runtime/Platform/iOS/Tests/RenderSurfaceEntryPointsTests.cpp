// The engine side of the shell's surfaces on the recording GL: extension queries by whole
// entry, the shell's buffers wrapped with texture IDs and dummy surfaces, the display
// records, and the present glue's contexts and present record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/Tests/opengles/FakeGL.h"
#include "Runtime/Platform/iOS/FrameStats.h"
#include "Runtime/Platform/iOS/PresentGlueGLES.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/Tests/Support/GLESDisplayTestDevice.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// Runs the entry points on a device whose GL is the fake, which supplies the limits and strings
// and records the calls. The bed works through the fake's functions, so the fake is declared first
// and outlives it.
class RenderSurfaceEntryPointsTest : public ::testing::Test
{
protected:
    // Everything the device may query must be in the fake before the bed is built on it. The level
    // decides both the version string and the context version: 3 for kGfxLevelES3, otherwise 2.
    void Start(int level, std::vector<std::string> extensions)
    {
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 8;
        fake.integers[GL_MAX_TEXTURE_SIZE] = 4096;
        fake.integers[GL_MAX_SAMPLES] = 4;
        fake.strings[GL_VERSION] = level == kGfxLevelES3 ? "OpenGL ES 3.0 FakeGL" : "OpenGL ES 2.0 FakeGL";
        fake.extensions = std::move(extensions);
        const GLESProcSource source = fake.Source();
        bed = std::make_unique<GLESDisplayTestBed>(level, level == kGfxLevelES3 ? 3 : 2, &source);
    }
    void TearDown() override
    {
        bed.reset();
        // The parsed command line is process-wide; parsing one without switches keeps
        // -no-extensions from reaching later tests.
        static const char* const kArgs[] = {"test"};
        ParseCommandLine(1, kArgs);
    }
    FakeGL fake;
    std::unique_ptr<GLESDisplayTestBed> bed;
};

TEST_F(RenderSurfaceEntryPointsTest, AtLevelOneAnExtensionIsAWholeEntryOfTheList)
{
    // "GL_EXT_sRGB" is a prefix of the first entry, so a plain substring search would report it by
    // mistake.
    Start(kGfxLevelES2, {"GL_EXT_sRGB_write_control", "GL_OES_packed_depth_stencil"});
    EXPECT_FALSE(OrvexHasGLESExtension("GL_EXT_sRGB")) << "only the longer name is listed";
    EXPECT_TRUE(OrvexHasGLESExtension("GL_EXT_sRGB_write_control"));
    EXPECT_TRUE(OrvexHasGLESExtension("GL_OES_packed_depth_stencil")) << "the last entry";
    EXPECT_FALSE(OrvexHasGLESExtension(nullptr));
}

TEST_F(RenderSurfaceEntryPointsTest, AShorterNameListedAfterTheLongerOneIsFound)
{
    // The name first occurs inside the longer entry, so the search must go on after a partial
    // match instead of giving up there.
    Start(kGfxLevelES2, {"GL_EXT_sRGB_write_control", "GL_EXT_sRGB"});
    EXPECT_TRUE(OrvexHasGLESExtension("GL_EXT_sRGB"));
}

TEST_F(RenderSurfaceEntryPointsTest, AtLevelTwoEachEntryIsComparedExactly)
{
    Start(kGfxLevelES3, {"GL_EXT_sRGB_write_control", "GL_KHR_debug"});
    EXPECT_FALSE(OrvexHasGLESExtension("GL_EXT_sRGB"));
    EXPECT_FALSE(OrvexHasGLESExtension("GL_KHR"));
    EXPECT_TRUE(OrvexHasGLESExtension("GL_KHR_debug"));
    EXPECT_FALSE(fake.CallsTo("glGetStringi").empty()) << "the list is read entry by entry";
}

TEST_F(RenderSurfaceEntryPointsTest, NoExtensionsMakesEveryQueryFalse)
{
    Start(kGfxLevelES2, {"GL_EXT_discard_framebuffer", "GL_APPLE_framebuffer_multisample"});
    static const char* const kArgs[] = {"test", "-no-extensions"};
    // The switch is parsed after Start, so the query itself has to honour it even though the
    // device was made with these extensions listed.
    ParseCommandLine(2, kArgs);
    EXPECT_FALSE(OrvexHasGLESExtension("GL_EXT_discard_framebuffer"));
    EXPECT_FALSE(OrvexHasGLESExtension("GL_APPLE_framebuffer_multisample"));
}

TEST_F(RenderSurfaceEntryPointsTest, ATextureIsWrappedUnderAnIDThatAReuseKeeps)
{
    Start(kGfxLevelES3, {});
    // Asks for 8 samples while Start reports a GL_MAX_SAMPLES of 4, so the surface ends up with 4.
    const SurfaceBufferDesc desc = {64, 32, 1, 8, 1};
    // A null first argument makes a new record, while a record passed there is reused. The texture
    // name comes before the renderbuffer name, and zero means there is none of that kind.
    RenderSurfaceBase* color = OrvexCreateExternalSurfaceGLES(nullptr, true, 77, 0, 0x8058, &desc);
    ASSERT_NE(color, nullptr);
    const TextureID id = color->textureID;
    ASSERT_TRUE(id.IsValid());
    EXPECT_EQ(GetOrCreateTextureRecordGLES(id)->name, 77u);
    EXPECT_EQ(color->width, 64);
    EXPECT_EQ(color->samples, 4) << "limited to the device's maximum";
    EXPECT_EQ(color->backBuffer, 1);
    EXPECT_EQ(color->dim, int(kTexDim2D));

    // The ID stays while the GL name behind it changes from 77 to 78, so whoever holds the ID
    // follows the shell's new texture without being told.
    EXPECT_EQ(OrvexCreateExternalSurfaceGLES(color, true, 78, 0, 0x8058, &desc), color) << "the record is reused";
    EXPECT_EQ(color->textureID, id);
    EXPECT_EQ(GetOrCreateTextureRecordGLES(id)->name, 78u);

    // A renderbuffer has no texture ID; nothing at all wraps nothing.
    EXPECT_EQ(OrvexCreateExternalSurfaceGLES(color, true, 0, 5, 0x8058, &desc), color);
    // The same record now wraps a renderbuffer, so the ID it had as a texture must not stay
    // behind.
    EXPECT_FALSE(color->textureID.IsValid());
    EXPECT_EQ(static_cast<GLESRenderSurface*>(color)->renderbuffer, 5u);
    RenderSurfaceBase* none = OrvexCreateExternalSurfaceGLES(nullptr, false, 0, 0, 0x88F0, &desc);
    EXPECT_FALSE(none->textureID.IsValid());
    EXPECT_EQ(static_cast<GLESRenderSurface*>(none)->renderbuffer, 0u);
    // Forgets the calls made so far, so that the check below sees only what the two destroy calls
    // send.
    fake.ClearCalls();
    OrvexDestroyRenderSurface(color);
    OrvexDestroyRenderSurface(none);
    EXPECT_TRUE(fake.CallsExceptQueries().empty()) << "the shell's GL objects are the shell's";
}

TEST_F(RenderSurfaceEntryPointsTest, ADummySurfaceReusedLosesItsTextureFirst)
{
    Start(kGfxLevelES3, {});
    const SurfaceBufferDesc desc = {16, 8, 1, 1, 1};
    RenderSurfaceBase* dummy = OrvexCreateDummySurface(nullptr, false, &desc);
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->flags, 64u);
    EXPECT_EQ(dummy->samples, 1);
    EXPECT_EQ(dummy->width, 16);
    // Plants a texture ID on the dummy so that its reuse has something to release: the device must
    // be asked to delete it once and the field must be cleared.
    dummy->textureID = TextureID(4242);
    EXPECT_EQ(OrvexCreateDummySurface(dummy, false, &desc), dummy);
    EXPECT_EQ(bed->device->deletedTextures, 1);
    EXPECT_FALSE(dummy->textureID.IsValid());
    OrvexDestroyRenderSurface(dummy);
}

TEST_F(RenderSurfaceEntryPointsTest, NoDummySurfaceForAnotherAPI)
{
    Start(kGfxLevelES3, {});
    OrvexShellFunctions shell = GetOrvexShellFunctions();
    // With 0 as the selected API the GLES dummy is refused, and the caller gets null instead of a
    // record.
    shell.selectedRenderingAPI = [] { return 0; };
    OrvexRegisterShellFunctions(shell);
    const SurfaceBufferDesc desc = {16, 8, 1, 1, 1};
    EXPECT_EQ(OrvexCreateDummySurface(nullptr, true, &desc), nullptr);
}

TEST_F(RenderSurfaceEntryPointsTest, TheFramebufferOfAPairIsTheRegisteredOne)
{
    Start(kGfxLevelES3, {});
    const SurfaceBufferDesc desc = {16, 16, 1, 1, 1};
    RenderSurfaceBase* color = OrvexCreateExternalSurfaceGLES(nullptr, true, 0, 9, 0x8058, &desc);
    RenderSurfaceBase* depth = OrvexCreateExternalSurfaceGLES(nullptr, false, 0, 10, 0x88F0, &desc);
    // Ties framebuffer 31 to this pair. OrvexStartFrameRendering is given only the two surfaces
    // and must find the number from them.
    OrvexRegisterFramebufferGLES(color, depth, 31);
    fake.ClearCalls();
    OrvexStartFrameRendering(color, depth);
    EXPECT_EQ(bed->cache->DefaultFramebuffer(), 31u) << "the pair is the back buffer, drawn through the shell's framebuffer";
    // The cache's back buffer record has taken over the shell's renderbuffer 9, and that record,
    // not the caller's, is the active target.
    EXPECT_EQ(bed->cache->BackBufferColor()->renderbuffer, 9u);
    EXPECT_EQ(bed->device->GetActiveRenderColorSurface(0), bed->cache->BackBufferColor());
    EXPECT_TRUE(fake.CallsTo("glGenFramebuffers").empty()) << "no framebuffer of the cache's own";

    OrvexBindGLFramebuffer(0, 31);
    OrvexBindGLFramebuffer(0, 31);
    EXPECT_EQ(fake.CallsTo("glBindFramebuffer").size(), 1u) << "the cached binding is not sent again";
    OrvexDestroyRenderSurface(color);
    OrvexDestroyRenderSurface(depth);
}

TEST_F(RenderSurfaceEntryPointsTest, AnotherDisplaysContextLeavesTheDevicesBindingsAndCacheAlone)
{
    Start(kGfxLevelES3, {});
    // These are static because the shell functions are lambdas without captures. The two ints
    // serve only as distinct context addresses, and s_Current chooses which one the shell reports
    // as current.
    static int s_Main = 0, s_Other = 0;
    static void* s_Current = &s_Main;
    const OrvexShellFunctions saved = GetOrvexShellFunctions();
    OrvexShellFunctions shell = saved;
    shell.getMainDisplayContextGLES = [] { return static_cast<void*>(&s_Main); };
    shell.getCurrentEAGLContext = [] { return s_Current; };
    OrvexRegisterShellFunctions(shell);
    // Makes s_Main known as the main context, which the entry points then compare with the current
    // one.
    InitMainGLESContext(3);

    const SurfaceBufferDesc desc = {16, 16, 1, 1, 1};
    RenderSurfaceBase* color = OrvexCreateExternalSurfaceGLES(nullptr, true, 0, 9, 0x8058, &desc);
    RenderSurfaceBase* depth = OrvexCreateDummySurface(nullptr, false, &desc);
    s_Current = &s_Other;
    fake.ClearCalls();
    // Registered and bound while the other context is current. Framebuffer names belong to a
    // context, so 41 here says nothing about a framebuffer 41 in the main one.
    OrvexRegisterFramebufferGLES(color, depth, 41);
    OrvexBindGLFramebuffer(0, 41);
    OrvexBindGLFramebuffer(0, 41);
    EXPECT_EQ(fake.CallsTo("glBindFramebuffer").size(), 2u) << "sent each time in the other context";
    EXPECT_NE(bed->api.GetBoundFramebuffer(kGLESDrawFramebuffer), 41u) << "the device's shadow is untouched";

    s_Current = &s_Main;
    fake.ClearCalls();
    // Back in the main context, the same pair must not lead to 41, or the device would draw into a
    // name that belongs to the other context.
    OrvexStartFrameRendering(color, depth);
    EXPECT_NE(bed->cache->DefaultFramebuffer(), 41u) << "the other context's framebuffer was not registered";
    OrvexDestroyRenderSurface(color);
    OrvexDestroyRenderSurface(depth);
    OrvexRegisterShellFunctions(saved);
    // The main context is remembered beyond this test, so it is initialised once more with an
    // empty function table to forget s_Main; only then is the saved shell put back.
    shell = OrvexShellFunctions();
    OrvexRegisterShellFunctions(shell);
    InitMainGLESContext(3); // no main context known any more
    OrvexRegisterShellFunctions(saved);
}

TEST_F(RenderSurfaceEntryPointsTest, ADestroyedSurfaceLeavesTheCachesSetupsAndItsGLObjectsAlone)
{
    Start(kGfxLevelES3, {});
    const SurfaceBufferDesc desc = {16, 16, 1, 1, 1};
    RenderSurfaceBase* color = OrvexCreateExternalSurfaceGLES(nullptr, true, 0, 9, 0x8058, &desc);
    RenderSurfaceBase* depth = OrvexCreateDummySurface(nullptr, false, &desc);
    OrvexRegisterFramebufferGLES(color, depth, 35);
    GfxRenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    bed->device->SetRenderTargets(setup);
    // Binding copies the active setup to the bound one, so both now point at the surface and both
    // have to be corrected when it is destroyed.
    bed->cache->BindSetup(kGLESActiveSetup);
    ASSERT_EQ(bed->cache->Setup(kGLESBoundSetup).color[0], static_cast<GLESRenderSurface*>(color));
    fake.ClearCalls();
    OrvexDestroyRenderSurface(color);
    OrvexDestroyRenderSurface(depth);
    // Each setup falls back to the back buffer's record. Had only the active one been changed, the
    // bound setup would keep a pointer to freed memory.
    EXPECT_EQ(bed->cache->Setup(kGLESActiveSetup).color[0], bed->cache->BackBufferColor());
    EXPECT_EQ(bed->cache->Setup(kGLESBoundSetup).color[0], bed->cache->BackBufferColor())
        << "no freed record stays in a setup";
    EXPECT_TRUE(fake.CallsTo("glDeleteFramebuffers").empty());
    EXPECT_TRUE(fake.CallsTo("glDeleteRenderbuffers").empty()) << "the shell's objects are the shell's";
}

TEST_F(RenderSurfaceEntryPointsTest, ARebuiltSurfaceIsTheBackBufferAndTheRenderingSize)
{
    Start(kGfxLevelES3, {});
    // The screen state is process-wide, so it is reset before and after the test to keep the 48 by
    // 32 size from leaking.
    ResetIPhoneScreenState();
    const SurfaceBufferDesc desc = {48, 32, 1, 1, 1};
    RenderSurfaceBase* color = OrvexCreateExternalSurfaceGLES(nullptr, true, 0, 9, 0x8058, &desc);
    RenderSurfaceBase* depth = OrvexCreateDummySurface(nullptr, false, &desc);
    OrvexRegisterFramebufferGLES(color, depth, 33);
    // Finishing a rebuild does three things at once: framebuffer 33, registered for the pair,
    // becomes the default, the surface's size becomes the rendering size, and the pair becomes the
    // active target. The registration therefore has to come first.
    OrvexRecreateGLESSurfaceDone(color, depth);
    EXPECT_EQ(bed->cache->DefaultFramebuffer(), 33u);
    EXPECT_EQ(GetIPhoneScreenState().renderingWidth, 48);
    EXPECT_EQ(GetIPhoneScreenState().renderingHeight, 32);
    EXPECT_EQ(bed->device->GetActiveRenderColorSurface(0), color) << "the pair is bound as the active target";
    OrvexDestroyRenderSurface(color);
    OrvexDestroyRenderSurface(depth);
    ResetIPhoneScreenState();
}

TEST_F(RenderSurfaceEntryPointsTest, DisplayRecordsExistForConnectedScreensBelowEight)
{
    // Indices outside 0 to 7 are refused outright. Index 1 is in range but also gives null,
    // because no second screen is connected.
    EXPECT_EQ(GetDisplayRenderRecord(8), nullptr);
    EXPECT_EQ(GetDisplayRenderRecord(-1), nullptr);
    EXPECT_EQ(GetDisplayRenderRecord(1), nullptr) << "one screen";
    EXPECT_FALSE(OrvexShouldRenderDisplay(1));
    EXPECT_TRUE(OrvexShouldRenderDisplay(0));

    const OrvexShellFunctions saved = GetOrvexShellFunctions();
    OrvexShellFunctions shell = saved;
    // The size comes from the shell when the record is fetched, so a function registered after
    // Start is still the one that counts.
    shell.getDisplayRenderingSize = [](const void*, int* w, int* h) {
        *w = 320;
        *h = 240;
    };
    OrvexRegisterShellFunctions(shell);
    const DisplayRenderRecord* record = GetDisplayRenderRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->renderingWidth, 320);
    EXPECT_EQ(record->renderingHeight, 240);
    OrvexRegisterShellFunctions(saved);
}

// ---- the present glue ----

struct GlueShell
{
    // The shell functions below are lambdas without captures, so what they record has to be
    // static. The addresses of calls and fallbackAsks also serve as context handles, which are
    // compared but not used as contexts.
    static inline std::vector<std::string> calls;
    static inline void* mainDisplayContext = nullptr;
    static inline void* fallbackContext = nullptr;
    static inline int fallbackAsks = 0;
    static inline OrvexFrameStats presented = {};
    static inline int presents = 0;
};

// Registers a shell that has only the functions the glue needs, with no device behind it. The
// statics are cleared for each test and the previous shell is restored afterwards.
class PresentGlueGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetOrvexShellFunctions();
        GlueShell::calls.clear();
        GlueShell::mainDisplayContext = GlueShell::fallbackContext = nullptr;
        GlueShell::fallbackAsks = GlueShell::presents = 0;
        OrvexShellFunctions shell;
        shell.getEAGLContext = [] { return static_cast<void*>(&GlueShell::calls); };
        shell.initMainScreenRendering = [] { GlueShell::calls.push_back("initMainScreenRendering"); };
        shell.getMainDisplayContextGLES = [] { return GlueShell::mainDisplayContext; };
        shell.getContextGLES = [] {
            ++GlueShell::fallbackAsks;
            return GlueShell::fallbackContext;
        };
        shell.makeCurrentEAGLContext = [](void* c) {
            // Turns the context into a readable name by its address: null is none, the address of
            // fallbackAsks is the fallback, and any other counts as the main one.
            GlueShell::calls.push_back(c == nullptr ? "makeCurrent(none)"
                                       : c == &GlueShell::fallbackAsks ? "makeCurrent(fallback)"
                                                                       : "makeCurrent(main)");
        };
        shell.presentCallback = [](const OrvexFrameStats* stats) {
            GlueShell::presented = *stats;
            ++GlueShell::presents;
        };
        OrvexRegisterShellFunctions(shell);
    }
    void TearDown() override { OrvexRegisterShellFunctions(m_Saved); }
    OrvexShellFunctions m_Saved;
};

TEST_F(PresentGlueGLESTest, WithoutAMainDisplayContextTheFallbackIsAskedAndAcquireAsksAgain)
{
    // The result follows getEAGLContext, which gives a context here, so it is true although
    // neither the main display nor the fallback had one to make current.
    EXPECT_TRUE(InitMainGLESContext(3)) << "the shell made a context";
    EXPECT_EQ(OrvexGetGLESMainContext(), &GlueShell::calls);
    EXPECT_EQ(GlueShell::fallbackAsks, 1);
    EXPECT_EQ(GlueShell::calls, (std::vector<std::string>{"initMainScreenRendering", "makeCurrent(none)"}));

    GlueShell::calls.clear();
    // Two more asks bring the count from 1 to 3. Once the fallback exists, a single ask finds it,
    // giving 4, and the next acquire uses the remembered context without asking.
    EXPECT_TRUE(AcquireGLESContext());
    EXPECT_EQ(GlueShell::fallbackAsks, 3) << "up to twice while none is known";
    GlueShell::fallbackContext = &GlueShell::fallbackAsks;
    EXPECT_TRUE(AcquireGLESContext());
    EXPECT_EQ(GlueShell::fallbackAsks, 4);
    EXPECT_TRUE(AcquireGLESContext());
    EXPECT_EQ(GlueShell::fallbackAsks, 4) << "known now";
    EXPECT_EQ(GetMainGLESContext(), &GlueShell::fallbackAsks);
    ReleaseGLESContext();
    // One makeCurrent for each of the three acquires, the first still with no context, then the
    // release, which leaves none current.
    EXPECT_EQ(GlueShell::calls, (std::vector<std::string>{"makeCurrent(none)", "makeCurrent(fallback)",
                                                          "makeCurrent(fallback)", "makeCurrent(none)"}));
}

TEST_F(PresentGlueGLESTest, TheMainDisplayContextIsMadeCurrent)
{
    static int main = 0;
    GlueShell::mainDisplayContext = &main;
    InitMainGLESContext(2);
    // The fallback is not consulted when the main display has a context.
    EXPECT_EQ(GlueShell::fallbackAsks, 0);
    EXPECT_EQ(GlueShell::calls.back(), "makeCurrent(main)");
    EXPECT_EQ(GetMainGLESContext(), &main);
    EXPECT_TRUE(IsValidStateGLES());
    // Starts as true so that the false expected below can only have been written by the call.
    bool recreate = true;
    EXPECT_TRUE(HandleInvalidStateGLES(&recreate));
    EXPECT_FALSE(recreate);
}

TEST_F(PresentGlueGLESTest, APresentPassesTheTimingsThenTheDeviceCounters)
{
    // The timings are one process-wide record, so values left by earlier code are cleared before
    // the present is checked for zeros.
    GetPlayerFrameTimings() = PlayerFrameTimings();
    PresentFrameGLES();
    ASSERT_EQ(GlueShell::presents, 1);
    const OrvexFrameStats zero = {};
    // Compares only the bytes before dynamicBatchingTicks, where the timing part ends. The device
    // counters after it are left out, as they need not be zero.
    EXPECT_EQ(std::memcmp(&GlueShell::presented, &zero, offsetof(OrvexFrameStats, dynamicBatchingTicks)), 0)
        << "no frame statistics: the timing part is all zeros";

    PlayerFrameTimings& t = GetPlayerFrameTimings();
    t.fixedBehaviourManagerTicks = 1;
    t.renderingTicks = 7;
    t.fixedStepCount = 3;
    GfxDeviceStats stats;
    // One call counts as a single draw call however many batches it stands for, hence 1 draw call,
    // 2 batches and 90 vertices below.
    stats.AddDrawCall(2, 30, 90);
    const OrvexFrameStats s = MakeOrvexFrameStats(t, stats);
    EXPECT_EQ(s.fixedBehaviourManagerTicks, 1u);
    EXPECT_EQ(s.renderingTicks, 7u);
    EXPECT_EQ(s.fixedStepCount, 3u);
    EXPECT_EQ(s.drawCalls, 1);
    EXPECT_EQ(s.batches, 2);
    EXPECT_EQ(s.vertices, 90);
    // t refers to the shared record, so the values set above are wiped for whoever reads it next.
    t = PlayerFrameTimings();
}
} // namespace
