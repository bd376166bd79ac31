#pragma once
// The shell's displays: one connection per screen, each with its window, the view the engine
// draws into and its display surface (OpenGL ES or Metal). The manager maps every screen to
// its connection, follows screens connecting and disconnecting, and runs the per-frame begin,
// end and present over every display that has a surface. A small C interface lets the engine
// count displays, ask a display's rendering size and reach the main display's context.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Platform/Host/HostGeometry.h"

class HostWindow;
class HostView;
class HostScreen;
struct RenderSurfaceBase;
struct OrvexDisplaySurfaceGLES;
struct OrvexDisplaySurfaceMTL;

/// The per-display surface record shared with the engine; fields in this order.
struct OrvexDisplaySurfaceBase
{
    RenderSurfaceBase* engineColorBuffer;
    RenderSurfaceBase* engineDepthBuffer;
    /// The screen's own buffers; only when the engine renders at another size or into MSAA.
    RenderSurfaceBase* systemColorBuffer;
    RenderSurfaceBase* systemDepthBuffer;
    void* videoTextureCache;
    void* videoCacheTexture;
    void* videoPixelBuffer;
    uint32_t renderWidth, renderHeight, systemWidth, systemHeight;
    int32_t sampleCount;
    int32_t useVideoTextureCache;
    int32_t srgb;
    int32_t noDepthStencil;
    int32_t screenshotAllowed;
    int32_t api; ///< 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal
};

/// The six settings of a surface rebuild.
struct RenderingSurfaceParams
{
    int32_t sampleCount;
    int32_t renderWidth;  ///< 0 or less: the screen width
    int32_t renderHeight; ///< 0 or less: the screen height
    int32_t srgb;
    int32_t noDepthStencil;
    int32_t useVideoTextureCache;
};

class DisplayConnection
{
public:
    /// The screen at its preferred mode; no view or surface yet.
    explicit DisplayConnection(HostScreen* screen);
    /// Releases the surface (system surface, target, depth, engine buffers), then view and window.
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    /// For the main screen: the controller's window and view (not owned).
    void CreateWithWindow(HostWindow* window, HostView* view);
    /// For other screens: a window on the screen and a view of its bounds (a rendering view
    /// when useForRendering), owned by the connection; shown at once when show.
    void CreateView(bool useForRendering, bool show = true);
    void ShouldShowWindow(bool show);
    /// Creates the surface once, for the selected API.
    void InitRendering();
    void RecreateSurface(const RenderingSurfaceParams& params);
    /// Prepare and present, then a pending rendering-resolution change.
    void Present();
    void RequestRenderingResolution(HostSize size);

    HostScreen* GetScreen() const { return m_Screen; }
    HostWindow* GetWindow() const { return m_Window; }
    HostView* GetView() const { return m_View; }
    HostSize GetScreenSize() const { return m_ScreenSize; }
    OrvexDisplaySurfaceBase* Surface() const { return m_Surface; }
    /// Typed views of the surface; asking the other API's stops the process.
    OrvexDisplaySurfaceGLES* SurfaceGLES() const;
    OrvexDisplaySurfaceMTL* SurfaceMTL() const;
    bool NeedRecreateSurface() const { return m_NeedRecreateSurface; }
    HostSize RequestedRenderingSize() const { return m_RequestedRenderingSize; }

private:
    HostScreen* m_Screen;
    HostWindow* m_Window = nullptr;
    HostView* m_View = nullptr;
    HostSize m_ScreenSize;
    OrvexDisplaySurfaceBase* m_Surface = nullptr;
    bool m_NeedRecreateSurface = false;
    HostSize m_RequestedRenderingSize{-1, -1};
    std::unique_ptr<HostWindow> m_OwnedWindow;
    std::unique_ptr<HostView> m_OwnedView;
};

class DisplayManager
{
public:
    /// Creates the singleton; a second call reports an assertion and keeps the first.
    static void Initialize();
    /// The singleton, created when absent.
    static DisplayManager* Instance();
    /// Drops the singleton and every connection (process end, tests).
    static void Destroy();

    DisplayManager();
    ~DisplayManager();
    DisplayManager(const DisplayManager&) = delete;
    DisplayManager& operator=(const DisplayManager&) = delete;

    void RegisterScreen(HostScreen* screen);
    int DisplayCount() const { return int(m_Displays.size()); }
    bool DisplayAvailable(const HostScreen* screen) const { return Display(screen) != nullptr; }
    DisplayConnection* Display(const HostScreen* screen) const;
    DisplayConnection* operator[](const HostScreen* screen) const { return Display(screen); }
    DisplayConnection* MainDisplay() const { return m_MainDisplay; }
    void UpdateDisplayListInOrvex();
    /// Every connection with a surface, in registration order.
    void EnumerateDisplays(const std::function<void(DisplayConnection&)>& block);
    void StartFrameRendering();
    void EndFrameRendering();
    void Present();
    void ScreenDidConnect(HostScreen* screen);
    void ScreenDidDisconnect(HostScreen* screen);

private:
    struct Entry
    {
        HostScreen* screen;
        std::unique_ptr<DisplayConnection> connection;
    };
    std::vector<Entry> m_Displays;
    DisplayConnection* m_MainDisplay = nullptr;
    uint64_t m_ConnectObserver = 0, m_DisconnectObserver = 0;
};

extern "C" {
int OrvexGetDisplayCount();
bool OrvexIsDisplayAvailable(const void* screen);
/// Writes nothing for a screen without a connection.
void OrvexGetDisplayRenderingSize(const void* screen, int* width, int* height);
/// Makes the connection's view and surface when missing.
void OrvexEnsureDisplayRendering(DisplayConnection* connection);
/// The main display's surface context (a GLContext); null without one.
void* OrvexGetMainDisplayContextGLES();
void* OrvexGetContextGLES();
/// The command queue of the main display's Metal surface; null without one.
void* OrvexGetMainDisplayCommandQueueOfSurfaceMTL();
void OrvexDisplayStartFrameRendering();
}

/// Releases the surface's cache texture, pixel buffer and texture cache, each when set, and
/// clears the three references.
void ReleaseVideoTextureCacheObjects(OrvexDisplaySurfaceBase* surface);

/// Prints "Assertion failed: <text>" and ends the process: the shell's fatal assertions.
[[noreturn]] void OrvexStopWithAssertion(const char* text);

/// nativeScale when the screen has one (1 for NaN), else its scale.
double OrvexScreenScale(const HostScreen* screen);
