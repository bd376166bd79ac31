#include "Classes/Orvex/DisplayManager.h"

#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"

namespace
{
std::unique_ptr<DisplayManager> g_DisplayManager;
} // namespace

void DisplayConnection::CreateWithWindow(HostWindow* window, HostView* view)
{
    m_Window = window;
    m_View = view;
}

void DisplayConnection::RecreateSurface(const RenderingSurfaceParams& params)
{
    OrvexDisplaySurfaceBase& s = m_Surface;
    if (m_View)
    {
        const double scale = m_View->GetContentScaleFactor();
        s.targetW = int(m_View->GetBounds().size.width * scale);
        s.targetH = int(m_View->GetBounds().size.height * scale);
    }
    s.renderW = params.renderW > 0 ? params.renderW : s.targetW;
    s.renderH = params.renderH > 0 ? params.renderH : s.targetH;
    s.sampleCount = params.msaaSampleCount;
    s.srgb = params.srgb;
    s.noDepthStencil = params.disableDepthAndStencil;
    ++s.recreateCount;
    SetIPhoneRenderingSize(s.renderW, s.renderH);
}

void DisplayManager::Initialize()
{
    if (g_DisplayManager)
        return;
    g_DisplayManager = std::make_unique<DisplayManager>();
    g_DisplayManager->m_Main = std::make_unique<DisplayConnection>(HostScreen::GetMainScreen());
}

DisplayManager* DisplayManager::Instance()
{
    return g_DisplayManager.get();
}

int OrvexGetDisplayCount()
{
    const DisplayManager* manager = DisplayManager::Instance();
    return manager ? manager->DisplayCount() : 0;
}

void DisplayManager::Present()
{
    if (m_Main)
        m_Main->Present();
}

void DisplayManager::UpdateDisplayListInOrvex()
{
    OrvexUpdateDisplayList();
}

double OrvexScreenScale(const HostScreen* screen)
{
    return screen ? screen->GetScale() : 1.0;
}
