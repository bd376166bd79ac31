/*
 * Asks the current GL context what it can do and records the answers in the process-wide
 * GraphicsCaps and its gles part. ProbeCapsGLES runs the steps in a fixed order, because later
 * ones read earlier results: driver strings give the GPU family, features use the family, and
 * limits and texture formats use the features. ProbeRenderTextureFormatsGLES is a separate pass
 * that needs those results and the api's enum tables, since it creates small textures and
 * framebuffers to see which formats render. Extension checks go through one query object, which
 * can be told to ignore most extensions and rely on the feature level.
 */
#include "Runtime/GfxDevice/opengles/CapsGLES.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiLayerGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
// Null until the first ProbeCapsGLES, then points into the process-wide GraphicsCaps, so nobody
// frees it. It is set before the probe fills the fields, so a reader during the probe can see
// unfinished values.
CapsGLES* g_PublishedCaps = nullptr;

int Clamp(int value, int low, int high)
{
    // The lower bound is applied last and wins if the bounds ever cross.
    return std::max(low, std::min(value, high));
}

// Extension answers for the probe: Any asks the context; Unclamped also gives false under
// "force-clamped", where only what the level guarantees counts.
struct ExtensionQuery
{
    const ApiLayerGLES& api;
    // Set from "force-clamped". A feature asked through Any can still be reported while this is
    // true.
    bool clamped;

    // The names are alternatives and the first hit ends the search; an empty list gives false.
    // Where several extensions are needed together, callers join separate calls with &&.
    bool Any(std::initializer_list<const char*> names) const
    {
        for (const char* name : names)
            if (api.QueryExtension(name))
                return true;
        return false;
    }
    bool Unclamped(std::initializer_list<const char*> names) const { return !clamped && Any(names); }
};

bool Contains(const EngineString& text, const char* word)
{
    return std::strstr(text.c_str(), word) != nullptr;
}

// Must run before ProbeFeatures, which reads the GPU family flags and glesVersion set here.
void ProbeDriverStrings(ApiLayerGLES& api, GraphicsCaps& caps)
{
    CapsGLES& g = caps.gles;
    const char* vendor = api.GetDriverString(0);
    const char* renderer = api.GetDriverString(1);
    const char* version = api.GetDriverString(2);
    // A driver string may be null when the query fails; it is stored as empty so that the searches
    // and prints below always have text.
    caps.vendorString = vendor ? vendor : "";
    caps.rendererString = renderer ? renderer : "";
    caps.versionString = version ? version : "";

    caps.driverVersionString = "n/a";
    g.glesVersion = 0;
    EngineStringArray pieces;
    SplitString(caps.versionString.c_str(), ' ', pieces, 4);
    const bool openGL = !pieces.empty() && pieces[0] == "OpenGL";
    // For "OpenGL ES 3.2 build", the third piece is "3.2" and atoi stops at the dot, giving 3. A
    // string of another shape leaves glesVersion at 0 and the driver version at "n/a".
    if (pieces.size() >= 3 && openGL && pieces[1] == "ES")
    {
        g.glesVersion = std::atoi(pieces[2].c_str());
        if (pieces.size() >= 4)
            caps.driverVersionString = pieces[3];
    }
    // Gives text that begins with "OpenGL" in either case: a version string without that first
    // word gets it as a prefix.
    caps.fixedVersionString = openGL ? caps.versionString : EngineString("OpenGL ") + caps.versionString;

    // The default framebuffer's other bits are read by drivers' conventions but not kept.
    g.backBufferFormat = 0;
    // Only an exact 5, 6, 5 split of red, green and blue changes the value; other layouts keep 0.
    if (api.GetInteger(GL_RED_BITS) == 5 && api.GetInteger(GL_GREEN_BITS) == 6 && api.GetInteger(GL_BLUE_BITS) == 5)
        g.backBufferFormat = 4;

    const EngineString& r = caps.rendererString;
    g.isPowerVR = Contains(r, "PowerVR");
    g.isMali = Contains(r, "Mali");
    g.isAdreno = Contains(r, "Adreno");
    g.isTegra = Contains(r, "Tegra");
    g.isIntel = Contains(r, "Intel");
    g.isAMD = Contains(r, "AMD") || Contains(r, "ATI");
    g.isVivante = Contains(r, "Vivante");
    g.isNVIDIA = Contains(caps.vendorString, "NVIDIA");
    // Every GPU is treated as a tile-based one: a load action that clears is never wrong there.
    g.isPowerVR = true;

    g.hasDiscardOnLoad = g.isAdreno;
    g.hasClearOnLoad = g.isPowerVR || g.isMali;
    caps.videoMemoryMB = EstimateVideoMemoryMB(GetGraphicsCapsPhysicalMemoryMB());
    g.hasRenderToMipLevel = true;
}

