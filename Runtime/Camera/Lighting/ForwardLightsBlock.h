#pragma once
// The lights of one object drawn by the forward loop, appended per object to a byte array
// the loop owns: the SH folded from ambient and minor lights, the main directional light and
// the pixel and vertex lights that follow the block. Here too the code that loads those
// lights into the device's built-in values for each pass.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Rect.h"

class GfxDevice;
class Matrix4x4f;
class SharedLightData;
struct ActiveLight;
struct ActiveLights;
struct ObjectLightEntry;
struct RectInt;
struct ShaderPassContext;
class ShaderKeywordSet;
struct VertexLightParams;
struct VisibleNode;

struct ForwardLightsBlock
{
    float sh[27];
    const ActiveLight* mainLight;
    int32_t pixelCount;
    int32_t vertexCount;
    float blendFade;
    float lastVertexFade;

    /// Pixel lights first, then vertex lights; they follow the block in the array.
    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    int GetLightCount() const { return pixelCount + vertexCount; }
};

/// What the forward loop hands to the light collection of every object.
struct ForwardLightSettings
{
    enum : uint8_t
    {
        kLightmapped = 1,
        kVertexLit = 2,
        kNoAdditionalPixelLights = 4,
        kProbesHaveTetrahedra = 8,
        kProbesHavePositions = 16,
    };
    uint8_t flags = 0;
    int32_t pixelLightLimit = 0;
    float ambient[27] = {};
};

/// The bytes one block with `lightCount` lights takes in the array.
inline size_t ForwardLightsBlockSize(int lightCount)
{
    return sizeof(ForwardLightsBlock) + sizeof(const ActiveLight*) * size_t(lightCount);
}

/// Appends the block of one object from its importance-sorted light list.
void CollectForwardLightsForObject(dynamic_array<uint8_t>& blocks, const ObjectLightEntry* lights, int count,
                                   const ActiveLights& activeLights, const VisibleNode& node,
                                   const ForwardLightSettings& settings);

/// Folds one light into the SH as a directional term, attenuated by distance for local lights.
void AddLightToSphericalHarmonics(const VisibleNode& node, const SharedLightData& light, float sh[27], float fade);

/// The base pass: the four vertex lights and the main light.
void SetupVertexLights(const ForwardLightsBlock& block, ShaderPassContext& context);
/// One light of an additional pass.
void SetupLightForPass(const SharedLightData& light, ShaderPassContext& context, float fade);
void SetupLightCookieAndColor(const SharedLightData& light, ShaderPassContext& context, float fade);
/// Bits 0 to 4: "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE".
void SetLightTypeKeywords(const SharedLightData& light, ShaderKeywordSet& keywords);
/// Left unchanged for a directional light without cookie and for other types.
void SetupLightMatrix(const SharedLightData& light, Matrix4x4f& matrix);

/// The eight lights of the vertex-lit passes; count 0 clears the light state.
void SetupFixedFunctionLights(int count, const VertexLightParams* records, ShaderPassContext& context);
void SetupVertexLitLightsForRenderer(int count, const ActiveLight* const* lights, ShaderPassContext& context);

/// `rect` in viewport fractions; flags bit 0: the rectangle is not offset by the viewport.
void SetScissorFromRect(const Rectf& rect, const RectInt& viewport, uint32_t flags, GfxDevice& device);
void SetOrDisableScissor(bool enabled, const RectInt& rect, GfxDevice& device);
