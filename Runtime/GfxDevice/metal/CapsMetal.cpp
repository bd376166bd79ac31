// Metal's capabilities are fixed values: nothing is asked of the framework but the device's
// name, and nothing depends on the GPU model.
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"

// Runs in CreateGfxDeviceMetal before the device object is made, so the constructor and later
// format queries find the table filled. It writes into the shared caps in place: a flag or format
// named in none of the lists below keeps the value it had on entry.
void FillGraphicsCapsMetal(GraphicsCaps& caps)
{
    PrintConsole("Initializing Metal device caps\n");
    const auto getDevice = GetOrvexShellFunctions().getMetalDevice;
    // The shell function may be missing or may return null. Both end in a null device, and the
    // renderer name is then an empty string instead of a read through null.
    const mtl::Device* device = getDevice ? static_cast<mtl::Device*>(getDevice()) : nullptr;
    caps.rendererString = device ? device->Name().c_str() : "";
    caps.vendorString = "Apple";
    caps.driverVersionString = "Metal";
    caps.versionString = caps.driverVersionString;
    caps.fixedVersionString = caps.versionString;

    caps.shaderLevel = 30;
    // 134 is 2 + 4 + 128, so bits 1, 2 and 7 are set.
    caps.defaultChannelMask = 134; // normal, colour, tangent
    caps.videoMemoryMB = EstimateVideoMemoryMB(GetGraphicsCapsPhysicalMemoryMB());
    caps.maxAnisoLevel = 16;
    caps.maxTexUnits = caps.maxTexImageUnits = caps.maxTexCoords = 16;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = 4096;
    caps.maxMRTs = 4;
    caps.npotSupport = caps.npotRenderTextureSupport = 2;

    // Looping over addresses lets one body write many separate members. A new capability has to be
    // added to this list or the next one to get a defined value here.
    for (bool* flag : {&caps.hasAnisoFilter, &caps.hasMipLevelBias, &caps.hasMipMaxLevel,
                       &caps.hasMultiSampleRenderTextures, &caps.hasBlendSameSideColorFactors,
                       &caps.hasSeparateAlphaBlend, &caps.hasBlendSub, &caps.hasBlendMinMax, &caps.hasRenderTextureMips,
                       &caps.has3DTextures, &caps.hasSRGBReadWrite, &caps.hasRenderTextures, &caps.hasRenderToCubemap,
                       &caps.hasStencil, &caps.hasDepthCubemaps, &caps.hasDepthTextures, &caps.hasNativeDepthTexture,
                       &caps.hasNativeShadowMap, &caps.clearDepthFlagA, &caps.cameraFlag, &caps.hasTwoSidedStencil,
                       &caps.hasHalfVertexComponents, &caps.immediateUsesDynamicVBO, &caps.usesMetalInputSlots})
        *flag = true;
    for (bool* flag : {&caps.hasTimerQuery, &caps.clearHonoursViewport, &caps.isDesktopGL,
                       &caps.hasTransformFeedbackSkinning, &caps.meshFlag, &caps.isOpenGLES2})
        *flag = false;

    for (int f : {kTexFormatBGRA32, kTexFormatRHalf, kTexFormatRGHalf, kTexFormatRGBAHalf, kTexFormatRFloat,
                  kTexFormatRGFloat, kTexFormatRGBAFloat, kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA2,
                  kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGBA4, kTexFormatEAC_R, kTexFormatEAC_R_SIGNED,
                  kTexFormatEAC_RG, kTexFormatEAC_RG_SIGNED, kTexFormatETC2_RGB, kTexFormatETC2_RGBA1,
                  kTexFormatETC2_RGBA8})
        caps.supportsTextureFormat[f] = true;
    // False makes MetalTextureNeedsDecompression answer true, so such a texture is uploaded as
    // RGBA8. The DXT formats have no case in MetalUploadPixelFormat and would otherwise come out
    // as an invalid pixel format.
    for (int f : {kTexFormatR16, kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5})
        caps.supportsTextureFormat[f] = false;

    // One, two and four samples, linear and sRGB alike; 7 and 9 keep their defaults.
    constexpr uint16_t kSamples124 = (1u << 1) | (1u << 2) | (1u << 4);
    // Index 10 is skipped too, so 17 of the 20 formats are written, each in two places.
    for (int f = 0; f < 20; ++f)
        if (f != 7 && f != 9 && f != 10)
        {
            // Bit n stands for n samples: 2 + 4 + 16 gives 22. A test for four samples looks at
            // bit 4, not at the value 4.
            caps.supportsRenderTextureFormat[f] = kSamples124;
            // The table holds two runs of kRenderTextureFormatCount entries, and the same format
            // sits at the same distance into the second run.
            caps.supportsRenderTextureFormat[kRenderTextureFormatCount + f] = kSamples124;
        }
}

