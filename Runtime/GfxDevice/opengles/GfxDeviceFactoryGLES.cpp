#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceLevelGLES.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

GfxDevice* CreateGLESGfxDevice(int requestedLevel)
{
    const int level = ResolveRequestedLevelGLES(requestedLevel, GetSelectedRenderingAPI());
    (void)level;
    // The null device draws until the OpenGL ES device exists; it initialises at any level.
    return NewGfxDevice<GfxDeviceNull>();
}
