/*
 * Turns a requested API level into a ready OpenGL device: the level is resolved first, and a
 * device that fails to initialise is deleted and reported as null.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

GfxDevice* CreateGLESGfxDevice(int requestedLevel)
{
    const int level = ResolveRequestedLevelGLES(requestedLevel, GetSelectedRenderingAPI());
    GfxDeviceGLES* device = NewGfxDevice<GfxDeviceGLES>();
    if (!device->Init(level))
    {
        ORVEX_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}
