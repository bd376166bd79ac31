// The rendering side of the application controller: the rendering-API choice, the display
// link and the frame driver, and the shell functions of the graphics device.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/OrvexView.h"
#include "Classes/Orvex/DisplayManager.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Classes/Orvex/MetalHelper.h"
#include "Platform/GL/GLContext.h"
#include "Platform/Metal/MetalLayer.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostDeviceProfile.h"
#include "Runtime/GfxDevice/PresentedFrameDump.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"

namespace
{
int g_SelectedAPI = apiNone;

/// What the choice created: the context of the GLES version it settled on, or the Metal
/// framework and device.
GLContext* g_GLESContext = nullptr;
void* g_MetalBundle = nullptr;
void* g_MetalDevice = nullptr;
/// The queue the device made at start-up; the main display surface's own queue replaces it
/// once Metal display surfaces exist.
mtl::CommandQueue* g_MetalQueue = nullptr;

constexpr const char* kMetalFrameworkPath = "/System/Library/Frameworks/Metal.framework";

bool TryMetal()
{
    // A failed probe leaves nothing of an earlier one behind.
    g_MetalBundle = g_MetalDevice = nullptr;
    if (g_MetalQueue)
        g_MetalQueue->Release();
    g_MetalQueue = nullptr;
    // Our own Metal, when installed, is the system's.
    if (mtl::Device* device = mtl::GetSystemMetalDevice())
    {
        g_MetalBundle = mtl::GetSystemMetalBundle();
        g_MetalDevice = device;
        g_MetalQueue = device->NewCommandQueue();
        return true;
    }
    struct stat st;
    if (stat(kMetalFrameworkPath, &st) != 0 || !S_ISDIR(st.st_mode))
        return false; // no framework: nothing to load
    // The device comes from the program itself; nothing outside it is loaded.
    void* self = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL);
    typedef void* (*CreateDevice)();
    CreateDevice create = self ? reinterpret_cast<CreateDevice>(dlsym(self, "MTLCreateSystemDefaultDevice")) : nullptr;
    void* device = create ? create() : nullptr;
    if (!device)
    {
        if (self)
            dlclose(self);
        return false;
    }
    g_MetalBundle = self;
    g_MetalDevice = device;
    return true;
}

} // namespace

bool ProbeRenderingAPI(int api)
{
    switch (api)
    {
    case apiMetal:
        return g_OrvexShellFlags.ios80 && TryMetal();
    case apiOpenGLES3:
        if (!g_OrvexShellFlags.ios70)
            return false;
        [[fallthrough]];
    case apiOpenGLES2:
    {
        // The root of the share group lives for the process; a later choice of the same
        // version (a new controller) takes it again.
        static GLContext* s_Contexts[2] = {};
        GLContext*& context = s_Contexts[api - apiOpenGLES2];
        if (!context)
            context = GLContext::Create(api);
        g_GLESContext = context;
        return context != nullptr;
    }
    default:
        return false;
    }
}

int ChooseRenderingAPI(const int* apis, int count, bool (*probe)(int api))
{
    for (int i = 0; i < count; ++i)
        if (probe(apis[i]))
            return apis[i];
    return apiNone;
}

int FrameIntervalForTargetRate(int rate)
{
    return rate > 0 ? 60 / rate : 0;
}

void OrvexAppController::SelectRenderingAPI()
{
    if (g_SelectedAPI != apiNone)
    {
        HostRaiseAssertion("[OrvexAppController selectRenderingApi] called twice", __FILE__, __LINE__);
        return;
    }
    int apis[3] = {};
    const int count = OrvexGetRenderingAPIs(3, apis);
    g_SelectedAPI = ChooseRenderingAPI(apis, count, &ProbeRenderingAPI);
}

int OrvexAppController::RenderingAPI() const
{
    if (g_SelectedAPI == apiNone)
        HostRaiseAssertion("[OrvexAppController renderingAPI] called before [OrvexAppController selectRenderingApi]", __FILE__, __LINE__);
    return g_SelectedAPI;
}

void OrvexAppController::CreateDisplayLink()
{
    const int rate = OrvexGetTargetFrameRate();
    const int interval = FrameIntervalForTargetRate(rate);
    if (interval < 1)
    {
        std::fprintf(stderr, "Assertion failed: animationFrameInterval >= 1\n");
        std::abort();
    }
    HostApplication* app = HostApplication::Get();
    if (!app)
        return;
    m_DisplayLink = std::make_unique<HostDisplayLink>(app->GetRunLoop(), [this](HostDisplayLink&) { RepaintDisplayLink(); });
    m_DisplayLink->SetFrameInterval(interval);
    m_DisplayLink->Resume();
    m_InputEachFrame = interval == 1 && HostGetProcessorCount() > 1;
}

void OrvexAppController::RepaintDisplayLink()
{
    HostApplication* app = HostApplication::Get();
    m_DisplayLink->Pause();
    if (m_HasFrameLimit && m_FrameNumber >= m_FrameLimit)
    {
        if (app)
            app->Terminate(0);
        return; // the link stays paused
    }
    // The layout pass of the turn, then the input the script holds for this frame.
    if (m_Window)
        m_Window->LayoutIfNeeded();
    RunScriptForFrame();
    if (app && app->IsTerminating())
        return; // nothing runs after a scripted quit
    const uint64_t number = m_FrameNumber;
    if (!g_OrvexShellFlags.inactiveOrQuitting)
        Repaint();
    // A paused or inactive application draws nothing, yet its tick keeps a number, so the
    // script's later frames still come (that number leaves no file in the dump).
    if (m_FrameNumber == number)
        ++m_FrameNumber;
    if (m_DisplayLink)
        m_DisplayLink->Resume();
}

