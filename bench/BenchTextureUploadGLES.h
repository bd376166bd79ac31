#pragma once
// The texture-upload stand-in device for the upload benchmarks: the API layer at level 2 on the
// process's context, caching, with the caps sized for their large images, as the current device.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Tests/GLESTextureUploadDevice.h"
#include "bench/BenchDeviceGLES.h"

/// Null without GL.
inline GLESTextureUploadDevice* StartBenchTextureUploadDevice(ApiLayerGLES& api)
{
    if (!MakeBenchContextGLES())
        return nullptr;
    int level = 2;
    api.Init(level);
    api.SetCaching(true);
    GetGraphicsCaps().maxTextureSize = 16384;
    GetGraphicsCaps().npotSupport = 2;
    auto* device = new GLESTextureUploadDevice(api);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    return device;
}