void PrintDriverReport(ApiLayerGLES& api, const GraphicsCaps& caps)
{
    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.versionString.c_str());
    PrintConsole("GLES:     %d\n", caps.gles.glesVersion);
    // An empty list is reported as a failure and returns before the flag below is set, so a later
    // context can still print its list.
    const EngineString extensions = api.GetExtensionString();
    if (extensions.empty())
    {
        PrintConsole("glGetString(GL_EXTENSIONS) - failure\n");
        return;
    }
    // Every context of the process comes from one driver: its list is printed once.
    static bool s_ListPrinted = false;
    if (!s_ListPrinted)
        PrintExtensionListGLES(extensions.c_str());
    s_ListPrinted = true;
}

// The order of assignments matters, as many lines read flags set further up. Where es3 stands
// first in a condition, the level itself guarantees the feature and extensions matter only at ES
// 2; these stay true under "force-clamped".
void ProbeFeatures(ApiLayerGLES& api, GraphicsCaps& caps, int level, const ExtensionQuery& ext)
{
    CapsGLES& g = caps.gles;
    const bool es3 = IsGfxLevelES3(level);
    const bool fc = ext.clamped;
    const bool aep = level == kGfxLevelES31AEP;

    g.hasDebugKHR = g.hasDebugOutput = g.hasDebugMarkers = false;
    g.hasDebugLabel = ext.Unclamped({"GL_EXT_debug_label"});
    g.hasNonLinearDepth16 = ext.Unclamped({"GL_NV_depth_nonlinear"});
    g.hasCoverageSample = ext.Unclamped({"GL_NV_coverage_sample"});
    // All three extensions are required together. Volume rendering, the storage and atomic counter
    // limits and the random-write formats all depend on this flag.
    caps.hasComputeShaders = ext.Unclamped({"GL_ARB_compute_shader"}) && ext.Unclamped({"GL_ARB_shader_image_load_store"}) &&
                             ext.Unclamped({"GL_ARB_shader_storage_buffer_object"});
    g.hasDrawIndirect = ext.Unclamped({"GL_ARB_draw_indirect"});
    g.hasDrawBaseVertex = ext.Unclamped(
        {"GL_EXT_draw_elements_base_vertex", "GL_OES_draw_elements_base_vertex", "GL_ARB_draw_elements_base_vertex"});
    g.hasMultiDrawIndirect = ext.Unclamped({"GL_EXT_multi_draw_indirect", "GL_ARB_multi_draw_indirect"});
    caps.hasInstancing = es3 || ext.Unclamped({"GL_NV_draw_instanced", "GL_EXT_draw_instanced", "GL_ARB_draw_instanced"});

    PrintDriverReport(api, caps);

    g.hasDirectStateAccess = ext.Unclamped({"GL_ARB_direct_state_access"});
    g.hasCopyBuffer = es3 || ext.Unclamped({"GL_ARB_copy_buffer"});
    // The copy-write target exists for transfers and no draw reads it, so binding a buffer there
    // leaves the vertex buffer binding alone. Without it the array target has to serve.
    g.genericBufferBindingKind = g.hasCopyBuffer ? kGLESBufferCopyWrite : kGLESBufferArray;
    caps.hasMultiSampleAutoResolve =
        ext.Unclamped({"GL_EXT_multisampled_render_to_texture", "GL_IMG_multisampled_render_to_texture"});
    // Automatic resolve counts as multisampling on its own, while the NV route needs both the
    // multisample and the blit extension. SampleBits and the maxSamples query depend on this
    // result.
    caps.hasMultiSampleRenderTextures =
        es3 || caps.hasMultiSampleAutoResolve ||
        ext.Unclamped({"GL_ARB_framebuffer_object", "GL_APPLE_framebuffer_multisample"}) ||
        (ext.Unclamped({"GL_NV_framebuffer_multisample"}) && ext.Unclamped({"GL_NV_framebuffer_blit"}));
    g.hasTextureSRGB = es3 || ext.Unclamped({"GL_EXT_sRGB", "GL_EXT_texture_sRGB"});
    g.hasTextureSRGBDecode = ext.Unclamped({"GL_EXT_texture_sRGB_decode"});
    g.hasSRGBS3TC = ext.Any({"GL_NV_sRGB_formats"});
    g.hasSRGBPVRTC = ext.Any({"GL_EXT_pvrtc_sRGB"});
    caps.hasMipLevelBias = false;
    caps.hasMipMaxLevel = es3 || ext.Any({"GL_APPLE_texture_max_level"});
    g.hasTextureBaseLevel = es3;
    // The conditional operator binds more loosely than ||, so this reads as (es3 or extension) ? 2
    // : 1.
    caps.npotSupport = es3 || ext.Unclamped({"GL_OES_texture_npot", "GL_ARB_texture_non_power_of_two"}) ? 2 : 1;
    caps.npotRenderTextureSupport = caps.npotSupport;
    // The EXT form alone is not enough: it also needs the maximum-level extension or a driver
    // whose version string names a version above 2, which can happen even when the level in use is
    // ES 2.
    g.hasTextureStorage = es3 || ext.Unclamped({"GL_ARB_texture_storage"}) ||
                          (ext.Unclamped({"GL_EXT_texture_storage"}) &&
                           (ext.Unclamped({"GL_APPLE_texture_max_level"}) || g.glesVersion > 2));
    g.hasTextureStorageES2 = !es3 && g.hasTextureStorage;
    g.hasTextureMultisample = ext.Unclamped({"GL_ARB_texture_multisample"});
    caps.hasSparseTextures = ext.Unclamped({"GL_ARB_sparse_texture", "GL_EXT_sparse_texture"});
    // Class 2 means full texture swizzle, class 1 only a BGRA texture format, class 0 neither.
    // ProbeTextureFormats uses it to decide on R16 and BGRA32.
    if (es3)
        g.swizzleClass = 2;
    else if (ext.Unclamped({"GL_ARB_texture_swizzle", "GL_EXT_texture_swizzle"}))
        g.swizzleClass = 2;
    else if (ext.Unclamped({"GL_APPLE_texture_format_BGRA8888", "GL_EXT_texture_format_BGRA8888"}) ||
             ext.Unclamped({"GL_IMG_texture_format_BGRA8888"}))
        g.swizzleClass = 1;
    else
        g.swizzleClass = 0;
    g.isESContext = true;
    caps.has3DTextures = es3 || ext.Any({"GL_OES_texture_3D"});
    g.hasHalfFloatLinear = es3 || ext.Any({"GL_OES_texture_half_float_linear", "GL_ARB_texture_float"});
    g.hasFloatLinear = ext.Any({"GL_OES_texture_float_linear", "GL_ARB_texture_float"});
    // Cube maps are always seamless at ES levels, and the capability is not theirs to enable.
    (void)HasCommandLineArgument("force-desktop-glcontext");
    g.hasSeamlessCubemap = false;
    g.hasStencilTexturing = ext.Unclamped({"GL_ARB_stencil_texturing"});
    g.hasSamplerObjects = es3 || ext.Unclamped({"GL_ARB_sampler_objects"});
    g.hasInternalFormatQuery = ext.Unclamped({"GL_ARB_internalformat_query2"});
    // The limit may be queried only where the extension exists; elsewhere GL raises an error for
    // the enum. The fallback of 1 makes hasAnisoFilter false on the next line.
    caps.maxAnisoLevel = ext.Unclamped({"GL_EXT_texture_filter_anisotropic", "WEBKIT_EXT_texture_filter_anisotropic"})
                             ? api.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT)
                             : 1;
    caps.hasAnisoFilter = caps.maxAnisoLevel > 1;
    caps.hasStencil = caps.hasTwoSidedStencil = true;
    caps.hasRenderToVolume = caps.hasComputeShaders && caps.has3DTextures;
    caps.hasDepthTextures = es3 || ext.Any({"GL_OES_depth_texture", "GL_GOOGLE_depth_texture", "WEBGL_depth_texture",
                                            "GL_WEBGL_depth_texture", "GL_ARB_depth_texture"});
    // Below ES 3, only Adreno has to name the extension; other GPUs are taken to support depth
    // cube maps.
    caps.hasDepthCubemaps = es3 || !g.isAdreno || ext.Unclamped({"GL_OES_depth_texture_cube_map"});
    g.hasPackedDepthStencil = es3 || ext.Any({"GL_OES_packed_depth_stencil", "GL_EXT_packed_depth_stencil"});
    // Needs all three parts, so it has to follow the lines that set them.
    caps.hasNativeDepthTexture = caps.hasDepthTextures && caps.hasDepthCubemaps && g.hasPackedDepthStencil;
    g.hasInvalidateFramebuffer = es3 || ext.Unclamped({"GL_ARB_invalidate_subdata", "GL_EXT_discard_framebuffer"});
    // The NV route needs both blit and separate read-buffer support, the ARB route just one
    // extension. The next flag builds on this one.
    g.hasFramebufferBlit = es3 || (ext.Unclamped({"GL_NV_framebuffer_blit"}) && ext.Unclamped({"GL_NV_read_buffer"})) ||
                           ext.Unclamped({"GL_ARB_framebuffer_blit"});
    g.hasSeparateReadDrawFramebuffers = es3 || g.hasFramebufferBlit || ext.Any({"GL_APPLE_framebuffer_multisample"});
    g.hasScaledMultisampleBlit = ext.Unclamped({"GL_EXT_framebuffer_multisample_blit_scaled"});
    g.hasDrawBuffers = es3 || ext.Any({"WEBGL_draw_buffers"}) ||
                       (ext.Any({"GL_NV_draw_buffers"}) && ext.Any({"GL_NV_fbo_color_attachments"}));
    g.hasDepth24 = es3 || ext.Any({"GL_OES_depth24"});
    // Kept within 1 to 8: a driver answering 16 gives 8, and an answer of 0 still leaves one
    // target. Without draw buffers the limit is not queried.
    caps.maxMRTs = g.hasDrawBuffers ? Clamp(api.GetInteger(GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    g.hasReadFormatQuery = true;
    g.hasSRGBWriteControl = ext.Unclamped({"GL_EXT_sRGB_write_control", "GL_ARB_framebuffer_sRGB"});
    g.hasClearDepthFloat = true;
    caps.hasShadows = caps.hasNativeShadowMap = es3 || ext.Any({"GL_EXT_shadow_samplers"});
    g.hasMapBuffer = ext.Unclamped({"GL_OES_mapbuffer", "GL_ARB_vertex_buffer_object"});
    g.hasMapBufferRange = g.hasFlushMappedBufferRange =
        es3 || ext.Unclamped({"GL_EXT_map_buffer_range", "GL_ARB_map_buffer_range"});
    caps.hasHalfVertexComponents = es3 || ext.Unclamped({"GL_OES_vertex_half_float"});
    g.hasVertexArrayObject = level == kGfxLevelES31 || level == kGfxLevelES31AEP;
    g.hasParameterBuffer = ext.Unclamped({"GL_ARB_indirect_parameters"});
    g.hasQueryBuffer = ext.Unclamped({"GL_ARB_query_buffer_object", "GL_AMD_query_buffer_object"});
    g.hasClearBuffer = ext.Unclamped({"GL_ARB_clear_buffer_object"});
    g.hasShaderTextureLOD = es3 || ext.Any({"GL_EXT_shader_texture_lod"});
    g.hasHighDefaultPrecision = es3 || g.isTegra || g.isAdreno;
    // Under "force-clamped" these extensions count only at the ES 3.1 AEP level, because the
    // Android Extension Pack requires geometry and tessellation shaders and advanced blending.
    const bool shaderStages = !fc || aep;
    g.hasGeometryShader =
        shaderStages && ext.Any({"GL_ARB_geometry_shader4", "GL_OES_geometry_shader", "GL_EXT_geometry_shader"});
    g.hasTessellation = shaderStages && ext.Any({"GL_ARB_tessellation_shader", "GL_OES_tessellation_shader",
                                                 "GL_EXT_tessellation_shader"});
    g.transformFeedbackBuffers = es3 ? 1 : 0;
    g.hasBufferStorage = ext.Unclamped({"GL_ARB_buffer_storage", "GL_EXT_buffer_storage"});
    g.hasUniformBuffer = es3 || ext.Unclamped({"GL_ARB_uniform_buffer_object"});
    // Adreno keeps hasUniformBuffer, and its limits are still queried, but constants do not go
    // through uniform buffers there.
    g.useUniformBuffersForConstants = g.hasUniformBuffer && !g.isAdreno;
    g.hasTargetExactBufferBinding = g.isMali;
    caps.hasBlendMinMax = es3 || ext.Any({"GL_EXT_blend_minmax"});
    caps.hasBlendAdvanced = shaderStages && ext.Any({"GL_KHR_blend_equation_advanced", "GL_NV_blend_equation_advanced"});
    caps.hasBlendAdvancedCoherent =
        ext.Unclamped({"GL_KHR_blend_equation_advanced_coherent", "GL_NV_blend_equation_advanced_coherent"});
    g.hasPolygonMode = false;
    caps.hasTimerQuery = ext.Unclamped(
        {"GL_ARB_timer_query", "GL_NV_timer_query", "GL_EXT_disjoint_timer_query", "GL_INTEL_timer_query"});
    g.hasDisjointTimerQuery = ext.Unclamped({"GL_EXT_disjoint_timer_query"});
    caps.hasS3TC = ext.Unclamped(
        {"GL_EXT_texture_compression_s3tc", "WEBGL_compressed_texture_s3tc", "WEBKIT_WEBGL_compressed_texture_s3tc"});
    g.hasES3Compatibility = g.hasES31Compatibility = caps.hasStereoRendering = false;
    caps.isOpenGLES = true;
    caps.isOpenGLES2 = !es3;

    caps.usesOpenGLClipSpace = caps.hasBlendSameSideColorFactors = caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSub = caps.hasRenderTextureMips = caps.hasRenderTextures = caps.hasRenderToCubemap = true;
    caps.clearDepthFlagA = caps.cameraFlag = true;
    caps.clearHonoursViewport = caps.hasSRGBReadWrite = caps.isDesktopGL = false;
    // A comparison, not an ES 3 test: it relies on the level constants being ordered with ES 2
    // below the later ones.
    caps.hasDeferredHDR = level > kGfxLevelES2;
    caps.hasTransformFeedbackSkinning = g.transformFeedbackBuffers > 0;
    caps.defaultChannelMask = 134;
}

// Runs after ProbeFeatures, since the feature flags decide which limits may be asked for; a query
// for an unsupported feature raises a GL error.
void ProbeLimits(ApiLayerGLES& api, GraphicsCaps& caps, int level, const ExtensionQuery& ext)
{
    CapsGLES& g = caps.gles;
    // The driver's count is cut to the engine's own maximum, the same bound TryCreate checks
    // before it looks up what a unit holds. The three texture-unit fields share the result.
    const int units = std::min(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), int(kGLESMaxTextureUnits));
    caps.maxTexUnits = caps.maxTexImageUnits = caps.maxTexCoords = units;
    g.hasVertexTextureFetch = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);
    g.maxVertexAttributes = std::min(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), int(kGLESMaxVertexAttributes));
    // ES 2 reports this limit in vectors of four components and later levels in components, so the
    // ES 2 number is multiplied: 128 vectors become 512 components.
    g.maxVertexUniforms = IsGfxLevelES2(level) ? api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4
                                               : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    // Without uniform buffers these two fields are left as they were, so readers should check
    // hasUniformBuffer first.
    if (g.hasUniformBuffer)
    {
        g.maxUniformBlockSize = api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        g.maxUniformBufferBindings =
            std::min(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), int(kGLESMaxUniformBufferBindings));
    }
    if (caps.hasComputeShaders)
    {
        g.maxStorageBufferBindings =
            std::min(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), int(kGLESMaxStorageBufferBindings));
        g.maxAtomicCounterBufferBindings =
            std::min(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), int(kGLESMaxAtomicCounterBindings));
    }
    // The IMG extension has its own enum for the sample limit. With no multisampling the value is
    // 1, which keeps SampleBits at a single sample.
    if (caps.hasMultiSampleRenderTextures || caps.hasMultiSampleAutoResolve)
        g.maxSamples = api.GetInteger(ext.Any({"GL_IMG_multisampled_render_to_texture"}) ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
    else
        g.maxSamples = 1;
    // The trailing space is part of the tag.
    g.shaderTag = IsGfxLevelES2(level) ? "gles " : "gles3 ";
}