// Tells whether the pixels must be unpacked on the CPU before upload. The range test comes first
// because the format indexes the table; a format outside it gives false, and
// MetalUploadPixelFormat then reaches its default case.
bool MetalTextureNeedsDecompression(int textureFormat)
{
    return textureFormat >= 0 && textureFormat < kTextureFormatCount && !GetGraphicsCaps().supportsTextureFormat[textureFormat];
}

// Picks the Metal format for the pixels as they are uploaded, which is not always the format they
// are stored in. The sRGB flag matters only for the 8-bit colour, PVRTC and ETC2 formats; half,
// float, 16-bit and EAC one- and two-channel formats ignore it.
mtl::PixelFormat MetalUploadPixelFormat(int f, bool sRGB)
{
    // Has to come before the switch: an unsupported format is uploaded as unpacked RGBA8, whatever
    // its own case would say.
    if (MetalTextureNeedsDecompression(f))
        return sRGB ? mtl::PixelFormatRGBA8Unorm_sRGB : mtl::PixelFormatRGBA8Unorm;
    switch (f)
    {
    case kTexFormatAlpha8: return mtl::PixelFormatA8Unorm;
    // Two component orders share one Metal format, so the pixels must be in that format's order by
    // the time they are uploaded.
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444: return mtl::PixelFormatABGR4Unorm;
    // The 24-bit formats have no Metal counterpart and must be widened to four bytes a pixel: a
    // row of 100 pixels grows from 300 to 400 bytes.
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatRGBA32: return sRGB ? mtl::PixelFormatRGBA8Unorm_sRGB : mtl::PixelFormatRGBA8Unorm;
    case kTexFormatARGBFloat:
    case kTexFormatRGBAFloat: return mtl::PixelFormatRGBA32Float;
    case kTexFormatRGB565: return mtl::PixelFormatB5G6R5Unorm;
    case kTexFormatR16: return mtl::PixelFormatR16Unorm;
    case kTexFormatBGRA32: return sRGB ? mtl::PixelFormatBGRA8Unorm_sRGB : mtl::PixelFormatBGRA8Unorm;
    case kTexFormatRHalf: return mtl::PixelFormatR16Float;
    case kTexFormatRGHalf: return mtl::PixelFormatRG16Float;
    case kTexFormatRGBAHalf: return mtl::PixelFormatRGBA16Float;
    case kTexFormatRFloat: return mtl::PixelFormatR32Float;
    case kTexFormatRGFloat: return mtl::PixelFormatRG32Float;
    case kTexFormatPVRTC_RGB2: return sRGB ? mtl::PixelFormatPVRTC_RGB_2BPP_sRGB : mtl::PixelFormatPVRTC_RGB_2BPP;
    case kTexFormatPVRTC_RGBA2: return sRGB ? mtl::PixelFormatPVRTC_RGBA_2BPP_sRGB : mtl::PixelFormatPVRTC_RGBA_2BPP;
    case kTexFormatPVRTC_RGB4: return sRGB ? mtl::PixelFormatPVRTC_RGB_4BPP_sRGB : mtl::PixelFormatPVRTC_RGB_4BPP;
    case kTexFormatPVRTC_RGBA4: return sRGB ? mtl::PixelFormatPVRTC_RGBA_4BPP_sRGB : mtl::PixelFormatPVRTC_RGBA_4BPP;
    case kTexFormatEAC_R: return mtl::PixelFormatEAC_R11Unorm;
    case kTexFormatEAC_R_SIGNED: return mtl::PixelFormatEAC_R11Snorm;
    case kTexFormatEAC_RG: return mtl::PixelFormatEAC_RG11Unorm;
    case kTexFormatEAC_RG_SIGNED: return mtl::PixelFormatEAC_RG11Snorm;
    case kTexFormatETC2_RGB: return sRGB ? mtl::PixelFormatETC2_RGB8_sRGB : mtl::PixelFormatETC2_RGB8;
    case kTexFormatETC2_RGBA1: return sRGB ? mtl::PixelFormatETC2_RGB8A1_sRGB : mtl::PixelFormatETC2_RGB8A1;
    // Metal names this format after its EAC-coded alpha block; the colour part is ETC2 all the
    // same.
    case kTexFormatETC2_RGBA8: return sRGB ? mtl::PixelFormatEAC_RGBA8_sRGB : mtl::PixelFormatEAC_RGBA8;
    // The caller has to check for the invalid format before making a texture.
    default: return mtl::PixelFormatInvalid;
    }
}
