/*
 * Connects the OpenGL ES device to contexts the shell owns, reached through the optional function
 * pointers of GetOrvexShellFunctions. InitMainGLESContext runs first and fills two shared
 * pointers, the shell's own context and the main display's. Acquire and release then put the main
 * one on or take it off the calling thread, and the blit state is made lazily in whichever context
 * is current. To present, the player's timings and the device's counters are flattened into one
 * record that goes to the shell.
 */
#include "Runtime/Platform/iOS/PresentGlueGLES.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/FrameStats.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServices.h"

namespace
{
void* g_ShellContext = nullptr;
// What AcquireGLESContext makes current. Once it is non-null the shell is not asked again until
// InitMainGLESContext runs and replaces it.
void* g_MainContext = nullptr;

void* MainDisplayContext()
{
    const OrvexShellFunctions& shell = GetOrvexShellFunctions();
    void* context = shell.getMainDisplayContextGLES ? shell.getMainDisplayContextGLES() : nullptr;
    // The shell's general context stands in when the main display has none yet or the shell offers
    // no way to ask for it.
    if (!context && shell.getContextGLES)
        context = shell.getContextGLES();
    return context;
}

void MakeCurrent(void* context)
{
    // Without the shell's function the thread keeps whatever context it had.
    if (const auto makeCurrent = GetOrvexShellFunctions().makeCurrentEAGLContext)
        makeCurrent(context);
}
} // namespace

OrvexFrameStats MakeOrvexFrameStats(const PlayerFrameTimings& timings, const GfxDeviceStats& stats)
{
    OrvexFrameStats s = {};
    s.fixedBehaviourManagerTicks = timings.fixedBehaviourManagerTicks;
    s.physicsTicks = timings.physicsTicks;
    s.behaviourManagerTicks = timings.behaviourManagerTicks;
    s.delayedCallTicks = timings.delayedCallTicks;
    s.skinningTicks = timings.skinningTicks;
    s.animationTicks = timings.animationTicks;
    s.renderingTicks = timings.renderingTicks;
    s.fixedStepCount = timings.fixedStepCount;
    s.dynamicBatchingTicks = stats.GetDynamicBatchingTime();
    s.batches = stats.GetDraw().drawBatches;
    s.drawCalls = stats.GetDraw().drawCalls;
    // Going through uint32_t stops sign extension: a 32-bit signed count that wrapped to
    // -2147483648 is reported as 2147483648, not as a huge 64-bit number.
    s.triangles = uint64_t(uint32_t(stats.GetDraw().drawTriangles));
    s.vertices = stats.GetDraw().drawVertices;
    s.dynamicBatches = stats.GetDynamicBatching().batches;
    s.dynamicBatchedDraws = stats.GetDynamicBatching().batchedDraws;
    s.dynamicBatchedTriangles = uint64_t(uint32_t(stats.GetDynamicBatching().batchedTriangles));
    s.dynamicBatchedVertices = stats.GetDynamicBatching().batchedVertices;
    s.staticBatches = stats.GetStaticBatching().batches;
    s.staticBatchedDraws = stats.GetStaticBatching().batchedDraws;
    s.staticBatchedTriangles = stats.GetStaticBatching().batchedTriangles;
    s.staticBatchedVertices = stats.GetStaticBatching().batchedVertices;
    s.setPassCalls = stats.GetSetPassCalls();
    s.renderTargetSwitches = stats.GetDevice().renderTargetSwitches;
    s.vertexBufferUploads = stats.GetDevice().vertexBufferUploads;
    return s;
}

bool InitMainGLESContext(int)
{
    const OrvexShellFunctions& shell = GetOrvexShellFunctions();
    g_ShellContext = shell.getEAGLContext ? shell.getEAGLContext() : nullptr;
    // Must come before MainDisplayContext, because the main display's context is looked up only
    // after its surface has been set up.
    if (shell.initMainScreenRendering)
        shell.initMainScreenRendering();
    g_MainContext = MainDisplayContext();
    MakeCurrent(g_MainContext);
    CallIfSet(GetPlayerServices().updateAllCameraAspects);
    // A new device starts with no blit objects; names of an earlier context mean nothing here.
    GetGLESBlitProgram() = BlitProgramGLES();
    // Success depends on the shell's context alone; a missing main display context can still be
    // found later by AcquireGLESContext.
    return g_ShellContext != nullptr;
}

bool AcquireGLESContext()
{
    for (int attempt = 0; attempt < 2 && !g_MainContext; ++attempt)
        g_MainContext = GetOrvexShellFunctions().getContextGLES ? GetOrvexShellFunctions().getContextGLES() : nullptr;
    MakeCurrent(g_MainContext);
    return true;
}

void ReleaseGLESContext()
{
    MakeCurrent(nullptr);
}

void* GetCurrentGLESContext()
{
    const auto current = GetOrvexShellFunctions().getCurrentEAGLContext;
    return current ? current() : nullptr;
}

void* GetMainGLESContext()
{
    return g_MainContext;
}

void PresentFrameGLES()
{
    const GfxDevice* device = GetRealGfxDeviceUnchecked();
    // The record lives on this stack frame, so the callback has to copy whatever it wants to keep
    // after returning. Without a device the counters are those of a default GfxDeviceStats.
    const OrvexFrameStats stats =
        MakeOrvexFrameStats(GetPlayerFrameTimings(), device ? device->GetFrameStats() : GfxDeviceStats());
    if (const auto present = GetOrvexShellFunctions().presentCallback)
        present(&stats);
}

bool IsValidStateGLES()
{
    return true;
}

bool HandleInvalidStateGLES(bool* mustRecreate)
{
    if (mustRecreate)
        *mustRecreate = false;
    return true;
}

BlitProgramGLES& GetGLESBlitState(ApiLayerGLES& api)
{
    BlitProgramGLES& blit = GetGLESBlitProgram();
    // InitMainGLESContext resets the state to an empty one, so the first call after it creates the
    // program again, in the context current at that moment.
    if (!blit.Exists())
        blit.Create(api, 0);
    return blit;
}

void ReleaseGLESBlitState(ApiLayerGLES& api)
{
    DestroyGLESBlitProgram(api);
}

extern "C" {
void* OrvexGetGLESMainContext()
{
    return g_ShellContext;
}
}
