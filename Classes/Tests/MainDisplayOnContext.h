#pragma once
// The display manager's main display on a test's GL context, which the CoreVideo texture cache
// of the selected API takes as the main display's context.
#include "Classes/Orvex/DisplayManager.h"
#include "Classes/Orvex/GlesHelper.h"
#include "Classes/OrvexView.h"
#include "Platform/GL/GLContext.h"

class MainDisplayOnContext
{
public:
    explicit MainDisplayOnContext(GLContext* context)
    {
        DisplayManager::Destroy();
        DisplayManager::Initialize();
        m_Main = DisplayManager::Instance()->MainDisplay();
        m_Main->CreateWithWindow(nullptr, &m_View);
        m_Main->InitRendering();
        m_Saved = m_Main->SurfaceGLES()->context;
        m_Main->SurfaceGLES()->context = context;
    }
    ~MainDisplayOnContext()
    {
        m_Main->SurfaceGLES()->context = m_Saved; // the test's context is not the surface's to delete
        DisplayManager::Destroy();
    }

private:
    OrvexRenderingView m_View{MakeHostRect(0, 0, 8, 8)};
    DisplayConnection* m_Main = nullptr;
    GLContext* m_Saved = nullptr;
};
