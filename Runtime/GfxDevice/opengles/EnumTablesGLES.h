#pragma once
// Engine enumerations to GL values: the fixed tables, and EnumTablesGLES, the record that
// ApiLayerGLES::Init fills once the capabilities are known.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLESEntryPoints.h"

struct GraphicsCaps;

// Desktop names the ES headers lack; the tables and the desktop levels use them.
#ifndef GL_COLOR_LOGIC_OP
#define GL_COLOR_LOGIC_OP 0x0BF2
#endif
#ifndef GL_DEPTH_CLAMP
#define GL_DEPTH_CLAMP 0x864F
#endif
#ifndef GL_FRAMEBUFFER_SRGB
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif
#ifndef GL_LINE_SMOOTH
#define GL_LINE_SMOOTH 0x0B20
#endif
#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif
#ifndef GL_POLYGON_OFFSET_LINE
#define GL_POLYGON_OFFSET_LINE 0x2A02
#endif
#ifndef GL_POLYGON_OFFSET_POINT
#define GL_POLYGON_OFFSET_POINT 0x2A01
#endif
#ifndef GL_POLYGON_SMOOTH
#define GL_POLYGON_SMOOTH 0x0B41
#endif
#ifndef GL_PRIMITIVE_RESTART
#define GL_PRIMITIVE_RESTART 0x8F9D
#endif
#ifndef GL_SAMPLE_ALPHA_TO_ONE
#define GL_SAMPLE_ALPHA_TO_ONE 0x809F
#endif
#ifndef GL_TEXTURE_CUBE_MAP_SEAMLESS
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#endif
#ifndef GL_PROGRAM_POINT_SIZE
#define GL_PROGRAM_POINT_SIZE 0x8642
#endif
#ifndef GL_PARAMETER_BUFFER
#define GL_PARAMETER_BUFFER 0x80EE
#endif
#ifndef GL_QUERY_BUFFER
#define GL_QUERY_BUFFER 0x9192
#endif
#ifndef GL_LINE
#define GL_LINE 0x1B01
#endif
#ifndef GL_FILL
#define GL_FILL 0x1B02
#endif

/// Stands where GL has no counterpart; never sent to GL.
constexpr uint32_t kGLESInvalidEnum = 0xBEEFBEEF;

/// By GfxPrimitiveType: triangles, strip, quads (none), lines, line strip, points.
constexpr uint32_t kGLESTopology[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kGLESInvalidEnum, GL_LINES, GL_LINE_STRIP, GL_POINTS};
/// By shader stage 0 vertex, 1 tessellation control, 2 tessellation evaluation, 3 geometry,
/// 4 fragment, 5 compute.
constexpr uint32_t kGLESShaderStage[] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                                         GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
constexpr int kGLESShaderStageCount = 6;
constexpr int kGLESLabelNamespaceCount = 11;
/// The label kinds of the attachments and of framebuffers.
constexpr int kGLESLabelTexture = 8;
constexpr int kGLESLabelRenderbuffer = 9;
constexpr int kGLESLabelFramebuffer = 10;

