#pragma once
// The small records every device, the device client and the render loops share: renderers,
// texture IDs, render surfaces, the render-state descriptors and the render-target setup.
// The descriptors are compared and copied as bytes, so their layouts are fixed.
#include <cstddef>
#include <cstdint>
#include <cstring>

enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

/// The name under which a device knows a texture; 0 is none.
struct TextureID
{
    int32_t m_ID = 0;

    TextureID() = default;
    explicit TextureID(int32_t id) : m_ID(id) {}
    bool IsValid() const { return m_ID != 0; }
    bool operator==(const TextureID& o) const { return m_ID == o.m_ID; }
    bool operator!=(const TextureID& o) const { return m_ID != o.m_ID; }
};

struct ComputeBufferID
{
    int32_t m_ID = 0;

    ComputeBufferID() = default;
    explicit ComputeBufferID(int32_t id) : m_ID(id) {}
    bool IsValid() const { return m_ID != 0; }
};

enum TextureDimension : int32_t
{
    kTexDimUnknown = -1,
    kTexDimNone = 0,
    kTexDimAny = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDimDeprecated = 5, ///< what a property that asks for no particular kind requires
};

enum RenderSurfaceFlags : uint32_t
{
    kSurfaceCreateNoPlatformObject = 1u << 6, ///< no platform object, or its creation failed
};

enum GfxLoadAction : uint8_t
{
    kGfxLoadActionLoad = 0,
    kGfxLoadActionClear = 1,
    kGfxLoadActionDontCare = 2,
};

enum GfxStoreAction : uint8_t
{
    kGfxStoreActionStore = 0,
    kGfxStoreActionDontCare = 1,
};

/// A colour or depth render surface. Devices extend the record; its size is what
/// RenderSurfaceStructMemorySize reports.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t depth;   ///< volume slices; 1 for depth surfaces
    int32_t samples;
    uint32_t flags;
    int32_t dim;     ///< TextureDimension of the owning texture
    uint8_t loadAction;
    uint8_t storeAction;
    uint8_t colorSurface;
    uint8_t backBuffer;
};
static_assert(sizeof(RenderSurfaceBase) == 32);

enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

enum CompareFunction : uint8_t
{
    kFuncDisabled = 0, ///< passes always
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
    kFuncCount
};

enum BlendMode : uint8_t
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
    kBlendModeCount
};

enum BlendOp : uint8_t
{
    kBlendOpAdd = 0,
    kBlendOpSub,
    kBlendOpRevSub,
    kBlendOpMin,
    kBlendOpMax,
    kBlendOpLogicalFirst = 5, ///< 5..20: logical operations
    kBlendOpLogicalLast = 20,
    kBlendOpMultiply = 21,    ///< 21..35: advanced equations
    kBlendOpScreen,
    kBlendOpOverlay,
    kBlendOpDarken,
    kBlendOpLighten,
    kBlendOpColorDodge,
    kBlendOpColorBurn,
    kBlendOpHardLight,
    kBlendOpSoftLight,
    kBlendOpDifference,
    kBlendOpExclusion,
    kBlendOpHSLHue,
    kBlendOpHSLSaturation,
    kBlendOpHSLColor,
    kBlendOpHSLLuminosity,
    kBlendOpCount
};

enum StencilOp : uint8_t
{
    kStencilOpKeep = 0,
    kStencilOpZero,
    kStencilOpReplace,
    kStencilOpIncrSat,
    kStencilOpDecrSat,
    kStencilOpInvert,
    kStencilOpIncrWrap,
    kStencilOpDecrWrap,
    kStencilOpCount
};

enum CullMode : int32_t
{
    kCullUnknown = -1, ///< the forced cull mode's "none"
    kCullOff = 0,
    kCullFront,
    kCullBack,
};

enum ColorWriteMask : uint32_t
{
    kColorWriteA = 1,
    kColorWriteB = 2,
    kColorWriteG = 4,
    kColorWriteR = 8,
    kColorWriteAll = 15,
};

struct GfxBlendState
{
    uint32_t renderTargetWriteMask = kColorWriteAll;
    uint8_t srcBlend = kBlendOne;
    uint8_t dstBlend = kBlendZero;
    uint8_t srcBlendAlpha = kBlendOne;
    uint8_t dstBlendAlpha = kBlendZero;
    uint8_t blendOp = kBlendOpAdd;
    uint8_t blendOpAlpha = kBlendOpAdd;
    uint8_t alphaToMask = 0;
    uint8_t spare = 0; ///< part of the descriptor's identity
};
static_assert(sizeof(GfxBlendState) == 12);

struct GfxDepthState
{
    uint8_t depthWrite = 1;
    uint8_t depthFunc = kFuncLEqual;
};
static_assert(sizeof(GfxDepthState) == 2);

struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 0xFF;
    uint8_t writeMask = 0xFF;
    uint8_t spare = 0;
    uint8_t stencilFuncFront = kFuncAlways;
    uint8_t stencilPassOpFront = kStencilOpKeep;
    uint8_t stencilFailOpFront = kStencilOpKeep;
    uint8_t stencilZFailOpFront = kStencilOpKeep;
    uint8_t stencilFuncBack = kFuncAlways;
    uint8_t stencilPassOpBack = kStencilOpKeep;
    uint8_t stencilFailOpBack = kStencilOpKeep;
    uint8_t stencilZFailOpBack = kStencilOpKeep;
};
static_assert(sizeof(GfxStencilState) == 12);

struct GfxRasterState
{
    int32_t cullMode = kCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};
static_assert(sizeof(GfxRasterState) == 12);

/// Device-owned state objects: one per distinct descriptor, immutable, freed with the device.
/// Devices keep what they need behind the descriptor copy.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

enum
{
    kMaxSupportedRenderTargets = 8
};

enum GfxRenderTargetSetupFlags : uint32_t
{
    kFlagDontRestoreColor = 1,
    kFlagDontRestoreDepth = 2,
    kFlagDontResolve = 8,
    kFlagForceSetRT = 16, ///< apply even when equal to the bound setup
};

/// Every surface, face, level and action bound at once. Zero-fill before use.
struct GfxRenderTargetSetup
{
    RenderSurfaceBase* color[kMaxSupportedRenderTargets];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubemapFace; ///< -1 for none
    uint32_t flags;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets];
    uint8_t colorStoreAction[kMaxSupportedRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
};
static_assert(sizeof(GfxRenderTargetSetup) == 112);
static_assert(offsetof(GfxRenderTargetSetup, colorLoadAction) == 88);

/// Descriptors are identities of their bytes, spare bytes included.
template <typename T>
inline bool GfxDescriptorEqual(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T>
struct GfxDescriptorLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

/// FNV-1a over the descriptor's bytes.
uint32_t GfxDescriptorHashBytes(const void* data, size_t size);

template <typename T>
inline uint32_t GfxDescriptorHash(const T& value)
{
    return GfxDescriptorHashBytes(&value, sizeof(T));
}
