/*
 * Keeps a connection for each known screen, with its window, view and rendering surface, and
 * drives their frames. The manager follows screen connect and disconnect notifications; a
 * connection builds its surface in RecreateSurface, which compares the requested parameters with
 * the present ones to decide what to rebuild. The frame start, frame end and present steps run
 * over the displays that have a surface. The surface's api field decides which concrete type the
 * base pointer is cast to, so it must match the type created. The C functions near the end give
 * the engine access by screen pointer.
 */
#include "Classes/Orvex/DisplayManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexView.h"
#include "Classes/Orvex/CVTextureCache.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Classes/Orvex/MetalHelper.h"
#include "Platform/GL/GLContext.h"
#include "Platform/Host/HostAssertionHandler.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostWindow.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/PresentGlueGLES.h"
#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

namespace
{
std::unique_ptr<DisplayManager> g_DisplayManager;

bool IsMetal(const OrvexDisplaySurfaceBase* surface)
{
    return surface->api == apiMetal;
}

// Null when the view is null or a plain HostView, as CreateView makes for a display not used for
// rendering.
GLLayer* LayerOf(HostView* view)
{
    auto* rendering = dynamic_cast<OrvexRenderingView*>(view);
    return rendering ? rendering->GetGLLayer() : nullptr;
}

mtl::MetalLayer* MetalLayerOf(HostView* view)
{
    auto* rendering = dynamic_cast<OrvexRenderingView*>(view);
    return rendering ? rendering->GetMetalLayer() : nullptr;
}
} // namespace

// ---- DisplayConnection ----

DisplayConnection::DisplayConnection(HostScreen* screen) : m_Screen(screen)
{
    // The host's screens have one mode, shown without overscan compensation.
    if (screen)
        m_ScreenSize = {screen->GetBounds().size.width * screen->GetScale(),
                        screen->GetBounds().size.height * screen->GetScale()};
}

// The body runs before the members are destroyed, so the surface goes while a view owned by this
// connection, which lends it its layer, still exists.
DisplayConnection::~DisplayConnection()
{
    if (m_Surface)
    {
        if (IsMetal(m_Surface))
        {
            OrvexDisplaySurfaceMTL* s = static_cast<OrvexDisplaySurfaceMTL*>(m_Surface);
            DestroySurfaceMTL(s);
            delete s;
        }
        else
        {
            OrvexDisplaySurfaceGLES* s = static_cast<OrvexDisplaySurfaceGLES*>(m_Surface);
            ReleaseSystemSurfaceGLES(s);
            ReleaseTargetSurfaceGLES(s);
            ReleaseDepthBufferGLES(s);
            ReleaseEngineBuffersGLES(s);
            // The layer belongs to the view, so the pointer is dropped, not deleted. The context
            // goes after the buffers, since OpenGL objects can be deleted only through a context
            // that shares them.
            s->layer = nullptr;
            delete s->context;
            delete s;
        }
        m_Surface = nullptr;
    }
    m_View = nullptr;
    m_Window = nullptr;
}

// Keeps plain pointers and takes no ownership; a window and view passed from outside must outlive
// their use here. The size is rounded in points before scaling: 375.4 points at scale 2 give 750
// pixels, not 751.
void DisplayConnection::CreateWithWindow(HostWindow* window, HostView* view)
{
    m_Window = window;
    m_View = view;
    if (view)
    {
        const double scale = view->GetContentScaleFactor();
        m_ScreenSize = {scale * std::round(view->GetBounds().size.width),
                        scale * std::round(view->GetBounds().size.height)};
    }
}

void DisplayConnection::CreateView(bool useForRendering, bool show)
{
    if (m_Screen == HostScreen::GetMainScreen())
    {
        HostRaiseAssertion("DisplayConnection for mainScreen should be created with createWithWindow:andView:", __FILE__,
                           __LINE__);
        return;
    }
    if (m_View)
        return;
    const HostRect bounds = m_Screen->GetBounds();
    m_OwnedWindow = std::make_unique<HostWindow>(bounds, m_Screen);
    if (useForRendering)
        m_OwnedView = std::make_unique<OrvexRenderingView>(bounds);
    else
        m_OwnedView = std::make_unique<HostView>(bounds);
    // Must precede CreateWithWindow, which reads the view's scale to work out the pixel size.
    m_OwnedView->SetContentScaleFactor(OrvexScreenScale(m_Screen));
    CreateWithWindow(m_OwnedWindow.get(), m_OwnedView.get());
    if (show)
    {
        m_OwnedWindow->AddSubview(m_OwnedView.get());
        m_OwnedWindow->MakeKeyAndVisible();
    }
}

