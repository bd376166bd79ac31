#pragma once
// The shell's displays: one connection per screen, each with its rendering surface record.
// Only the main display is connected in this build; its surface is rebuilt with the six
// surface settings and presents are counted (nothing is drawn by the shell itself).
#include <memory>

class HostWindow;
class HostView;
class HostScreen;

/// The six settings of a surface rebuild.
struct RenderingSurfaceParams
{
    int msaaSampleCount = 0;
    int renderW = 0, renderH = 0;
    bool srgb = false;
    bool disableDepthAndStencil = false;
    bool useCVTextureCache = false;
};

/// The per-display surface record shared by shell and engine.
struct OrvexDisplaySurfaceBase
{
    int targetW = 0, targetH = 0;   ///< the view's pixel size
    int renderW = 0, renderH = 0;   ///< the engine's rendering size
    int sampleCount = 0;
    bool msaaSupported = true;
    bool srgb = false;
    bool noDepthStencil = false;
    bool screenshotAllowed = false;
    void* engineColorBuffer = nullptr;
    void* engineDepthBuffer = nullptr;
    int recreateCount = 0;
};

class DisplayConnection
{
public:
    explicit DisplayConnection(HostScreen* screen) : m_Screen(screen) {}
    void CreateWithWindow(HostWindow* window, HostView* view);
    void InitRendering() {}
    void RecreateSurface(const RenderingSurfaceParams& params);
    void Present() { ++m_PresentCount; }
    OrvexDisplaySurfaceBase& Surface() { return m_Surface; }
    HostScreen* GetScreen() const { return m_Screen; }
    HostWindow* GetWindow() const { return m_Window; }
    HostView* GetView() const { return m_View; }
    int GetPresentCount() const { return m_PresentCount; }

private:
    HostScreen* m_Screen;
    HostWindow* m_Window = nullptr;
    HostView* m_View = nullptr;
    OrvexDisplaySurfaceBase m_Surface;
    int m_PresentCount = 0;
};

class DisplayManager
{
public:
    static void Initialize();
    static DisplayManager* Instance();
    DisplayConnection* MainDisplay() { return m_Main.get(); }
    /// Presents every display's frame.
    void Present();
    void EndFrameRendering() {}
    /// The connected displays: the main one, once it exists.
    int DisplayCount() const { return m_Main ? 1 : 0; }
    /// Tells the engine which screens exist.
    void UpdateDisplayListInOrvex();

private:
    std::unique_ptr<DisplayConnection> m_Main;
};

extern "C" int OrvexGetDisplayCount();

/// The scale the main screen renders at.
double OrvexScreenScale(const HostScreen* screen);
