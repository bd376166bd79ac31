#pragma once
// Creating the process's graphics device for the rendering API the shell chose: the
// renderer choice, whether a client with a render thread stands in front of the device,
// registration as the main-thread device, and the process-wide tables the layer needs.
// Start-up always creates the device directly: the threading mode is set to 0 before it is
// read, and none of the renderers this player creates may be threaded.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

/// Flag word of the client factory.
enum GfxDeviceCreationFlags : uint32_t
{
    kGfxCreateThreaded = 1,
    kGfxCreateRealDeviceArgument = 2, ///< passed on to CreateRealGfxDevice
    kGfxCreateDirect = 4,             ///< no client: the real device itself
    kGfxCreateNoWorker = 8,
    kGfxCreateWorkerWithoutThread = 16,
    kGfxCreateNotMainDevice = 32, ///< returned, not registered as the main-thread device
};

/// 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal; anything else names no device (4).
GfxDeviceRenderer GfxRendererForRenderingAPI(int renderingAPI);
/// The renderers a render thread may drive: bits of 0x147047 (none of this player's).
bool IsThreadableGfxRenderer(int renderer);

/// The process's render-threading mode: 0 direct, 1 always threaded, 2 client without
/// thread, anything else threaded when the machine allows.
void SetGfxThreadingMode(int mode);
int GetGfxThreadingMode();

/// The flags start-up gives the client factory (before the caller's own are added).
uint32_t GfxDeviceCreationFlagsFor(GfxDeviceRenderer renderer, int mode, int processorCount, bool interactive);

/// Creates the device, registers it (unless the flags hold kGfxCreateNotMainDevice) and
/// prepares the tables; null when no device could be created.
GfxDevice* InitializeGfxDevice(uint32_t flags);

/// A new initialised platform device, or null: OpenGL ES for 8, 11 and 17, Metal for 16.
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, bool realDeviceArgument = false);
/// The device start-up registers: with kGfxCreateDirect the real device; the threaded
/// client otherwise, which this player never makes (null).
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer renderer, uint32_t flags);

/// The factory InitializeGfxDevice calls; null restores CreateClientGfxDevice.
typedef GfxDevice* (*ClientGfxDeviceFactory)(GfxDeviceRenderer renderer, uint32_t flags);
void SetClientGfxDeviceFactory(ClientGfxDeviceFactory factory);

/// The OpenGL ES device factory: a device at the requested level, where a request for
/// level 4 means the level of the shell's rendering API; null when initialisation fails.
GfxDevice* CreateGLESGfxDevice(int requestedLevel);