void DisplayConnection::ShouldShowWindow(bool show)
{
    if (m_Window)
        m_Window->SetHidden(!show);
}

void DisplayConnection::InitRendering()
{
    // RecreateSurface calls this each time, so an existing surface is kept.
    if (m_Surface)
        return;
    const int api = OrvexSelectedRenderingAPI();
    if (api == apiMetal)
    {
        OrvexDisplaySurfaceMTL* s = new OrvexDisplaySurfaceMTL();
        InitSurfaceMTL(s, MetalLayerOf(m_View), static_cast<mtl::Device*>(OrvexGetMetalDevice()));
        m_Surface = s;
    }
    else
    {
        OrvexDisplaySurfaceGLES* s = new OrvexDisplaySurfaceGLES();
        s->layer = LayerOf(m_View);
        // The engine's main context gives the API and the share group; without one, API 0
        // makes no context.
        GLContext* main = static_cast<GLContext*>(OrvexGetGLESMainContext());
        s->context = CreateSharedEAGLContext(main, 0);
        m_Surface = s;
    }
    m_Surface->api = api;
}

// Creates the surface if needed, then brings it to the parameters. A render size of 0 or less
// means the system size. With a 375x667 point view at scale 2 the system size is 750x1334; asking
// for 375x667 then makes a smaller target and leaves a system surface already set up at that size
// alone, while -1 by -1 gives a 750x1334 target.
void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& p)
{
    InitRendering();
    OrvexDisplaySurfaceBase* s = m_Surface;
    double w = 0, h = 0;
    if (m_View)
    {
        const double scale = OrvexScreenScale(m_Screen);
        w = m_View->GetBounds().size.width * scale;
        h = m_View->GetBounds().size.height * scale;
    }
    m_ScreenSize = {w, h};
    const bool sizeChanged = w != double(s->systemWidth) || h != double(s->systemHeight);
    const bool msaaUsable = IsMSAAUsableGLES(s->api);
    const bool msaaChanged = msaaUsable && s->sampleCount != p.sampleCount;

    // Compared against the sizes still stored from the last call. The last two conditions catch a
    // return to the system size: a target of 375x667 on a 750x1334 surface is rebuilt once -1 is
    // asked for.
    bool rebuildTarget = sizeChanged || (p.renderWidth > 0 && uint32_t(p.renderWidth) != s->renderWidth) ||
                         (p.renderHeight > 0 && uint32_t(p.renderHeight) != s->renderHeight) ||
                         (p.renderWidth <= 0 && s->renderWidth != s->systemWidth) ||
                         (p.renderHeight <= 0 && s->renderHeight != s->systemHeight);
    // Depth must match the colour target in size, so a resized target takes it along.
    bool rebuildDepth = rebuildTarget;
    if (!rebuildTarget)
    {
        // At an unchanged size the causes part: a new sample count marks both, the texture cache
        // switch only the colour target, and the depth switch only the depth buffer.
        rebuildTarget = msaaChanged || s->useVideoTextureCache != p.useVideoTextureCache;
        rebuildDepth = msaaChanged || s->noDepthStencil != p.noDepthStencil;
    }

    // The colour format of Metal's targets follows srgb (OpenGL ES keeps RGBA8).
    const bool srgbChanged = s->srgb != p.srgb;
    // The fields change only after the comparisons above have read the old values, and before the
    // set-up calls below, which receive just the surface.
    s->noDepthStencil = p.noDepthStencil;
    s->systemWidth = uint32_t(w);
    s->systemHeight = uint32_t(h);
    s->renderWidth = p.renderWidth > 0 ? uint32_t(p.renderWidth) : s->systemWidth;
    s->renderHeight = p.renderHeight > 0 ? uint32_t(p.renderHeight) : s->systemHeight;
    s->sampleCount = msaaUsable ? p.sampleCount : 0;
    s->useVideoTextureCache = p.useVideoTextureCache;
    s->srgb = p.srgb;

    if (IsMetal(s))
    {
        OrvexDisplaySurfaceMTL* metal = static_cast<OrvexDisplaySurfaceMTL*>(s);
        // Depth and stencil follow the target: Metal makes them whatever noDepthStencil says.
        const bool rebuildSystem = sizeChanged || !metal->systemColorTexture;
        if (metal->layer)
            metal->layer->SetDrawableSize(metal->systemWidth, metal->systemHeight);
        if (rebuildSystem)
            SetupSystemSurfaceMTL(metal);
        if (rebuildTarget || srgbChanged || !metal->depthTexture)
            SetupTargetSurfaceMTL(metal);
        if (rebuildTarget || rebuildDepth || !metal->depthTexture)
            SetupDepthBufferMTL(metal);
        WrapEngineBuffersMTL(metal);
        return;
    }
    OrvexDisplaySurfaceGLES* gles = static_cast<OrvexDisplaySurfaceGLES*>(s);
    // A framebuffer name of 0 means the system surface has not been set up yet.
    const bool rebuildSystem = sizeChanged || !gles->systemFramebuffer;
    if (rebuildSystem || rebuildTarget)
        CheckSurfaceSizeGLES(gles);
    if (gles->layer)
        gles->layer->SetDrawableSize(int(gles->systemWidth), int(gles->systemHeight));
    if (rebuildSystem)
        SetupSystemSurfaceGLES(gles);
    if (rebuildTarget)
        SetupTargetSurfaceGLES(gles);
    if (rebuildDepth)
        SetupDepthBufferGLES(gles);
    if (rebuildTarget || rebuildSystem)
        WrapEngineBuffersGLES(gles);
}

