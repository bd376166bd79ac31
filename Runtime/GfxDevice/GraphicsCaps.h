#pragma once
// What the active graphics device can do. One process-wide record with conservative
// defaults from static initialisation on; the device being created overwrites it, device
// initialisation derives the last flags, and from then on everyone only reads it.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"

enum
{
    kTextureFormatCount = 62,
    kRenderTextureFormatCount = 22,
    kDepthFormatCount = 3,
    /// Sample-count masks: 22 linear formats, the same 22 as sRGB, then one per depth format.
    kRenderTextureSampleMaskCount = 2 * kRenderTextureFormatCount + kDepthFormatCount,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatDepth = 1,
};

/// The OpenGL ES part, filled by the OpenGL ES capability probe; starts with the API level.
struct CapsGLES
{
    int32_t featureLevel = 0; ///< GfxDeviceLevelGLES; 0 before a GLES device exists
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;

    // Driver strings and GPU family.
    int32_t glesVersion = 0;      ///< the number after "OpenGL ES" in the version string
    int32_t backBufferFormat = 0; ///< RenderTextureFormat of the default framebuffer
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool isAMD = false; ///< "AMD" or "ATI"
    bool isVivante = false;
    bool isNVIDIA = false; ///< from the vendor string
    bool hasDiscardOnLoad = false;
    bool hasClearOnLoad = false;
    bool hasRenderToMipLevel = false;

    // Feature flags.
    bool hasDebugKHR = false;    ///< the KHR debug functions and label namespaces
    bool hasDebugOutput = false; ///< the layer installs a debug callback
    bool hasDebugMarkers = false;
    bool hasDebugLabel = false; ///< object labels ("GL_EXT_debug_label")
    bool hasNonLinearDepth16 = false;
    bool hasCoverageSample = false;
    bool hasDrawIndirect = false;
    bool hasDrawBaseVertex = false;
    bool hasMultiDrawIndirect = false;
    bool hasDirectStateAccess = false;
    bool hasCopyBuffer = false;
    int32_t genericBufferBindingKind = 1; ///< copy write (2) when buffers can be copied, else array (1)
    bool hasTextureSRGB = false;
    bool hasTextureSRGBDecode = false;
    bool hasSRGBS3TC = false;
    bool hasSRGBPVRTC = false;
    bool hasTextureBaseLevel = false;
    bool hasTextureStorage = false;
    bool hasTextureStorageES2 = false;
    bool hasTextureMultisample = false;
    int32_t swizzleClass = 0; ///< 0 none, 1 BGRA formats, 2 texture swizzle
    bool isESContext = false;
    bool hasHalfFloatLinear = false;
    bool hasFloatLinear = false;
    bool hasSeamlessCubemap = false;
    bool hasStencilTexturing = false;
    bool hasSamplerObjects = false;
    bool hasInternalFormatQuery = false;
    bool hasPackedDepthStencil = false;
    bool hasInvalidateFramebuffer = false;
    bool hasFramebufferBlit = false;
    bool hasSeparateReadDrawFramebuffers = false;
    bool hasScaledMultisampleBlit = false;
    bool hasDrawBuffers = false;
    bool hasDepth24 = false;
    bool hasReadFormatQuery = false;
    bool hasSRGBWriteControl = false;
    bool hasClearDepthFloat = false; ///< glClearDepthf rather than the desktop glClearDepth
    bool hasMapBuffer = false;
    bool hasMapBufferRange = false;
    bool hasFlushMappedBufferRange = false;
    bool hasVertexArrayObject = false;
    bool hasParameterBuffer = false;
    bool hasQueryBuffer = false;
    bool hasClearBuffer = false;
    bool hasShaderTextureLOD = false;
    bool hasHighDefaultPrecision = false; ///< shaders without a precision statement get highp
    bool hasGeometryShader = false;
    bool hasTessellation = false;
    int32_t transformFeedbackBuffers = 0;
    bool hasBufferStorage = false;
    bool hasUniformBuffer = false;
    bool useUniformBuffersForConstants = false;
    bool hasTargetExactBufferBinding = false; ///< buffers bind to their own targets
    bool hasPolygonMode = false;
    bool hasDisjointTimerQuery = false;
    bool hasES3Compatibility = false;        ///< a desktop context runs ES 3.0 programs
    bool hasES31Compatibility = false;       ///< a desktop context runs ES 3.1 programs
    bool hasDesktopES2Compatibility = false; ///< a desktop context runs ES 2.0 programs

    // Limits.
    bool hasVertexTextureFetch = false;
    int32_t maxVertexAttributes = 0;
    int32_t maxVertexUniforms = 0;
    int32_t maxUniformBlockSize = 0;
    int32_t maxUniformBufferBindings = 0;
    int32_t maxStorageBufferBindings = 0;
    int32_t maxAtomicCounterBufferBindings = 0;
    int32_t maxSamples = 1;
    /// The shader-variant tag of the level: "gles " or "gles3 ".
    const char* shaderTag = "";
};

