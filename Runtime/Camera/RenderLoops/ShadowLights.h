#pragma once
// The shadow set-up a render loop does per shadow-casting light: finding its map in the
// camera's cache or creating its job, and handing a map to the receiving passes. The forward
// loop calls these for its main and additional lights; the deferred loops can call them too.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class RenderTexture;
class ShadowMapCache;
class ShadowMapJobHeader;
class SharedLightData;
struct ActiveLight;
struct CachedShadowMap;
struct CullResults;
struct ShaderPassContext;

/// One shadow-casting light of a loop's phase.
struct ForwardShadowLight
{
    const ActiveLight* light = nullptr;
    /// The light's map, or for the main directional light its screen-space shadow texture.
    RenderTexture* shadowTexture = nullptr;
    Matrix4x4f worldToShadow;
    /// The union of the world bounds of the objects that receive this light's shadow.
    MinMaxAABB receiverBounds;
    CachedShadowMap* cachedEntry = nullptr;
    ShadowMapJobHeader* job = nullptr;
    /// The screen-space texture goes back to the pool when the loop ends (stereo cameras).
    bool releaseAfterLoop = false;
};

/// The cached entry of the light, or else, with the receivers widened by 0.01, its new job.
void PrepareForwardShadowLight(ForwardShadowLight& record, const ActiveLight& light, CullResults& results,
                               ShadowMapCache& cache);
/// Prepares the main record (when given) and the additional ones; a cached entry supplies the
/// record's texture (and, for the additional lights, the first matrix). Returns the main record
/// when it has a cached entry or a job, else null.
ForwardShadowLight* PrepareForwardShadowLights(ForwardShadowLight* main, dynamic_array<ForwardShadowLight>& additional,
                                               CullResults& results, ShadowMapCache& cache);
/// Draws the job's map (a stereo camera keeps its own matrices around it) and returns the map
/// with the job's matrices, splits and cascade count; the map is null when it could not be made.
CachedShadowMap RenderShadowMapOfJob(Camera& camera, ShadowMapJobHeader& job, ShaderPassContext& context);
/// "_World2Shadow", the global "_ShadowMapTexture", "_LightPositionRange" for a point light,
/// the fade parameters into "orvex_LightmapFade" and "_LightShadowData", and "_ShadowOffsets0" to 3.
void SetupForwardShadowParams(const Camera& camera, float shadowDistance, float cullingRadius,
                              const SharedLightData& light, RenderTexture* shadowTexture,
                              const Matrix4x4f& worldToShadow, ShaderPassContext& context);
