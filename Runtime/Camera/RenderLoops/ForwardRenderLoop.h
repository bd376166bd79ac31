#pragma once
// The forward loop: one list of draw entries of one camera, pass by pass. A preparation
// stage chooses each object's sub-shader, collects its lights and turns it into one entry per
// usable pass; the entries are sorted on the job queue; the drawing stage applies and draws
// them in order through a batch renderer, writing per-object shader state only when it
// changes. Here too the per-object SH and lightmap scale-offset state the deferred loops and
// the skybox share.
//
// Index: pass entries · shadow records · per-object state caches · orders · the loop.
#include <cstdint>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowLights.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class BaseRenderer;
class BatchRenderer;
class RenderTexture;
struct ActiveLight;
struct ActiveLights;
struct ShaderPassContext;
namespace Lumeric
{
class Pass;
}

/// Pass types (light modes) the forward loop draws: 0 to 5.
enum ForwardPassType
{
    kPassAlways = 0,
    kPassVertex = 1,
    kPassVertexLM = 2,
    kPassVertexLMRGBM = 3,
    kPassForwardBase = 4,
    kPassForwardAdd = 5,
};

struct ForwardPassEntry
{
    enum : uint32_t
    {
        kFirstPassOfObject = 1u << 24,
        kObjectHasSeveralPasses = 1u << 25,
    };
    Lumeric::Pass* pass;
    int32_t objectIndex;
    uint32_t passInfo; ///< pass index bits 0-7, pass type bits 8-15, flags 24 and 25

    int GetPassIndex() const { return int(passInfo & 0xFF); }
    int GetPassType() const { return int((passInfo >> 8) & 0xFF); }
};

// ---------------------------------------------------------------------------------------
// Per-object state caches

/// The last 27 SH coefficients written to a batch renderer's sheet.
struct SHConstantsCache
{
    BatchRenderer* sheet = nullptr;
    float sh[27] = {};

    /// Stores the sheet and writes zero coefficients.
    void Initialize(BatchRenderer& batch);
    /// Writes when any value differs bit for bit.
    void Apply(const float coefficients[27]);
};
/// Flushes the pending batch, then "orvex_SHAr/g/b" = (k3, k1, k2, k0 - k6),
/// "orvex_SHBr/g/b" = (k4, k5, 3 k6, k7), "orvex_SHC" = (k8 r, k8 g, k8 b, 1).
void SetSHConstants(BatchRenderer& batch, const float coefficients[27]);

struct LightmapSTCache
{
    BatchRenderer* sheet = nullptr;
    bool defaultsInPlace = false;

    /// "orvex_LightmapST" and "orvex_DynamicLightmapST" = (1, 1, 0, 0).
    void ApplyDefaults();
    void Apply(const BaseRenderer& renderer, int32_t staticBatchIndex);
};

/// Whether the draw state of two consecutive pass entries is the same.
struct ForwardPassState
{
    Orvex::Material* material = nullptr;
    Shader* shader = nullptr;
    uint32_t propertyHash = 0;
    uint32_t subShaderWord = 0; ///< 15-bit index, odd-negative bit 15, receives-shadows bit 16
    uint32_t lightmapIndices = 0;
    float lodFade = 0.0f;
    const Lumeric::Pass* pass = nullptr;
    const struct ForwardLightsBlock* lights = nullptr;

    bool Equals(const ForwardPassState& other) const;
};
/// The batching key comparison of the loops: same material, shader, property hash,
/// sub-shader word and lightmaps, and LOD fades of the same class.
bool LODFadesMatch(float a, float b);

/// Requirement bit 0 is soft vegetation.
bool IsForwardPassUsable(bool softVegetation, uint32_t requirements, int passType, bool lightmapped,
                         bool rgbmLightmapPasses, bool vertexLitSubShader, bool hasAdditionalLights);
/// The capability of the OpenGL ES and Metal devices that makes distance ordering of opaque
/// objects unnecessary.
bool DeviceSkipsOpaqueDistanceSort();
/// Capability level above 2 on the OpenGL ES device: "VERTEXLMRGBM" rather than "VERTEXLM".
bool UsesRGBMLightmapPasses();

// ---------------------------------------------------------------------------------------
// Orders

struct ForwardOpaqueOrder
{
    const RenderObjectData* objects;
    bool distanceOrdering;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};

struct ForwardTransparentOrder
{
    const RenderObjectData* objects;
    bool operator()(const ForwardPassEntry& a, const ForwardPassEntry& b) const;
};

/// A pass entry with the keys of the opaque order packed beside it, so that sorting compares
/// one contiguous record instead of reaching into two object entries; `ForwardOpaqueKeyOrder`
/// answers exactly as `ForwardOpaqueOrder` over the same objects.
struct ForwardOpaqueSortKey
{
    uint64_t order;    ///< layering, queue, not-first-pass, distance bucket
    uint64_t batching; ///< lightmap indices, static batch index (larger first)
    uint64_t identity; ///< shader and material instance IDs
    float sortDistance;
    uint16_t passIndex;
    uint16_t secondaryFromTop; ///< 0xFFFF minus the secondary sort value: larger first
    ForwardPassEntry entry;
};
ForwardOpaqueSortKey MakeForwardOpaqueSortKey(const RenderObjectData& object, const ForwardPassEntry& entry,
                                              bool distanceOrdering);

struct ForwardOpaqueKeyOrder
{
    bool operator()(const ForwardOpaqueSortKey& a, const ForwardOpaqueSortKey& b) const
    {
        if (a.order != b.order)
            return a.order < b.order;
        if (a.batching != b.batching)
            return a.batching < b.batching;
        if (a.identity != b.identity)
            return a.identity < b.identity;
        if (a.passIndex != b.passIndex)
            return a.passIndex < b.passIndex;
        if (b.sortDistance < a.sortDistance || a.sortDistance < b.sortDistance)
            return b.sortDistance < a.sortDistance;
        if (a.secondaryFromTop != b.secondaryFromTop)
            return a.secondaryFromTop < b.secondaryFromTop;
        return a.entry.objectIndex < b.entry.objectIndex;
    }
};

// ---------------------------------------------------------------------------------------
// The loop

/// Render-setup option of the left-over entries of a deferred path.
constexpr uint32_t kForwardSetupAfterDeferred = 128;

/// `opaque`: the opaque phase (shadows, opaque order, camera events 10 and 11) rather than
/// the transparent one (events 16 and 17). `setupOptions` go to the camera's re-setup
/// after shadow rendering.
void RenderForwardLoop(RenderLoop& loop, dynamic_array<RenderObjectData>& objects, bool opaque, bool afterDeferred,
                       const ActiveLights& lights, bool clearTarget, uint32_t setupOptions);