/// By CompareFunction; "disabled" passes always.
constexpr uint32_t kGLESCompareFunction[] = {GL_ALWAYS,  GL_NEVER,   GL_LESS,     GL_EQUAL, GL_LEQUAL,
                                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
/// By StencilOp.
constexpr uint32_t kGLESStencilOp[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                       GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
/// By BlendMode.
constexpr uint32_t kGLESBlendFactor[] = {GL_ZERO,      GL_ONE,           GL_DST_COLOR,           GL_SRC_COLOR,
                                         GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA,
                                         GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
/// By BlendOp: the five plain operations, sixteen logical ones GL lacks, fifteen advanced.
constexpr uint32_t kGLESBlendOp[] = {
    GL_FUNC_ADD,      GL_FUNC_SUBTRACT,  GL_FUNC_REVERSE_SUBTRACT, GL_MIN,           GL_MAX,
    kGLESInvalidEnum, kGLESInvalidEnum,  kGLESInvalidEnum,         kGLESInvalidEnum, kGLESInvalidEnum,
    kGLESInvalidEnum, kGLESInvalidEnum,  kGLESInvalidEnum,         kGLESInvalidEnum, kGLESInvalidEnum,
    kGLESInvalidEnum, kGLESInvalidEnum,  kGLESInvalidEnum,         kGLESInvalidEnum, kGLESInvalidEnum,
    kGLESInvalidEnum, GL_MULTIPLY_KHR,   GL_SCREEN_KHR,            GL_OVERLAY_KHR,   GL_DARKEN_KHR,
    GL_LIGHTEN_KHR,   GL_COLORDODGE_KHR, GL_COLORBURN_KHR,         GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR,
    GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR,           GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR,
    GL_HSL_LUMINOSITY_KHR};
/// 0 none, 1 (no counterpart), 2 back buffer, 3 to 10 colour attachments 0 to 7.
constexpr uint32_t kGLESReadBuffer[] = {GL_NONE,
                                        kGLESInvalidEnum,
                                        GL_BACK,
                                        GL_COLOR_ATTACHMENT0,
                                        GL_COLOR_ATTACHMENT1,
                                        GL_COLOR_ATTACHMENT2,
                                        GL_COLOR_ATTACHMENT3,
                                        GL_COLOR_ATTACHMENT4,
                                        GL_COLOR_ATTACHMENT5,
                                        GL_COLOR_ATTACHMENT6,
                                        GL_COLOR_ATTACHMENT7};
/// By filter mode 0 point, 1 bilinear, 2 trilinear.
constexpr uint32_t kGLESMinFilterNoMips[] = {GL_NEAREST, GL_LINEAR, kGLESInvalidEnum};
constexpr uint32_t kGLESMinFilterMips[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
constexpr uint32_t kGLESMagFilter[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
/// By wrap mode 0 repeat, 1 clamp.
constexpr uint32_t kGLESWrapMode[] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
/// 0 colour, 1 depth, 2 stencil, 3 colour and depth.
constexpr uint32_t kGLESBlitMask[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                      GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
/// Memory-barrier bit n of the engine to GL's bit.
constexpr uint32_t kGLESMemoryBarrier[] = {0x1,   0x2,   0x4,   0x8,   0x20,   0x40,  0x80,
                                           0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000};
/// Barrier kinds: indices into kGLESMemoryBarrier.
enum GLESBarrierKind : int
{
    kGLESBarrierTextureFetch = 3,
    kGLESBarrierImageAccess = 4,
    kGLESBarrierCommand = 5,
    kGLESBarrierTextureUpdate = 7,
    kGLESBarrierBufferUpdate = 8,
    kGLESBarrierAtomicCounter = 11,
    kGLESBarrierStorage = 12,
    kGLESBarrierKindCount = 13,
};
/// The GL barrier bits a draw, a dispatch and an indirect draw may issue.
constexpr uint32_t kGLESDrawBarriers = 0x3C2F;
constexpr uint32_t kGLESDispatchBarriers = 0x382C;
constexpr uint32_t kGLESIndirectDrawBarriers = 0x3C6F;

/// Enable/Disable indices: bit n of the layer's enabled-capability mask.
enum GLESCapability : uint32_t
{
    kGLESCapBlend = 0,
    kGLESCapColorLogicOp,
    kGLESCapCullFace,
    kGLESCapDebugOutput,
    kGLESCapDebugOutputSynchronous,
    kGLESCapDepthClamp,
    kGLESCapDepthTest,
    kGLESCapDither,
    kGLESCapFramebufferSRGB,
    kGLESCapLineSmooth,
    kGLESCapMultisample,
    kGLESCapPolygonOffsetFill,
    kGLESCapPolygonOffsetLine,
    kGLESCapPolygonOffsetPoint,
    kGLESCapPolygonSmooth,
    kGLESCapPrimitiveRestart,
    kGLESCapPrimitiveRestartFixedIndex,
    kGLESCapRasterizerDiscard,
    kGLESCapSampleAlphaToCoverage,
    kGLESCapSampleAlphaToOne,
    kGLESCapSampleCoverage,
    kGLESCapSampleShading,
    kGLESCapSampleMask,
    kGLESCapScissorTest,
    kGLESCapStencilTest,
    kGLESCapTextureCubeMapSeamless,
    kGLESCapProgramPointSize,
    kGLESCapCount
};
constexpr uint32_t kGLESCapabilityEnum[kGLESCapCount] = {
    GL_BLEND,
    GL_COLOR_LOGIC_OP,
    GL_CULL_FACE,
    GL_DEBUG_OUTPUT,
    GL_DEBUG_OUTPUT_SYNCHRONOUS,
    GL_DEPTH_CLAMP,
    GL_DEPTH_TEST,
    GL_DITHER,
    GL_FRAMEBUFFER_SRGB,
    GL_LINE_SMOOTH,
    GL_MULTISAMPLE,
    GL_POLYGON_OFFSET_FILL,
    GL_POLYGON_OFFSET_LINE,
    GL_POLYGON_OFFSET_POINT,
    GL_POLYGON_SMOOTH,
    GL_PRIMITIVE_RESTART,
    GL_PRIMITIVE_RESTART_FIXED_INDEX,
    GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_ALPHA_TO_ONE,
    GL_SAMPLE_COVERAGE,
    GL_SAMPLE_SHADING,
    GL_SAMPLE_MASK,
    GL_SCISSOR_TEST,
    GL_STENCIL_TEST,
    GL_TEXTURE_CUBE_MAP_SEAMLESS,
    GL_PROGRAM_POINT_SIZE,
};

/// Buffer binding kinds: the ten shadowed ones, then the four indexed targets.
enum GLESBufferKind : uint32_t
{
    kGLESBufferElementArray = 0,
    kGLESBufferArray,
    kGLESBufferCopyWrite,
    kGLESBufferCopyRead,
    kGLESBufferPixelPack,
    kGLESBufferPixelUnpack,
    kGLESBufferDispatchIndirect,
    kGLESBufferDrawIndirect,
    kGLESBufferParameter,
    kGLESBufferQuery,
    kGLESBufferKindCount, ///< the shadowed kinds
    kGLESBufferUniform = kGLESBufferKindCount,
    kGLESBufferTransformFeedback,
    kGLESBufferShaderStorage,
    kGLESBufferAtomicCounter,
    kGLESBufferTargetCount
};

/// Flags of a GL format record.
enum GLFormatFlagsGLES : uint32_t
{
    kGLFormatCompressed = 0x1,
    kGLFormatBlock4x4 = 0x2,
    kGLFormatImmutable = 0x4,
    kGLFormatDepth = 0x8,
    kGLFormatStencil = 0x10,
    kGLFormatFloat = 0x20,
    kGLFormatHalf = 0x40,
    kGLFormatInteger = 0x80,
};

struct GLFormatRecordGLES
{
    uint32_t internalFormat;
    uint32_t externalFormat;
    uint32_t type;
    uint32_t flags;
    uint32_t swizzle; ///< index into kGLESSwizzles

    bool IsDepthWithStencil() const { return (flags & (kGLFormatDepth | kGLFormatStencil)) == (kGLFormatDepth | kGLFormatStencil); }
    bool IsFloatingPoint() const { return (flags & (kGLFormatFloat | kGLFormatHalf)) != 0; }
    bool IsInteger() const { return (flags & kGLFormatInteger) != 0; }
};

/// A GLFormatGLES: index into the format table.
typedef uint32_t GLFormatGLES;
constexpr int kGLFormatCountGLES = 73;

/// Sources of red, green, blue and alpha, by swizzle index.
constexpr uint32_t kGLESSwizzles[9][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},   {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},   {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA}, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},   {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE},
};

struct EnumTablesGLES
{
    /// Index 0 draw, 1 read.
    uint32_t framebufferTargets[2] = {};
    /// By texture dimension minus 2: 2D, 3D, cube.
    uint32_t textureTargets[3] = {};
    GLFormatRecordGLES formats[kGLFormatCountGLES] = {};
    GLFormatGLES textureFormats[62] = {};
    GLFormatGLES renderTextureFormats[22] = {};
    /// 0 none, 1 16-bit depth, 2 24-bit depth with stencil.
    GLFormatGLES depthFormats[3] = {};
    /// By vertex component type 0 float, 1 half, 2 unsigned byte, 3 byte, 4 unsigned int.
    uint32_t vertexTypes[5] = {};
    /// By GLESBufferKind.
    uint32_t bufferTargets[kGLESBufferTargetCount] = {};
    /// By label kind 0 buffer, 1 shader, 2 program, 3 vertex array, 4 query, 5 program
    /// pipeline, 6 transform feedback, 7 sampler, 8 texture, 9 renderbuffer, 10 framebuffer.
    uint32_t labelNamespaces[kGLESLabelNamespaceCount] = {};

    /// The index for a TextureFormat (0 unsupported), its sRGB partner when asked.
    GLFormatGLES FormatOf(int textureFormat, bool sRGB) const;
    /// The index for a RenderTextureFormat; 0xFFFFFFFF for value 21, 0 out of range.
    GLFormatGLES FormatOfRenderTexture(int renderTextureFormat, bool sRGB) const;
    const GLFormatRecordGLES& RecordOf(int textureFormat, bool sRGB) const { return formats[FormatOf(textureFormat, sRGB)]; }
    uint32_t TextureTarget(int dimension) const
    {
        return dimension >= 2 && dimension <= 4 ? textureTargets[dimension - 2] : kGLESInvalidEnum;
    }
};

/// A blend state object with its factors and operations in GL form.
struct DeviceBlendStateGLES : DeviceBlendState
{
    uint16_t srcFactor, dstFactor, srcFactorAlpha, dstFactorAlpha;
    uint16_t colorOp, alphaOp;
    /// 1 with a minimum or maximum, 2 with an advanced equation, 3 with both, else 0.
    uint8_t blendClass;
};
/// A stencil state object with, per face (front, back), the function and the pass, fail
/// and depth-fail operations in GL form.
struct DeviceStencilStateGLES : DeviceStencilState
{
    uint16_t front[4];
    uint16_t back[4];
};
DeviceBlendStateGLES MakeBlendStateGLES(const GfxBlendState& state);
DeviceStencilStateGLES MakeStencilStateGLES(const GfxStencilState& state);

/// The sRGB partner of a format index; the index itself when it has none.
GLFormatGLES SRGBPartnerGLES(GLFormatGLES format);

/// The 73 format records for these capabilities and level.
void BuildGLFormatTableGLES(GLFormatRecordGLES (&formats)[kGLFormatCountGLES], const GraphicsCaps& caps, int level);

/// Fills the tables from the probed capabilities and the level.
void FillEnumTablesGLES(EnumTablesGLES& tables, const GraphicsCaps& caps, int level);
