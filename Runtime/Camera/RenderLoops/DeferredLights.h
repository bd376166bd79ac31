#pragma once
// The lighting pass of both deferred paths: every active light of a camera drawn into the
// light target (G-buffer target 3 of deferred shading, the light buffer of legacy deferred
// lighting) as a screen rectangle or a volume mesh, limited by stencil to the pixels the
// geometry pass marked, to the layers the light affects and, for lightmapped lights, to the
// right kinds of objects. Also the depth the left-over objects add before the lights.
//
// Index: light list · stencil helpers · drawing one light · the lighting pass · forward depth.
#include <cstdint>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
class DrawableMesh;
class ShadowMapJobHeader;
struct CachedShadowMap;
class ShaderChannelBindings;
class ShaderPropertySheet;
struct ActiveLight;
struct ActiveLights;
struct ShaderPassContext;

// ---------------------------------------------------------------------------------------
// Light list

/// One light to draw, with the map its shadow comes from: the camera's finished one, or a job
/// that renders a new one (both null for a light without shadows this frame).
struct DeferredLightEntry
{
    const ActiveLight* light = nullptr;
    ShadowMapJobHeader* shadowJob = nullptr;
    CachedShadowMap* cachedShadowMap = nullptr;
};

/// The active lights other than the main light, in list order, then the main light.
struct DeferredLightList
{
    int32_t count = 0;
    DeferredLightEntry* entries = nullptr; ///< TempAlloc, the non-main lights
    DeferredLightEntry mainLight;          ///< all null without a main light
};

/// The receiver bounds must outlive the list: the jobs keep them.
void BuildDeferredLightList(DeferredLightList& list, const ActiveLights& lights, CullResults* cullResults,
                            ShadowMapCache* cache, const MinMaxAABB& receiverBounds);
void SetupDeferredLightEntry(DeferredLightEntry& entry, const ActiveLight& light, CullResults* cullResults,
                             ShadowMapCache* cache, const MinMaxAABB& receiverBounds);
void ReleaseDeferredLightList(DeferredLightList& list);

// ---------------------------------------------------------------------------------------
// Stencil helpers

/// Stencil bits of the geometry passes.
enum DeferredStencilBits : uint32_t
{
    kStencilLayerBitsMask = 0x0F,
    kStencilLightVolumeMark = 0x10,
    kStencilBeyondShadowDistance = 0x20,
    kStencilNoLightmapNoProbes = 0x40,
    kStencilDrawnInGBuffer = 0x80,
};

/// Element 0 the excluded-layer mask; 1..32 the bit of layer 0..31 or -1; 33 the count of
/// excluded layers.
struct LightLayerStencilTable
{
    int32_t values[34];

    int32_t GetMask() const { return values[0]; }
    int32_t GetLayerBit(int layer) const { return layer >= 0 && layer < 32 ? values[1 + layer] : -1; }
    int32_t GetExcludedCount() const { return values[33]; }
};
/// From the AND of the culling masks (0 counting as all layers) of the given masks; the
/// first four excluded layers upward get bits 3, 2, 1, 0.
void BuildLightLayerStencilTable(const uint32_t* cullingMasks, int count, LightLayerStencilTable& table);
/// From every light registered with the light manager.
void BuildLightLayerStencilTable(LightLayerStencilTable& table);
/// The table bits of the layers the mask excludes; 0 for a mask of -1.
uint32_t GetLightLayerStencilBits(uint32_t cullingMask, const LightLayerStencilTable& table);

/// Colour writes off, no culling, depth less-or-equal without writes, stencil invert of bit 4
/// on depth failure (compare not-equal against the excluded bits when there are some);
/// returns the channels of the default material's pass 0.
const ShaderChannelBindings* SetupStencilMarkPass(GfxDevice& device, ShaderPassContext& context,
                                                  uint32_t excludedLayerBits, uint32_t referenceBase);
/// The stencil state of a light's lighting draw: equal on both faces; after marking it
/// tests and clears the mark bit.
GfxStencilState MakeLightStencilState(int bakeState, uint32_t excludedLayerBits, bool marked);
int LightStencilReference(uint32_t extraBit, uint32_t excludedLayerBits, bool marked);

// ---------------------------------------------------------------------------------------
// Drawing one light

/// The built-in volume meshes, resolved by name the first time and whenever gone.
struct LightVolumeMeshes
{
    struct Volume
    {
        DrawableMesh* mesh = nullptr;
        int32_t instanceID = 0;
    };
    Volume icosahedron, icosphere, pyramid;
};
LightVolumeMeshes& LoadLightVolumeMeshes();

/// Screen rectangle for directional lights and lights drawn as a quad, else the pyramid
/// (spot) or a sphere (point) through its own channel bindings.
void DrawLightShape(RenderLoop& loop, const ActiveLight& light, const Vector3f& lightPosition,
                    const Matrix4x4f& lightToWorld, bool asQuad, const ShaderChannelBindings* passChannels);

/// The screen rectangle (x0, x1, y0, y1 viewport fractions) at the distance, vertices in unit
/// orthographic space and normals the camera-space corner points.
void DrawDeferredQuad(RenderLoop& loop, const ShaderChannelBindings* passChannels, float x0, float x1, float y0,
                      float y1, float distance);

/// Everything one light pass needs besides the light.
struct DeferredLightPassContext
{
    RenderLoop* loop = nullptr;
    Orvex::Material* material = nullptr; ///< the path's light material
    bool legacy = false;                 ///< the legacy light buffer: pass by HDR, no blend floats
    bool hdr = false;
    int qualityShadows = 0;
    const float* shadowFade = nullptr; ///< four values
    float shadowDistance = 0.0f, cullingRadius = 0.0f; ///< of the camera's shadow culling sphere
    const LightLayerStencilTable* layerTable = nullptr;
    bool leftOversReceiveShadows = false;
    const DeviceStencilState* disabledStencil = nullptr;
    /// The light target's colour surface and the camera target's depth surface.
    RenderSurfaceBase* targetColor = nullptr;
    RenderSurfaceBase* targetDepth = nullptr;
    RenderTexture* targetTexture = nullptr;
    /// Legacy: called before the first light is drawn, to make the light buffer.
    void (*beforeFirstLight)(DeferredLightPassContext& pass) = nullptr;
    void* userData = nullptr;
};

/// Draws one light of the deferred shading loop or, with `pass.legacy`, the legacy one.
void RenderDeferredLight(DeferredLightPassContext& pass, const DeferredLightEntry& entry);
void RenderLegacyDeferredLight(DeferredLightPassContext& pass, const DeferredLightEntry& entry);

// ---------------------------------------------------------------------------------------
// The lighting pass

/// Camera events 6 and 7 around every light: non-main entries first, the main light last.
void RenderDeferredLights(DeferredLightPassContext& pass, const DeferredLightList& list);

// ---------------------------------------------------------------------------------------
// Forward depth

/// The depth of the left-over objects into the camera's depth buffer before the lights;
/// without a depth texture request only the shadow receivers with a shadow-caster pass.
void AddForwardDepth(RenderLoop& loop, const dynamic_array<RenderObjectData>& leftOvers, RenderSurfaceBase* color,
                     RenderSurfaceBase* depth, bool depthTextureRequested);

/// The default reflection as an infinite box into the sheet: the reflections pass's first draw.
void SetDefaultReflectionGlobals(ShaderPropertySheet& global);
