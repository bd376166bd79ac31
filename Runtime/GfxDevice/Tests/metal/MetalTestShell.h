/*
 * Swaps the process-wide shell function table and system Metal for the life of one object, and
 * puts the saved table back in the destructor. The constructor builds the queue, textures and
 * surfaces but no graphics device; the destructor tears down whichever one the test made. Only one
 * shell may live at a time, since a second would overwrite the shared queue pointer and clear the
 * recorded frames.
 */
#pragma once
// The Metal device's tests and benchmarks run on our own Metal installed as the system's:
// the shell's Metal functions answer the layer's bundle and device and a queue made from it,
// and a 64×32 BGRA8 colour and Depth32Float depth texture stand for the display's engine
// buffers. Start-up then picks API 4 and makes the real device.
#include <cstring>
#include <vector>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/FrameStats.h"

struct MetalTestShell
{
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    MetalTestShell()
    {
        saved = GetOrvexShellFunctions();
        mtl::InstallSystemMetal("Test CPU Metal");
        Queue() = mtl::GetSystemMetalDevice()->NewCommandQueue();
        Presented().clear();
        // Starting from the saved table keeps the entries that are not replaced below.
        OrvexShellFunctions shell = saved;
        shell.selectedRenderingAPI = [] { return 4; };
        shell.getMetalBundle = [] { return static_cast<void*>(mtl::GetSystemMetalBundle()); };
        shell.getMetalDevice = [] { return static_cast<void*>(mtl::GetSystemMetalDevice()); };
        shell.getMainDisplayCommandQueueMTL = [] { return static_cast<void*>(Queue()); };
        // Copies the stats, so a test can read them after the callback returns.
        shell.presentCallback = [](const OrvexFrameStats* stats) { Presented().push_back(*stats); };
        OrvexRegisterShellFunctions(shell);
        InitializeGraphicsCaps();

        mtl::Device* device = mtl::GetSystemMetalDevice();
        mtl::TextureDescriptor desc;
        desc.pixelFormat = mtl::PixelFormatBGRA8Unorm;
        desc.width = kWidth;
        desc.height = kHeight;
        colorTexture = device->NewTextureWithDescriptor(desc);
        // The descriptor is reused, so the depth texture gets the same 64×32 size.
        desc.pixelFormat = mtl::PixelFormatDepth32Float;
        depthTexture = device->NewTextureWithDescriptor(desc);
        InitSurface(displayColor, colorTexture, true);
        InitSurface(displayDepth, depthTexture, false);
    }

    ~MetalTestShell()
    {
        // A frame the test left open still has a command buffer, which is ours to release once
        // taken.
        if (mtl::CommandBuffer* left = MetalTakeFrameCommandBuffer())
            left->Release();
        // The device goes first, while the textures, queue and Metal it was made with still exist.
        DestroyRealGfxDevice();
        SetGfxDevice(nullptr);
        colorTexture->Release();
        depthTexture->Release();
        Queue()->Release();
        // The static outlives this object, so it must not keep a released pointer.
        Queue() = nullptr;
        mtl::UninstallSystemMetal();
        OrvexRegisterShellFunctions(saved);
        InitializeGraphicsCaps();
    }

    static void InitSurface(RenderSurfaceMetal& s, mtl::Texture* texture, bool color)
    {
        // Zeroes every field not set below; the members have no initializers of their own.
        std::memset(static_cast<void*>(&s), 0, sizeof(s));
        s.width = kWidth;
        s.height = kHeight;
        s.depth = 1;
        s.samples = 1;
        s.dim = 2;
        s.colorSurface = color ? 1 : 0;
        s.backBuffer = 1;
        // Takes no reference: the surface is valid only until the destructor releases the texture.
        s.texture = texture;
    }

    // Returns a reference so the constructor can assign it and the captureless callback can read
    // it.
    static mtl::CommandQueue*& Queue()
    {
        static mtl::CommandQueue* s_Queue = nullptr;
        return s_Queue;
    }
    static std::vector<OrvexFrameStats>& Presented()
    {
        static std::vector<OrvexFrameStats> s_Presented;
        return s_Presented;
    }

    OrvexShellFunctions saved;
    mtl::Texture* colorTexture = nullptr;
    mtl::Texture* depthTexture = nullptr;
    RenderSurfaceMetal displayColor;
    RenderSurfaceMetal displayDepth;
};
