#include "Runtime/Platform/iOS/RenderSurfaceEntryPoints.h"

namespace
{
void* g_ColorBuffer = nullptr;
void* g_DepthBuffer = nullptr;
unsigned g_StartedFrames = 0;
} // namespace

extern "C" {
void OrvexRecreateGLESSurfaceDone(void* colorBuffer, void* depthBuffer)
{
    g_ColorBuffer = colorBuffer;
    g_DepthBuffer = depthBuffer;
}

void OrvexStartFrameRendering(void* surface)
{
    ++g_StartedFrames;
}

void OrvexCommitFrameMTL()
{
}

bool OrvexShouldRenderDisplay(int display)
{
    return display == 0;
}

void OrvexFinishRendering()
{
}
}

void* GetMainSurfaceColorBuffer()
{
    return g_ColorBuffer;
}

void* GetMainSurfaceDepthBuffer()
{
    return g_DepthBuffer;
}

unsigned GetStartedFrameCount()
{
    return g_StartedFrames;
}