// Reads hasS3TC, isAMD and swizzleClass, so driver strings and features must be probed before it.
void ProbeTextureFormats(GraphicsCaps& caps, int level, const ExtensionQuery& ext)
{
    const CapsGLES& g = caps.gles;
    const bool es3 = IsGfxLevelES3(level);
    bool* s = caps.supportsTextureFormat;

    // S3TC covers all three DXT formats; the extensions named here and below can add a single one
    // without it.
    s[kTexFormatDXT1] = caps.hasS3TC || ext.Unclamped({"GL_EXT_texture_compression_dxt1", "GL_ANGLE_texture_compression_dxt1"});
    s[kTexFormatDXT3] =
        caps.hasS3TC || ext.Unclamped({"GL_CHROMIUM_texture_compression_dxt3", "GL_ANGLE_texture_compression_dxt3"});
    s[kTexFormatDXT5] =
        caps.hasS3TC || ext.Unclamped({"GL_CHROMIUM_texture_compression_dxt5", "GL_ANGLE_texture_compression_dxt5"});
    const bool pvrtc = ext.Unclamped({"GL_IMG_texture_compression_pvrtc", "WEBGL_compressed_texture_pvrtc"});
    for (int f : {kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA2, kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGBA4})
        s[f] = pvrtc;
    s[kTexFormatATC_RGB4] = s[kTexFormatATC_RGBA8] = ext.Unclamped(
        {"GL_AMD_compressed_ATC_texture", "GL_ATI_texture_compression_atitc", "WEBGL_compressed_texture_atc"});
    // AMD GPUs are excluded even at ES 3, where the level would otherwise grant these formats.
    const bool etc2 = !g.isAMD && (es3 || ext.Unclamped({"GL_ARB_ES3_compatibility", "WEBGL_compressed_texture_es3"}));
    // Fills a whole run of enum values, so a format inserted between these two constants would get
    // the ETC2 answer too. The ASTC loop below works the same way.
    for (int f = kTexFormatEAC_R; f <= kTexFormatETC2_RGBA8; ++f)
        s[f] = etc2;
    // ETC2 decoders also read ETC1 data, so ETC2 support is enough.
    s[kTexFormatETC_RGB4] = ext.Unclamped({"GL_OES_compressed_ETC1_RGB8_texture", "WEBGL_compressed_texture_etc1"}) || etc2;
    // The extension pack includes ASTC LDR, which is why that level still counts under
    // "force-clamped".
    const bool astc = (!ext.clamped || level == kGfxLevelES31AEP) &&
                      ext.Any({"GL_KHR_texture_compression_astc_ldr", "WEBGL_compressed_texture_astc_ldr"});
    for (int f = kTexFormatASTC_RGB_4x4; f <= kTexFormatASTC_RGBA_12x12; ++f)
        s[f] = astc;
    const bool rg = es3 || ext.Unclamped({"GL_EXT_texture_rg", "GL_ARB_texture_rg"});
    const bool half = es3 || ext.Unclamped({"GL_OES_texture_half_float", "GL_ARB_texture_float"});
    const bool full = es3 || ext.Unclamped({"GL_OES_texture_float", "GL_ARB_texture_float"});
    // One- and two-channel float formats need both the red/green layouts and the float type; the
    // four-channel ones need only the type.
    s[kTexFormatRHalf] = s[kTexFormatRGHalf] = rg && half;
    s[kTexFormatRGBAHalf] = half;
    s[kTexFormatRFloat] = s[kTexFormatRGFloat] = rg && full;
    s[kTexFormatRGBAFloat] = full;
    s[kTexFormatR16] = ext.Unclamped({"GL_EXT_texture_norm16"}) && g.swizzleClass == 2;
    s[kTexFormatARGB32] = s[kTexFormatARGB4444] = s[kTexFormatARGBFloat] = false;
    s[kTexFormatRGB565] = true;
    s[kTexFormatBGR24] = false;
    s[kTexFormatBGRA32] = g.swizzleClass != 0;
}