void OrvexAppController::RunScriptForFrame()
{
    // An event that runs a frame itself (resigning shows one more) must not restart the script.
    HostApplication* app = HostApplication::Get();
    if (!app || m_InScript)
        return;
    m_InScript = true;
    app->RunScriptFrame(m_FrameNumber);
    m_InScript = false;
}

void OrvexAppController::Repaint()
{
    CheckOrientationRequest();
    if (m_OrvexView)
        m_OrvexView->RecreateGLESSurfaceIfNeeded();
    OrvexShowPendingKeyboard();
    if (!OrvexIsPaused())
        RunFrame();
}

void OrvexAppController::RunFrame()
{
    if (m_HasFrameLimit && m_FrameNumber >= m_FrameLimit)
        return; // the run is over; the next tick terminates
    RunScriptForFrame();
    HostApplication* app = HostApplication::Get();
    if ((app && app->IsTerminating()) || OrvexIsPaused())
        return; // the frame's events quit or paused the application
    ++m_EngineFrames;
    SetPresentedFrameNumber(m_FrameNumber);
    const OrvexDisplaySurfaceBase* surface = m_MainDisplay ? m_MainDisplay->Surface() : nullptr;
    EAGLContextScope scope(surface);
    OrvexInputProcess();
    OrvexStartFrameRendering(surface ? surface->engineColorBuffer : nullptr,
                             surface ? surface->engineDepthBuffer : nullptr);
    OrvexPlayerLoop();
    if (DisplayManager* dm = DisplayManager::Instance())
        dm->EndFrameRendering();
    OrvexCommitFrameMTL();
    m_FirstFrameDone = true;
    ++m_FrameNumber;
    // Lets queued input in between frames; a virtual clock has no outside input to wait for.
    if (m_InputEachFrame && app && !app->GetClock().IsVirtual())
        app->GetRunLoop().RunOneTurn(0);
}

void OrvexAppController::CallbackGfxInited()
{
    if (g_SelectedAPI == apiMetal)
        InitSurfaceSupportMTL();
    else
        InitRenderingGLES();
    g_OrvexShellFlags.graphicsInitialised = true;
    ShouldAttachRenderDelegate();
    if (m_RenderDelegate && m_MainDisplay)
        m_RenderDelegate->MainDisplayInited(m_MainDisplay->Surface());
    if (m_OrvexView)
        m_OrvexView->RecreateGLESSurface();
    if (m_MainDisplay && m_MainDisplay->Surface())
        m_MainDisplay->Surface()->screenshotAllowed = 1;
}

void OrvexAppController::CallbackPresent(const OrvexFrameStats*)
{
    if (!g_OrvexShellFlags.showingGameUI && !g_OrvexShellFlags.inactiveOrQuitting)
        if (DisplayManager* dm = DisplayManager::Instance())
            dm->Present();
}

void OrvexAppController::CallbackFramerateChange(float framesPerSecond)
{
    int interval = framesPerSecond > 0 ? int(60.0f / framesPerSecond) : 1;
    if (interval < 1)
        interval = 1;
    if (m_DisplayLink)
        m_DisplayLink->SetFrameInterval(interval);
}

bool OrvexAppController::Paused() const
{
    return OrvexIsPaused();
}

void OrvexAppController::SetPaused(bool paused)
{
    OrvexPause(paused);
}

extern "C" {
int OrvexSelectedRenderingAPI()
{
    return g_SelectedAPI;
}

void OrvexGfxInitedCallback()
{
    if (OrvexAppController* app = OrvexAppController::Get())
        app->CallbackGfxInited();
}

void OrvexPresentCallback(const OrvexFrameStats* record)
{
    if (OrvexAppController* app = OrvexAppController::Get())
        app->CallbackPresent(record);
}

void OrvexInitMainScreenRendering()
{
    if (OrvexAppController* app = OrvexAppController::Get(); app && app->MainDisplay())
        app->MainDisplay()->InitRendering();
}

void* OrvexGetEAGLContext()
{
    return g_GLESContext;
}

void* OrvexGetMetalBundle()
{
    return g_MetalBundle;
}

void* OrvexGetMetalDevice()
{
    return g_MetalDevice;
}

void* OrvexGetMainDisplayCommandQueueMTL()
{
    if (void* queue = OrvexGetMainDisplayCommandQueueOfSurfaceMTL())
        return queue;
    return g_MetalQueue;
}

RenderSurfaceBase* OrvexGetMainDisplayColorBuffer()
{
    OrvexAppController* app = OrvexAppController::Get();
    const OrvexDisplaySurfaceBase* s = app && app->MainDisplay() ? app->MainDisplay()->Surface() : nullptr;
    return s ? s->engineColorBuffer : nullptr;
}

RenderSurfaceBase* OrvexGetMainDisplayDepthBuffer()
{
    OrvexAppController* app = OrvexAppController::Get();
    const OrvexDisplaySurfaceBase* s = app && app->MainDisplay() ? app->MainDisplay()->Surface() : nullptr;
    return s ? s->engineDepthBuffer : nullptr;
}
}
