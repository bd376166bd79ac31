/*
 * Turns the selected rendering API into a renderer, derives creation flags from the threading
 * mode, processor count and session kind, and has a factory make the device. InitializeGfxDevice
 * runs that sequence, registers the result and then prepares the process-wide tables. The
 * threading mode and the factory override are shared by the whole process; an override has to be
 * set before InitializeGfxDevice, which reads it once.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <atomic>

#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Threads/ProcessorCount.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/GfxDevice/TextureIDMap.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Player/PlayerServices.h"

namespace
{
std::atomic<int> g_ThreadingMode{0};
ClientGfxDeviceFactory g_ClientFactory = nullptr;

// The plug-in registry before the graphics table that goes into it.
InitCleanupRegistrar s_PluginRegistry([](void*) { CreatePluginInterfaceRegistry(); },
                                      [](void*) { DestroyPluginInterfaceRegistry(); }, -1);
InitCleanupRegistrar s_GraphicsInterface([](void*) { RegisterGraphicsInterface(); }, nullptr, 0);
} // namespace

GfxDeviceRenderer GfxRendererForRenderingAPI(int renderingAPI)
{
    switch (renderingAPI)
    {
    case 2: return kGfxRendererOpenGLES20;
    case 3: return kGfxRendererOpenGLES3x;
    case 4: return kGfxRendererMetal;
    default: return kGfxRendererNull;
    }
}

bool IsThreadableGfxRenderer(int renderer)
{
    // The range test must come first, since shifting a 32-bit value by a negative count or by 32
    // or more is undefined. The mask has bits 0, 1, 2, 6, 12, 13, 14, 18 and 20 set, so renderers
    // 4, 8, 11, 16 and 17 all give false.
    return renderer >= 0 && renderer < 32 && ((0x147047u >> renderer) & 1u) != 0;
}

void SetGfxThreadingMode(int mode) { g_ThreadingMode.store(mode, std::memory_order_relaxed); }
int GetGfxThreadingMode() { return g_ThreadingMode.load(std::memory_order_relaxed); }

uint32_t GfxDeviceCreationFlagsFor(GfxDeviceRenderer renderer, int mode, int processorCount, bool interactive)
{
    // Mode 1 forces the threaded flag and mode 2 rules it out. The direct flag is decided
    // separately and both can be set: Metal in mode 0 with two processors and an interactive
    // session gives 1 | 4 = 5, and CreateClientGfxDevice tests the direct bit first.
    const bool threaded = mode == 1 || (processorCount > 1 && interactive && mode != 2);
    uint32_t flags = threaded ? uint32_t(kGfxCreateThreaded) : 0u;
    if (!(IsThreadableGfxRenderer(renderer) && mode != 0))
        flags |= kGfxCreateDirect;
    return flags;
}

GfxDevice* InitializeGfxDevice(uint32_t callerFlags)
{
    GetRuntimeHooks().beforeGfxDeviceCreated.Invoke();
    // Overwrites a mode set earlier, including one set by the hook above.
    SetGfxThreadingMode(0);
    const int mode = GetGfxThreadingMode();
    const GfxDeviceRenderer renderer = GfxRendererForRenderingAPI(GetSelectedRenderingAPI());
    const uint32_t flags =
        GfxDeviceCreationFlagsFor(renderer, mode, GetCpuCount(), IsInteractiveSession()) | callerFlags;
    ClientGfxDeviceFactory factory = g_ClientFactory ? g_ClientFactory : &CreateClientGfxDevice;
    GfxDevice* device = factory(renderer, flags);
    // A failed creation leaves nothing registered and no tables prepared, though the hook has
    // already run.
    if (!device)
        return nullptr;
    // A device kept out of registration still goes through the table preparation and back-buffer
    // activation below.
    if (!(callerFlags & kGfxCreateNotMainDevice))
    {
        SetGfxDevice(device);
        // A device made directly is the real device as well, owned by this thread; the
        // engine's clean-up destroys it as such.
        if (flags & kGfxCreateDirect)
            SetRealGfxDevice(device);
    }
    GetProjectColorSpace();
    FinalizeGraphicsCaps();
    GetTextureIDMap();
    // The back buffer becomes the active target through the render textures' activation.
    if (void (*activate)() = GetPlayerServices().activateBackBuffer)
        activate();
    return device;
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, bool)
{
    // The unnamed bool has no effect here. The three OpenGL renderers share one call, so the
    // renderer value does not pick the level.
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        return CreateGLESGfxDevice(4);
    case kGfxRendererMetal:
        return CreateGfxDeviceMetal();
    default:
        return nullptr;
    }
}

GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, uint32_t flags)
{
    if (flags & kGfxCreateDirect)
        return CreateRealGfxDevice(renderer, (flags & kGfxCreateRealDeviceArgument) != 0);
    return CreateGfxDeviceClient(renderer, flags);
}

void SetClientGfxDeviceFactory(ClientGfxDeviceFactory factory)
{
    g_ClientFactory = factory;
}