// ---- render-texture formats ----

struct RenderTextureProbe
{
    ApiLayerGLES& api;
    const GraphicsCaps& caps;
    int level;

    // Creates the format as a 16x16 colour target and answers whether it is complete; the
    // bindings it changed are put back and nothing it made is left.
    bool TryCreate(GLFormatGLES format) const
    {
        const EnumTablesGLES& tables = api.GetEnumTables();
        // The range check comes first because the format then indexes the table. An internal
        // format of 0 marks an entry with nothing to create.
        if (format >= kGLFormatCountGLES || tables.formats[format].internalFormat == 0)
            return false;
        const GLFormatRecordGLES& record = tables.formats[format];
        const GLESEntryPoints& gl = api.gl;
        // The tracked bindings are saved so they can be restored. A unit beyond the tracked range
        // is not looked up and gets texture 0 as a 2D texture instead.
        const int unit = api.GetActiveTextureUnit();
        const GLuint previousTexture = unit < kGLESMaxTextureUnits ? api.GetBoundTexture(unit) : 0;
        const int previousDimension = unit < kGLESMaxTextureUnits ? api.GetBoundTextureDimension(unit) : kTexDim2D;
        const GLuint previousFramebuffer = api.GetBoundFramebuffer(kGLESDrawFramebuffer);

        GLuint texture = 0, framebuffer = 0;
        gl.glGenTextures(1, &texture);
        api.BindTexture(texture, kTexDim2D);
        // Immutable storage needs both the format's flag and a loaded entry point, since the
        // function may be absent at ES 2.
        if ((record.flags & kGLFormatImmutable) && gl.glTexStorage2D)
            gl.glTexStorage2D(GL_TEXTURE_2D, 1, record.internalFormat, 16, 16);
        else
        {
            // ES 2 requires the internal format of glTexImage2D to equal the external one, while
            // later levels take sized internal formats.
            const GLint internal = GLint(IsGfxLevelES2(level) ? record.externalFormat : record.internalFormat);
            gl.glTexImage2D(GL_TEXTURE_2D, 0, internal, 16, 16, 0, record.externalFormat, record.type, nullptr);
        }
        gl.glGenFramebuffers(1, &framebuffer);
        api.BindFramebuffer(kGLESDrawFramebuffer, framebuffer);
        gl.glFramebufferTexture2D(tables.framebufferTargets[kGLESDrawFramebuffer], GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                  texture, 0);
        const bool complete = api.CheckFramebufferStatus();
        // If the saved name equals the one just generated, it is about to be deleted, so 0 is
        // bound instead.
        api.BindFramebuffer(kGLESDrawFramebuffer, previousFramebuffer == framebuffer ? 0 : previousFramebuffer);
        // The old texture is bound again before the delete, because GL resets a binding to 0 when
        // the bound texture is deleted.
        api.BindTexture(previousTexture, previousDimension);
        api.DeleteTexture(texture);
        api.DeleteFramebuffer(framebuffer, previousFramebuffer);
        return complete;
    }