struct GraphicsCaps
{
    GraphicsCaps();

    EngineString rendererString;
    EngineString vendorString;
    EngineString versionString;
    EngineString fixedVersionString;
    EngineString driverVersionString;

    int32_t shaderLevel = 20;
    int32_t defaultChannelMask = 4; ///< ShaderChannel bits: colour
    float videoMemoryMB = 16.0f;

    bool usesOpenGLClipSpace = false;
    bool needsHalfTexelOffset = false;

    int32_t maxAnisoLevel = 1;
    int32_t maxTexUnits = 8;
    int32_t maxTexImageUnits = 1;
    int32_t maxTexCoords = 1;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxMRTs = 1;

    bool hasDeferredHDR = false;
    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasStereoRendering = false;
    bool hasMultiSampleRenderTextures = false;
    bool hasMultiSampleAutoResolve = false;
    bool hasBrokenMultiSampleCameraTargets = false;
    bool hasBlendSameSideColorFactors = false;
    bool hasSeparateAlphaBlend = false;
    bool hasBlendSub = false;
    bool hasBlendMinMax = false;
    bool hasBlendLogicOps = false;
    bool hasBlendAdvanced = false;
    bool hasBlendAdvancedCoherent = false;
    bool hasS3TC = false;
    bool reportedFeatureFlag = true;
    bool hasTimerQuery = false;
    bool hasRenderTextureMips = false;

    bool supportsTextureFormat[kTextureFormatCount];
    /// Bit n of an entry: the format renders with n samples, so bit 1 means "supported".
    /// [format] linear, [22 + format] sRGB, [44 + depth format] depth.
    uint16_t supportsRenderTextureFormat[kRenderTextureSampleMaskCount];
    bool supportsRandomWriteFormat[kRenderTextureFormatCount];
    uint8_t spareRandomWrite[3] = {};

    bool isOpenGLES = false;
    bool hasNativeQuads = false;
    bool has3DTextures = false;
    int32_t npotSupport = 0;              ///< 0 none, 1 restricted, 2 full
    int32_t npotRenderTextureSupport = 0;
    bool npotRestrictedFlag = false;
    bool hasSRGBReadWrite = false;
    bool hasComputeShaders = false;
    bool hasInstancing = false;
    bool clearHonoursViewport = true;
    bool hasRenderTextures = false;
    bool hasRenderToCubemap = false;
    bool hasRenderToVolume = false;
    bool hasStencil = false;
    bool hasShadows = true;
    bool hasDepthCubemaps = false;
    bool hasDepthTextures = false;
    bool hasNativeDepthTexture = false;
    bool hasNativeShadowMap = false;
    bool clearDepthFlagA = false;
    bool cameraFlag = false;
    bool hasTwoSidedStencil = false;
    bool isDesktopGL = true;
    bool hasTransformFeedbackSkinning = false;
    bool hasHalfVertexComponents = false;
    bool hasByteVertexComponents = false;
    bool meshFlag = false;
    bool fontTextureFlag = false;
    bool clearDepthFlagB = false;
    bool immediateUsesDynamicVBO = true;
    bool usesMetalInputSlots = false;
    bool hasDeferredShading = false;
    bool hasDeferredLighting = false;
    int32_t hasSparseTextures = 0;
    bool isOpenGLES2 = false;
    /// Driver workarounds; [0] no sampled depth on render textures, [1] no cubemap render
    /// texture mips, [2] no volume render texture mips.
    bool workaroundFlags[9] = {};

    CapsGLES gles;

    /// Whether a colour format (linear) renders at all.
    bool SupportsRenderTextureFormat(int format) const
    {
        return format >= 0 && format < kRenderTextureFormatCount && (supportsRenderTextureFormat[format] & 2) != 0;
    }
    /// Whether the format renders with that many samples; sRGB picks the second table.
    bool SupportsRenderTextureSamples(int format, bool sRGB, int samples) const;
    bool SupportsDepthFormatSamples(int depthFormat, int samples) const;
};

/// The process's record; never null.
GraphicsCaps& GetGraphicsCaps();
/// Rebuilds the record with its defaults (static initialisation; tests start over with it).
void InitializeGraphicsCaps();
/// The flags derived once the device exists.
void FinalizeGraphicsCaps();
/// Empty when the device meets its API's requirement, else the text for the user.
EngineString GetGpuRequirementsMessage();
/// Physical memory raised to the next power of two, divided by 4.
float EstimateVideoMemoryMB(int physicalMemoryMB);

/// The physical memory that FinalizeGraphicsCaps judges by (megabytes, 0 when unknown):
/// the machine's by default; null restores that.
typedef int (*PhysicalMemoryQuery)();
void SetGraphicsCapsMemoryQuery(PhysicalMemoryQuery query);
int GetGraphicsCapsPhysicalMemoryMB();
