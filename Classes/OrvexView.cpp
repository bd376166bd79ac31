/*
 * Keeps the engine's drawing surface in step with the host view. The layer kind is chosen once per
 * process-wide setting and read by each view's constructor, so it has to be installed first.
 * Layout turns points into pixels, reports them to the engine and only marks the surface as stale;
 * DidRotate or RecreateGLESSurfaceIfNeeded then does the rebuild. The rebuild lets the render
 * delegate adjust the parameters, replaces the main display's surface, hands its buffers to the
 * engine and runs a frame when the engine is ready.
 */
#include "Classes/OrvexView.h"

#include <cstring>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/Orvex/DisplayManager.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/iPhone_Sensors.h"
#include "Platform/Host/HostScreen.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/TouchInput.h"

namespace
{
// Shared by all views: changing it affects views built afterwards, while existing ones keep the
// layer they were constructed with.
OrvexLayerKind g_LayerKind = kOrvexLayerNone;
/// The Metal layer's class, kept by value once found.
mtl::Class g_MetalLayerClass = {nullptr, nullptr};
constexpr const char* kQuartzCorePath = "/System/Library/Frameworks/QuartzCore.framework";

/// "bundleWithPath:": the installed Metal's QuartzCore stands for the system's.
const mtl::Bundle* BundleWithPath(const char* path)
{
    return std::strcmp(path, kQuartzCorePath) == 0 ? mtl::GetSystemQuartzCoreBundle() : nullptr;
}
constexpr unsigned long long kAccessibilityTraitAllowsDirectInteraction = 1ULL << 13;
} // namespace

void OrvexRenderingView::InitializeForAPI(int api)
{
    g_LayerKind = (api == 2 || api == 3) ? kOrvexLayerGLES : api == 4 ? kOrvexLayerMetal : kOrvexLayerNone;
    // Cleared first, so a class found by an earlier call cannot survive a change of API or a
    // failed lookup.
    g_MetalLayerClass = {nullptr, nullptr};
    if (api == 4)
    {
        const mtl::Bundle* quartzCore = BundleWithPath(kQuartzCorePath);
        if (const mtl::Class* c = quartzCore ? quartzCore->ClassNamed("CAMetalLayer") : nullptr)
            g_MetalLayerClass = *c;
    }
}

OrvexLayerKind OrvexRenderingView::LayerClass()
{
    return g_LayerKind;
}

OrvexRenderingView::OrvexRenderingView(HostRect frame) : HostView(frame)
{
    // A Metal kind whose class was not found leaves both layers null, which is why users of
    // GetMetalLayer test the result.
    if (g_LayerKind == kOrvexLayerGLES)
        m_GLLayer = std::make_unique<GLLayer>();
    else if (g_LayerKind == kOrvexLayerMetal && g_MetalLayerClass.alloc)
        m_MetalLayer = mtl::Ref<mtl::MetalLayer>::Adopt(static_cast<mtl::MetalLayer*>(g_MetalLayerClass.alloc()));
}

OrvexView::OrvexView(HostRect frame, double scale) : OrvexRenderingView(frame)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
    SetContentScaleFactor(scale);
    SetIsAccessibilityElement(true);
    SetAccessibilityTraits(kAccessibilityTraitAllowsDirectInteraction);
    // Needs the scale set above, because the pixel size is points times scale: 320 x 480 points at
    // scale 2 give 640 x 960 pixels.
    OnUpdateSurfaceSize(frame.size);
    if (mtl::MetalLayer* layer = GetMetalLayer())
        layer->SetFramebufferOnly(false);
}

OrvexView* OrvexView::InitFromMainScreen()
{
    // The view is created with new and no pointer to it is kept here, so the caller has to hold on
    // to the result.
    HostScreen* screen = HostScreen::GetMainScreen();
    return new OrvexView(screen->GetBounds(), OrvexScreenScale(screen));
}

void OrvexView::OnUpdateSurfaceSize(HostSize points)
{
    m_SurfaceSize = points;
    const double scale = GetContentScaleFactor();
    // Fractions of a pixel are cut off, not rounded: 375.5 points at scale 1 give 375.
    const unsigned w = unsigned(points.width * scale), h = unsigned(points.height * scale);
    // The engine is passed the current orientation and its answer replaces it; the sensors are
    // then told the same value.
    m_CurOrientation = OrvexSetScreenSizeAndOrientation(w, h, ContentOrientation());
    PublishSensorContentOrientation(m_CurOrientation);
    if (mtl::MetalLayer* layer = GetMetalLayer())
        layer->SetDrawableSize(w, h);
}

void OrvexView::LayoutSubviews()
{
    const HostSize bounds = GetBounds().size;
    // Compared before OnUpdateSurfaceSize stores the new bounds; after that call the sizes would
    // be equal and no change would be seen.
    if (m_SurfaceSize.width != bounds.width || m_SurfaceSize.height != bounds.height)
        m_RecreateView = true;
    OnUpdateSurfaceSize(bounds);
    HostView::LayoutSubviews();
}