    // Bit 1, and the sample counts 2 and 4 up to the most the format allows: a request
    // between two supported counts is rounded up by the driver.
    uint16_t SampleBits(GLFormatGLES format) const
    {
        uint16_t bits = 1 << 1;
        if (!caps.hasMultiSampleRenderTextures)
            return bits;
        // Starts from the context-wide limit. Without the per-format query that limit alone
        // decides.
        int most = caps.gles.maxSamples;
        if (IsGfxLevelES3(level) && api.gl.glGetInternalformativ)
        {
            const GLenum internal = api.GetEnumTables().formats[format].internalFormat;
            GLint countCount = 0;
            api.gl.glGetInternalformativ(GL_RENDERBUFFER, internal, GL_NUM_SAMPLE_COUNTS, 1, &countCount);
            GLint counts[16] = {};
            // The driver's count is cut to the size of the array, so the second query cannot write
            // past it.
            countCount = Clamp(countCount, 0, 16);
            if (countCount > 0)
                api.gl.glGetInternalformativ(GL_RENDERBUFFER, internal, GL_SAMPLES, countCount, counts);
            // With no reported counts this stays 1 and only the single-sample bit survives.
            int formatMost = 1;
            for (int i = 0; i < countCount; ++i)
                formatMost = std::max(formatMost, int(counts[i]));
            // With maxSamples 4 and format counts 8 and 4, the result is 4, and the bits become 2
            // + 4 + 16 = 22.
            most = std::min(most, formatMost);
        }
        for (int samples : {2, 4})
            if (samples <= most)
                bits |= uint16_t(1 << samples);
        return bits;
    }

