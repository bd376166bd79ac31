#pragma once
// What a renderer's probe settings say about how it is lit: its spherical-harmonics light
// from the scene's light probes (or the ambient probe), its reflection-probe blend record,
// and the probe anchor that stands in for its position.
#include <cstdint>

#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"

class BaseRenderer;
namespace Orvex
{
class Transform;
}
using Orvex::Transform;


/// Usage 1 with probes that interpolate, or usage 2 with probe positions, and no lightmap.
bool RendererUsesLightProbes(const BaseRenderer& renderer, bool probesInterpolate, bool probePositionsExist);

/// The renderer's light-probe lighting from the current lightmap settings: usage 2 its one
/// probe, usage 1 the blend at its anchor (or bounds centre) with its cell hint written
/// back. False, the output untouched, for other usages or without resolvable probes.
bool SampleRendererLightProbeSH(BaseRenderer& renderer, const AABB& worldBounds, SphericalHarmonicsL2& sh);
/// The sampled lighting when probesAvailable and sampling succeeds, else the default.
void GetRendererLightProbeSH(BaseRenderer& renderer, const AABB& worldBounds, const SphericalHarmonicsL2& defaultSH,
                             bool probesAvailable, SphericalHarmonicsL2& sh);

/// The packed cube probe registered on the anchor's GameObject; without one the bounds
/// centre moves to the anchor's world position. Null without an anchor.
ReflectionProbe* GetProbeAnchorInfo(const Transform* anchor, AABB& bounds);
/// The same for the renderer's own probe anchor.
ReflectionProbe* GetRendererProbeAnchorInfo(const BaseRenderer& renderer, AABB& bounds);
/// Usage 0 or less: the default record. Otherwise the blend of the registered probes around
/// the renderer (its anchor's probe alone when it has one).
void GetRendererReflectionProbes(const BaseRenderer& renderer, const AABB& worldBounds,
                                 const ReflectionProbeBlendInfo& defaultBlend, ReflectionProbeBlendInfo& blend);

/// The barycentric weights of p for the corners v0, v1, v2, solved in the coordinate plane
/// that drops the largest axis of the unnormalised normal (v1 - v0) x (v2 - v0); the light
/// probes' interpolation takes them. w2 = 1 - w0 - w1.
Vector3f CalculateTriangleBarycentrics(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, const Vector3f& p);
