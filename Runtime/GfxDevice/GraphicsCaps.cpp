/*
 * Keeps the process's single capability record in static storage and answers questions derived
 * from it. The record is built with defaults at static initialisation or on an earlier first
 * request, and a rebuild reuses the same storage. FinalizeGraphicsCaps reads fields that must
 * already hold the device's values, so it has to run after the device has filled them in. The
 * sample queries and the requirements message read the record without changing it.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <new>

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Platform/iOS/SystemInfo.h"

namespace
{
// Constructed in place at static initialisation and rebuilt by InitializeGraphicsCaps, so
// readers may ask for it from any static constructor.
alignas(GraphicsCaps) unsigned char g_CapsStorage[sizeof(GraphicsCaps)];
GraphicsCaps* g_Caps = nullptr;
PhysicalMemoryQuery g_MemoryQuery = nullptr;

struct CapsLifetime
{
    CapsLifetime() { InitializeGraphicsCaps(); }
    ~CapsLifetime()
    {
        if (g_Caps)
            g_Caps->~GraphicsCaps();
        g_Caps = nullptr;
    }
} s_CapsLifetime;
} // namespace

GraphicsCaps::GraphicsCaps()
{
    for (int i = 0; i < kTextureFormatCount; ++i)
        supportsTextureFormat[i] = i <= 21;
    for (int i = 0; i < kRenderTextureSampleMaskCount; ++i)
        supportsRenderTextureFormat[i] = 0;
    // The value 2 sets only bit 1, meaning one sample per pixel.
    supportsRenderTextureFormat[kRTFormatDefault] = 2;
    supportsRenderTextureFormat[kRTFormatDefaultHDR] = 2;
    // No depth buffer is no constraint on the sample count.
    supportsRenderTextureFormat[2 * kRenderTextureFormatCount] = 0xFFFE;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        supportsRandomWriteFormat[i] = false;
}

bool GraphicsCaps::SupportsRenderTextureSamples(int format, bool sRGB, int samples) const
{
    // The masks are 16 bits wide, so 15 is the highest sample count they can express.
    if (format < 0 || format >= kRenderTextureFormatCount || samples < 1 || samples > 15)
        return false;
    // Format 7 as sRGB uses entry 22 + 7 = 29; four samples then test bit 4.
    const int entry = sRGB ? kRenderTextureFormatCount + format : format;
    return (supportsRenderTextureFormat[entry] >> samples) & 1;
}

bool GraphicsCaps::SupportsDepthFormatSamples(int depthFormat, int samples) const
{
    if (depthFormat < 0 || depthFormat >= kDepthFormatCount || samples < 1 || samples > 15)
        return false;
    return (supportsRenderTextureFormat[2 * kRenderTextureFormatCount + depthFormat] >> samples) & 1;
}

GraphicsCaps& GetGraphicsCaps()
{
    // Serves static constructors that run before s_CapsLifetime, whose own constructor later
    // resets the record to its defaults.
    if (!g_Caps)
        InitializeGraphicsCaps();
    return *g_Caps;
}

void InitializeGraphicsCaps()
{
    // The old record is destroyed first because the new one is built in the same bytes; its
    // strings would leak otherwise.
    if (g_Caps)
        g_Caps->~GraphicsCaps();
    g_Caps = new (g_CapsStorage) GraphicsCaps();
}

void SetGraphicsCapsMemoryQuery(PhysicalMemoryQuery query)
{
    g_MemoryQuery = query;
}

int GetGraphicsCapsPhysicalMemoryMB()
{
    return g_MemoryQuery ? g_MemoryQuery() : GetSystemMemoryMegabytes();
}

float EstimateVideoMemoryMB(int physicalMemoryMB)
{
    if (physicalMemoryMB <= 0)
        return 0.0f;
    // Finds the smallest power of two not below the input: 1500 rises to 2048 and yields 512,
    // while 1024 stays and yields 256.
    uint64_t p = 1;
    while (p < uint64_t(physicalMemoryMB))
        p <<= 1;
    return float(p / 4);
}

void FinalizeGraphicsCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int memoryMB = GetGraphicsCapsPhysicalMemoryMB();
    // Every condition must hold. Unknown memory, reported as 0, passes, whereas 449 MB does not.
    caps.hasDeferredShading = caps.shaderLevel >= 30 && caps.hasRenderTextures &&
                              caps.SupportsRenderTextureFormat(kRTFormatDepth) && caps.hasDepthCubemaps &&
                              caps.hasTwoSidedStencil && (memoryMB >= 450 || memoryMB == 0);
    caps.hasDeferredLighting = false;
}

EngineString GetGpuRequirementsMessage()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GfxDevice* device = GetGfxDeviceUnchecked();
    const int renderer = device ? device->GetRenderer() : kGfxRendererNull;
    const int major = caps.gles.majorVersion;
    const int minor = caps.gles.minorVersion;
    // Joins the version into one number, so 3.1 becomes 31 and compares directly.
    const int version = major * 10 + minor;
    const char* gpu = caps.rendererString.c_str();

    if (renderer == kGfxRendererOpenGLCore)
    {
        if (version >= 32)
            return EngineString();
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu,
                            major, minor);
    }
    // Other renderers, and the case of no device, have no version requirement here.
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x)
        return EngineString();

    switch (caps.gles.featureLevel)
    {
    case 3:
    case 4:
        if (version > 30)
            return EngineString();
        return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                            gpu, major, minor);
    case 1:
        if (version >= 20)
            return EngineString();
        return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                            gpu, major, minor);
    case 2:
        // Zero means no version was recorded, so the message leaves the number out.
        if (version == 0)
            return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
        if (version > 29)
            return EngineString();
        return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                            gpu, major, minor);
    default:
        return EngineString();
    }
}