    // Zero means the format cannot be rendered to; a usable one has at least bit 1 set, value 2.
    uint16_t Tested(GLFormatGLES format) const { return TryCreate(format) ? SampleBits(format) : 0; }
};
} // namespace

CapsGLES* GetPublishedCapsGLES()
{
    return g_PublishedCaps;
}

// The list must be a non-null, terminated string. Names are never split, and runs of spaces are
// skipped, so an empty list prints nothing.
void PrintExtensionListGLES(const char* list)
{
    constexpr size_t kMaxLine = 1023;
    EngineString line;
    const char* p = list;
    for (;;)
    {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        const size_t length = size_t(end - p);
        // The 1 is the joining space: a line of 1000 characters still takes a name of 22, reaching
        // 1023, but one of 23 starts a new line. A name longer than the limit goes out whole on
        // its own line.
        if (!line.empty() && line.size() + 1 + length > kMaxLine)
        {
            PrintConsole("%s\n", line.c_str());
            line.clear();
        }
        if (!line.empty())
            line += ' ';
        line.append(p, length);
        p = end;
    }
    if (!line.empty())
        PrintConsole("%s\n", line.c_str());
}

// Needs a current context, and must finish before ProbeRenderTextureFormatsGLES or the blit
// program reads the level and flags.
void ProbeCapsGLES(ApiLayerGLES& api, int& level)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    CapsGLES& g = caps.gles;

    // 1. Level and version.
    g_PublishedCaps = &g;
    g.majorVersion = g.minorVersion = 0;
    // The version queries were added in ES 3.0, so at ES 2 the numbers are set by hand.
    if (IsGfxLevelES2(level))
    {
        g.majorVersion = 2;
        g.minorVersion = 0;
    }
    else
    {
        g.majorVersion = api.GetInteger(GL_MAJOR_VERSION);
        g.minorVersion = api.GetInteger(GL_MINOR_VERSION);
    }
    g.featureLevel = level;
    // ES 2 gives 30, ES 3.0 gives 40 and the remaining levels 50.
    caps.shaderLevel = IsGfxLevelES2(level) ? 30 : level == kGfxLevelES3 ? 40 : 50;

    // 2. Driver strings, GPU family, memory.
    ProbeDriverStrings(api, caps);

    // 3-5. Features with the console report among them, then limits.
    const ExtensionQuery ext{api, HasCommandLineArgument("force-clamped")};
    // Limits and texture formats read what this call stores, so the three calls cannot be
    // reordered.
    ProbeFeatures(api, caps, level, ext);
    ProbeLimits(api, caps, level, ext);

    // 7. Texture formats.
    ProbeTextureFormats(caps, level, ext);

    // 8. Formats compute shaders may write.
    for (bool& entry : caps.supportsRandomWriteFormat)
        entry = false;
    // The table was cleared just above, so a second probe without compute support leaves no
    // entries from the first.
    if (caps.hasComputeShaders)
        for (int format : {0, 2, 11, 14, 17, 19})
            caps.supportsRandomWriteFormat[format] = true;
}

