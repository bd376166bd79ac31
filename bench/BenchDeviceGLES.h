#pragma once
// The OpenGL ES device at level 2 for a benchmark process: its own Mesa context, made current
// and handed to the engine as the shell's, and the device made by its factory as the current
// one. Kept to the end of the process, as benchmarks keep their worlds.
#include "Platform/GL/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

inline GLContext*& BenchContextGLES()
{
    static GLContext* s_Context = nullptr;
    return s_Context;
}

/// The process's context, made current; null without GL.
inline GLContext* MakeBenchContextGLES()
{
    GLContext*& context = BenchContextGLES();
    if (!GLInitializeDisplay() || !(context = GLContext::Create(kGLContextAPIGLES3)) ||
        !GLContext::SetCurrent(context))
        context = nullptr;
    return context;
}

/// Null without GL. With a size, the display's colour and depth buffers are made as the shell
/// hands them over; a present callback replaces the shell's.
inline GfxDeviceGLES* StartBenchDeviceGLES(int width = 0, int height = 0,
                                           void (*present)(const OrvexFrameStats*) = nullptr)
{
    if (!MakeBenchContextGLES())
        return nullptr;
    OrvexShellFunctions shell = GetOrvexShellFunctions();
    shell.getEAGLContext = [] { return static_cast<void*>(BenchContextGLES()); };
    shell.getContextGLES = shell.getEAGLContext;
    if (present)
        shell.presentCallback = present;
    OrvexRegisterShellFunctions(shell);
    InitializeGraphicsCaps();
    auto* device = static_cast<GfxDeviceGLES*>(CreateGLESGfxDevice(kGfxLevelES3));
    if (!device)
        return nullptr;
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    if (width > 0)
    {
        RenderSurfaceBase* color = device->CreateRenderColorSurface(TextureID(), width, height, 1, 1, kTexDim2D, 0, 0);
        RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID(), width, height, 1, kTexDim2D, 2, 0);
        device->SetBackBufferColorDepthSurface(color, depth);
    }
    return device;
}
