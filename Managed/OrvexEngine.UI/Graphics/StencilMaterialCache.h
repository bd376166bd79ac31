#pragma once
// OrvexEngine.UI.StencilMaterialCache: the stencil-testing and stencil-writing copies of the
// UI materials that masks and masked graphics draw with. Equal requests share one copy,
// counted, and the copy is destroyed with its last release.
#include <cstdint>

#include "Managed/OrvexEngine/Material.h"
#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
/// The engine's stencil operations and comparisons as the UI shader reads them.
enum class StencilOp : int32_t
{
    Keep = 0,
    Zero = 1,
    Replace = 2,
};
enum class StencilCompare : int32_t
{
    Equal = 3,
    Always = 8,
};
/// Colour write masks: every channel, or none (stencil only).
constexpr int32_t kColorMaskAll = 15;
constexpr int32_t kColorMaskNone = 0;

struct StencilMaterialCacheEntry : QuarnObject
{
    Material* baseMat;
    Material* customMat;
    int32_t count;
    int32_t stencilId;
    int32_t operation;       ///< a StencilOp
    int32_t compareFunction; ///< a StencilCompare
    int32_t readMask;
    int32_t writeMask;
    bool useAlphaClip;
    int32_t colorMask;
};

/// The static class; its one list is made by its class constructor.
struct StencilMaterialCache
{
};
struct StencilMaterialCacheStatics
{
    QuarnList* m_List; ///< of StencilMaterialCacheEntry, in insertion order
};
StencilMaterialCacheStatics* StencilMaterialCache_Statics();

/// The shared copy for the key, or base itself when the request changes nothing or base
/// lacks a stencil property (then with a warning naming it).
Material* StencilMaterialCache_Add(Material* baseMat, int32_t stencilId, StencilOp operation,
                                   StencilCompare compareFunction, int32_t colorWriteMask, int32_t readMask,
                                   int32_t writeMask);
/// Read and write masks 255.
Material* StencilMaterialCache_Add(Material* baseMat, int32_t stencilId, StencilOp operation,
                                   StencilCompare compareFunction, int32_t colorWriteMask);
/// Nothing for null or a material the cache does not hold.
void StencilMaterialCache_Remove(Material* customMat);
void StencilMaterialCache_ClearAll();

/// The names the UI shader reads, shared with samples/Shaders/UI-Default.shader.
inline constexpr const char* kStencilRefProperty = "_Stencil";
inline constexpr const char* kStencilOpProperty = "_StencilOp";
inline constexpr const char* kStencilCompProperty = "_StencilComp";
inline constexpr const char* kStencilReadMaskProperty = "_StencilReadMask";
inline constexpr const char* kStencilWriteMaskProperty = "_StencilWriteMask";
inline constexpr const char* kColorMaskProperty = "_ColorMask";
inline constexpr const char* kAlphaClipProperty = "_UseUIAlphaClip";
inline constexpr const char* kAlphaClipKeyword = "ORVEX_UI_ALPHACLIP";

void DeclareStencilMaterialCache(QuarnImage* image);
} // namespace OrvexEngine::UI