// Fills one table in three stretches: linear formats first, their sRGB forms offset by
// kRenderTextureFormatCount, and depth formats after twice that count. A value is a set of
// sample-count bits, with 0 for unsupported.
void ProbeRenderTextureFormatsGLES(ApiLayerGLES& api)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int level = caps.gles.featureLevel;
    const bool es3 = IsGfxLevelES3(level);
    const ExtensionQuery ext{api, HasCommandLineArgument("force-clamped")};
    const RenderTextureProbe probe{api, caps, level};
    const EnumTablesGLES& tables = api.GetEnumTables();

    // 1. Candidates.
    const bool floatTargets = es3 || ext.Unclamped({"GL_EXT_color_buffer_float", "GL_ARB_texture_float", "WEBGL_color_buffer_float"});
    const bool halfTargets = es3 || ext.Unclamped({"GL_EXT_color_buffer_half_float", "GL_ARB_texture_float"});
    const bool packed1010102 = es3 || ext.Any({"GL_EXT_texture_type_2_10_10_10_REV"});
    const bool rg = es3 || ext.Unclamped({"GL_EXT_texture_rg", "GL_ARB_texture_rg"});

    // 2-3. Entries.
    uint16_t* rt = caps.supportsRenderTextureFormat;
    // A format that is no candidate is written as 0 without creating anything; a candidate has to
    // pass the framebuffer test as well.
    auto tested = [&](int format, bool candidate) {
        rt[format] = candidate ? probe.Tested(tables.FormatOfRenderTexture(format, false)) : 0;
    };
    // Format 0 is taken as renderable without a test; only its sample counts are worked out.
    rt[0] = probe.SampleBits(tables.FormatOfRenderTexture(0, false));
    // The value 2 is the bit for one sample, so these formats are offered without multisampling.
    rt[1] = caps.hasDepthTextures ? 2 : 0;
    rt[3] = caps.hasNativeShadowMap ? 2 : 0;
    tested(4, true);
    tested(5, true);
    tested(6, true);
    tested(14, rg && floatTargets);
    tested(12, rg && floatTargets);
    tested(11, floatTargets);
    tested(15, rg && halfTargets);
    tested(13, rg && halfTargets);
    tested(2, halfTargets);
    tested(8, packed1010102);
    tested(17, es3);
    tested(18, es3);
    tested(19, es3);
    // Like format 0, this one skips the framebuffer test and depends only on red/green support.
    rt[16] = rg ? probe.SampleBits(tables.FormatOfRenderTexture(16, false)) : 0;
    rt[10] = 0;

    // sRGB forms of the formats that have one and render linearly.
    for (int format = 0; format < kRenderTextureFormatCount; ++format)
    {
        const GLFormatGLES linear = tables.FormatOfRenderTexture(format, false);
        const GLFormatGLES sRGB = tables.FormatOfRenderTexture(format, true);
        uint16_t& entry = rt[kRenderTextureFormatCount + format];
        entry = 0;
        // Equal results mean the format has no separate sRGB form. The test of bit 2 reads the
        // linear entry, so this loop must follow the assignments above.
        if (sRGB != linear && (rt[format] & 2) && caps.gles.hasTextureSRGB)
            entry = probe.Tested(sRGB);
    }

    // Depth formats: none places no limit; 16-bit and 24-bit with stencil by their samples.
    rt[2 * kRenderTextureFormatCount + 1] = probe.SampleBits(tables.depthFormats[1]);
    // Depth formats get sample bits without a creation test, as TryCreate attaches its texture
    // only as a colour target.
    rt[2 * kRenderTextureFormatCount + 2] = probe.SampleBits(tables.depthFormats[2]);
}