void OrvexView::WillRotateToOrientation(int to, int from)
{
    const int engineTo = ToEngineOrientation(to), engineFrom = ToEngineOrientation(from);
    // A from of 0 means there is no earlier orientation to turn from, so the target is taken as it
    // is. Otherwise the turn between the two is applied to the current content orientation, which
    // may differ from the interface's.
    if (from != 0)
        m_CurOrientation = OrientationAfterTransform(m_CurOrientation, RotationBetweenOrientations(engineFrom, engineTo));
    else
        m_CurOrientation = engineTo;
    PublishSensorContentOrientation(m_CurOrientation);
}

void OrvexView::DidRotate()
{
    if (!m_RecreateView)
        return;
    RecreateGLESSurface();
    // The rebuild has already run a frame with presents suppressed; this second one runs with the
    // flag cleared again.
    if (g_OrvexShellFlags.engineReady && !OrvexIsPaused())
        if (OrvexAppController* app = OrvexAppController::Get())
            app->RunFrame();
}

void OrvexView::RecreateGLESSurfaceIfNeeded()
{
    int w = 0, h = 0;
    OrvexGetRenderingResolution(&w, &h);
    DisplayManager* dm = DisplayManager::Instance();
    // Without a main display this call rebuilds nothing and just clears the pending mark.
    if (!dm || !dm->MainDisplay())
    {
        RecreateGLESSurface();
        return;
    }
    const OrvexDisplaySurfaceBase* s = dm->MainDisplay()->Surface();
    if (!s)
    {
        RecreateGLESSurface();
        return;
    }
    const int samples = OrvexGetDesiredMSAASampleCount(1);
    // Any single difference forces a rebuild. The sample count takes part only where the surface's
    // API can use MSAA, since elsewhere a mismatch would cause a rebuild on every call.
    const bool unchanged = !m_RecreateView && int(s->renderWidth) == w && int(s->renderHeight) == h &&
                           (s->noDepthStencil != 0) == OrvexDisableDepthAndStencilBuffers() &&
                           (!IsMSAAUsableGLES(s->api) || s->sampleCount == samples) &&
                           (s->srgb != 0) == OrvexGetSRGBRequested();
    if (!unchanged)
        RecreateGLESSurface();
}

void OrvexView::RecreateGLESSurface()
{
    OrvexAppController* app = OrvexAppController::Get();
    DisplayManager* dm = DisplayManager::Instance();
    // A rebuild asked for too early is dropped, not postponed.
    if (!g_OrvexShellFlags.graphicsInitialised || !dm || !dm->MainDisplay())
    {
        m_RecreateView = false;
        return;
    }
    RenderingSurfaceParams params = {};
    params.sampleCount = OrvexGetDesiredMSAASampleCount(1);
    OrvexGetRenderingResolution(&params.renderWidth, &params.renderHeight);
    params.srgb = OrvexGetSRGBRequested() ? 1 : 0;
    params.noDepthStencil = OrvexDisableDepthAndStencilBuffers() ? 1 : 0;
    params.useVideoTextureCache = 0;

    // The delegate gets the parameters by pointer before they are used, so what it changes is what
    // the surface is built with.
    RenderPluginDelegate* delegate = app ? app->GetRenderDelegate() : nullptr;
    if (delegate && delegate->RespondsToBeforeMainDisplaySurfaceRecreate())
        delegate->OnBeforeMainDisplaySurfaceRecreate(&params);
    DisplayConnection* main = dm->MainDisplay();
    main->RecreateSurface(params);
    // Must follow RecreateSurface, as the engine needs the buffers of the new surface and not
    // those it replaced.
    OrvexRecreateGLESSurfaceDone(main->Surface()->engineColorBuffer, main->Surface()->engineDepthBuffer);
    if (delegate && delegate->RespondsToAfterMainDisplaySurfaceRecreate())
        delegate->OnAfterMainDisplaySurfaceRecreate();
    if (g_OrvexShellFlags.engineReady && app)
    {
        // Set only around this one frame: left on, it would suppress every later present.
        g_OrvexShellFlags.showingGameUI = true;
        if (!OrvexIsPaused())
            app->RunFrame();
        g_OrvexShellFlags.showingGameUI = false;
    }
    m_RecreateView = false;
}

void OrvexView::TouchesBegan(const HostTouchSet& touches, const HostTouchEvent& event)
{
    OrvexSendTouchesBegin(&touches, &event);
}

void OrvexView::TouchesMoved(const HostTouchSet& touches, const HostTouchEvent& event)
{
    OrvexSendTouchesMoved(&touches, &event);
}

void OrvexView::TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event)
{
    OrvexSendTouchesEnded(&touches, &event);
}

void OrvexView::TouchesCancelled(const HostTouchSet& touches, const HostTouchEvent& event)
{
    OrvexSendTouchesCancelled(&touches, &event);
}