void DisplayConnection::Present()
{
    if (!m_Surface)
        return;
    if (IsMetal(m_Surface))
    {
        PreparePresentMTL(SurfaceMTL());
        PresentSurfaceMTL(SurfaceMTL());
    }
    else
    {
        PreparePresentGLES(SurfaceGLES());
        PresentSurfaceGLES(SurfaceGLES());
    }
    // The frame is presented before the swap, so the finished image still goes out at the old
    // resolution. The other settings are carried over from the surface, with the texture cache
    // judged by whether a cache object exists.
    if (m_NeedRecreateSurface)
    {
        const OrvexDisplaySurfaceBase* s = m_Surface;
        RenderingSurfaceParams params = {s->sampleCount,
                                         int32_t(m_RequestedRenderingSize.width),
                                         int32_t(m_RequestedRenderingSize.height),
                                         s->srgb,
                                         s->noDepthStencil,
                                         s->videoTextureCache ? 1 : 0};
        RecreateSurface(params);
        m_NeedRecreateSurface = false;
        // Replaces a request such as 0 by 0 with the size it led to, say 750 by 1334.
        m_RequestedRenderingSize = {double(m_Surface->renderWidth), double(m_Surface->renderHeight)};
    }
}

void DisplayConnection::RequestRenderingResolution(HostSize size)
{
    // Nothing is rebuilt yet: the change waits for the next Present that has a surface, and of
    // several requests before it the last one counts.
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

OrvexDisplaySurfaceGLES* DisplayConnection::SurfaceGLES() const
{
    // A null surface passes as null; a surface of the other API stops the process, since the cast
    // below would be wrong.
    if (m_Surface && IsMetal(m_Surface))
        OrvexStopWithAssertion("_surface->api != apiMetal");
    return static_cast<OrvexDisplaySurfaceGLES*>(m_Surface);
}

OrvexDisplaySurfaceMTL* DisplayConnection::SurfaceMTL() const
{
    if (m_Surface && !IsMetal(m_Surface))
        OrvexStopWithAssertion("_surface->api == apiMetal");
    return static_cast<OrvexDisplaySurfaceMTL*>(m_Surface);
}

// ---- DisplayManager ----

void DisplayManager::Initialize()
{
    if (g_DisplayManager)
    {
        HostRaiseAssertion("[DisplayManager Initialize] called after creating handler", __FILE__, __LINE__);
        return;
    }
    g_DisplayManager = std::make_unique<DisplayManager>();
}

DisplayManager* DisplayManager::Instance()
{
    // This also creates the manager, so a later Initialize raises its assertion.
    if (!g_DisplayManager)
        g_DisplayManager = std::make_unique<DisplayManager>();
    return g_DisplayManager.get();
}

void DisplayManager::Destroy()
{
    // reset clears the pointer before it deletes the manager, so OrvexGetMainDisplayContextGLES
    // gives null while the destructor runs.
    g_DisplayManager.reset();
}

DisplayManager::DisplayManager()
{
    HostNotificationCenter& centre = GetHostNotificationCenter();
    m_ConnectObserver = centre.AddObserver(kHostScreenDidConnectNotification, nullptr, [this](const HostNotification& n) {
        ScreenDidConnect(static_cast<HostScreen*>(const_cast<void*>(n.object)));
    });
    m_DisconnectObserver =
        centre.AddObserver(kHostScreenDidDisconnectNotification, nullptr, [this](const HostNotification& n) {
            ScreenDidDisconnect(static_cast<HostScreen*>(const_cast<void*>(n.object)));
        });
    for (HostScreen* screen : HostScreen::GetScreens())
        RegisterScreen(screen);
    // Looked up after the registration loop, as it needs the entry to exist; null when the main
    // screen is not in the list.
    m_MainDisplay = Display(HostScreen::GetMainScreen());
}

DisplayManager::~DisplayManager()
{
    GetHostNotificationCenter().RemoveObserver(m_ConnectObserver);
    GetHostNotificationCenter().RemoveObserver(m_DisconnectObserver);
    // External displays first: the main display's context roots nothing, but it is the
    // one the engine knows.
    for (auto it = m_Displays.rbegin(); it != m_Displays.rend(); ++it)
        it->connection.reset();
}

// Registering a known screen replaces its connection and so destroys the old one with its surface,
// while the entry keeps its place in the list.
void DisplayManager::RegisterScreen(HostScreen* screen)
{
    if (!screen)
        return;
    auto connection = std::make_unique<DisplayConnection>(screen);
    for (Entry& entry : m_Displays)
    {
        if (entry.screen == screen)
        {
            // Redirected before the move, while connection still holds the new object and the old
            // address can still be compared.
            if (m_MainDisplay == entry.connection.get())
                m_MainDisplay = connection.get();
            entry.connection = std::move(connection);
            return;
        }
    }
    m_Displays.push_back(Entry{screen, std::move(connection)});
}

DisplayConnection* DisplayManager::Display(const HostScreen* screen) const
{
    for (const Entry& entry : m_Displays)
        if (entry.screen == screen)
            return entry.connection.get();
    return nullptr;
}

void DisplayManager::UpdateDisplayListInOrvex()
{
    OrvexUpdateDisplayList();
}

// Works from a copy of the screens and looks each up again, so the block may add or remove
// displays; one removed meanwhile, or without a surface, is skipped.
void DisplayManager::EnumerateDisplays(const std::function<void(DisplayConnection&)>& block)
{
    std::vector<HostScreen*> screens;
    for (const Entry& entry : m_Displays)
        screens.push_back(entry.screen);
    for (HostScreen* screen : screens)
        if (DisplayConnection* connection = Display(screen); connection && connection->Surface())
            block(*connection);
}

void DisplayManager::StartFrameRendering()
{
    EnumerateDisplays([this](DisplayConnection& c) {
        if (c.Surface()->api != apiMetal)
        {
            BeginDisplayFrameGLES(c.SurfaceGLES());
            return;
        }
        BeginDisplayFrameMTL(c.SurfaceMTL());
        // The device took a copy of the main display's buffers at frame start, before the
        // drawable was known: it takes the wrap of the new drawable now.
        if (&c == m_MainDisplay)
            MetalSetBackBuffer(c.Surface()->engineColorBuffer, c.Surface()->engineDepthBuffer);
    });
}

void DisplayManager::EndFrameRendering()
{
    EnumerateDisplays([](DisplayConnection& c) {
        if (c.Surface()->api != apiMetal)
            EndDisplayFrameGLES(c.SurfaceGLES());
        else
            EndDisplayFrameMTL(c.SurfaceMTL());
    });
}

void DisplayManager::Present()
{
    EnumerateDisplays([](DisplayConnection& c) { c.Present(); });
}

void DisplayManager::ScreenDidConnect(HostScreen* screen)
{
    RegisterScreen(screen);
    UpdateDisplayListInOrvex();
}

void DisplayManager::ScreenDidDisconnect(HostScreen* screen)
{
    for (auto it = m_Displays.begin(); it != m_Displays.end(); ++it)
    {
        if (it->screen != screen)
            continue;
        // No camera may keep rendering into buffers that are about to go.
        if (const OrvexDisplaySurfaceBase* s = it->connection->Surface())
            OrvexDisableRenderBuffers(s->engineColorBuffer, s->engineDepthBuffer);
        // Cleared before the erase frees the connection, so it does not dangle.
        if (m_MainDisplay == it->connection.get())
            m_MainDisplay = nullptr;
        m_Displays.erase(it);
        break;
    }
    UpdateDisplayListInOrvex();
}

// ---- the C interface ----

extern "C" {
int OrvexGetDisplayCount()
{
    return DisplayManager::Instance()->DisplayCount();
}

bool OrvexIsDisplayAvailable(const void* screen)
{
    return DisplayManager::Instance()->DisplayAvailable(static_cast<const HostScreen*>(screen));
}

// Asking for the size may create a window, view and surface. For an unknown screen, width and
// height stay as they were.
void OrvexGetDisplayRenderingSize(const void* screen, int* width, int* height)
{
    DisplayConnection* connection = DisplayManager::Instance()->Display(static_cast<const HostScreen*>(screen));
    if (!connection)
        return;
    OrvexEnsureDisplayRendering(connection);
    if (const OrvexDisplaySurfaceBase* s = connection->Surface())
    {
        if (width)
            *width = int(s->renderWidth);
        if (height)
            *height = int(s->renderHeight);
    }
}

void OrvexEnsureDisplayRendering(DisplayConnection* connection)
{
    if (!connection)
        return;
    if (!connection->GetView())
        connection->CreateView(true);
    const OrvexDisplaySurfaceBase* s = connection->Surface();
    // On Metal the layer tells, on OpenGL ES the system framebuffer: a surface can exist and still
    // lack them.
    const bool missing = !s || (s->api == apiMetal ? static_cast<const OrvexDisplaySurfaceMTL*>(s)->layer == nullptr
                                                   : static_cast<const OrvexDisplaySurfaceGLES*>(s)->systemFramebuffer == 0);
    if (!missing)
        return;
    // No multisampling, the system size through -1, no sRGB and no video texture cache; depth and
    // stencil follow the engine's setting.
    RenderingSurfaceParams params = {0, -1, -1, 0, OrvexDisableDepthAndStencilBuffers() ? 1 : 0, 0};
    connection->RecreateSurface(params);
    DisplayConnection* main = DisplayManager::Instance()->MainDisplay();
    if (connection->Surface()->api != apiMetal)
    {
        // Makes the main display's context current again and begins its frame, so that drawing
        // after this does not land in the new display's context.
        OrvexMakeCurrentEAGLContext(OrvexGetMainDisplayContextGLES());
        if (main && main->Surface())
            BeginDisplayFrameGLES(main->SurfaceGLES());
    }
}

// Reads the global pointer instead of calling Instance, so asking does not create a manager. Null
// without a manager, main display or surface, and on Metal.
void* OrvexGetMainDisplayContextGLES()
{
    const DisplayManager* manager = g_DisplayManager.get();
    const DisplayConnection* main = manager ? manager->MainDisplay() : nullptr;
    const OrvexDisplaySurfaceBase* s = main ? main->Surface() : nullptr;
    if (!s || s->api == apiMetal)
        return nullptr;
    return static_cast<const OrvexDisplaySurfaceGLES*>(s)->context;
}

void* OrvexGetContextGLES()
{
    return OrvexGetMainDisplayContextGLES();
}

void* OrvexGetMainDisplayCommandQueueOfSurfaceMTL()
{
    const DisplayManager* manager = g_DisplayManager.get();
    const DisplayConnection* main = manager ? manager->MainDisplay() : nullptr;
    const OrvexDisplaySurfaceBase* s = main ? main->Surface() : nullptr;
    return s && s->api == apiMetal ? static_cast<const OrvexDisplaySurfaceMTL*>(s)->commandQueue : nullptr;
}

void OrvexDisplayStartFrameRendering()
{
    DisplayManager::Instance()->StartFrameRendering();
}
}

// The texture goes first, then the buffer it covers, then the cache it came from. Clearing the
// pointers makes a second call harmless.
void ReleaseVideoTextureCacheObjects(OrvexDisplaySurfaceBase* surface)
{
    ReleaseCVObject(surface->videoCacheTexture);
    ReleaseCVObject(surface->videoPixelBuffer);
    ReleaseCVObject(surface->videoTextureCache);
    surface->videoCacheTexture = surface->videoPixelBuffer = surface->videoTextureCache = nullptr;
}

void OrvexStopWithAssertion(const char* text)
{
    std::fprintf(stderr, "Assertion failed: %s\n", text);
    // abort need not flush streams, so the text is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// A missing screen or a NaN scale counts as 1, so sizes multiplied by it stay usable numbers.
double OrvexScreenScale(const HostScreen* screen)
{
    const double scale = screen ? screen->GetScale() : 1.0;
    return std::isnan(scale) ? 1.0 : scale;
}
