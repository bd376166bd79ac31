/*
 * Picks the probe lighting a renderer receives, working from its usage settings, its probe anchor
 * and its world bounds. GetRendererLightProbeSH wraps the sampling function and supplies the
 * default when sampling is not possible. GetRendererReflectionProbes first resolves the anchor,
 * which gives either one probe to use or a shifted centre to search from, and then asks the probe
 * registry for the blend. The only renderer state these calls can change is the light-probe hint.
 */
#include "Runtime/Camera/Lighting/RendererProbeData.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

bool RendererUsesLightProbes(const BaseRenderer& renderer, bool probesInterpolate, bool probePositionsExist)
{
    const bool wanted = (renderer.m_LightProbeUsage == 1 && probesInterpolate) ||
                        (renderer.m_LightProbeUsage == 2 && probePositionsExist);
    // Indices from 0xFFFE up count as no lightmap, so an index of 3 in either field rules probes
    // out whatever the usage says.
    return wanted && renderer.m_LightmapIndex >= 0xFFFE && renderer.m_RealtimeLightmapIndex >= 0xFFFE;
}

bool SampleRendererLightProbeSH(BaseRenderer& renderer, const AABB& worldBounds, SphericalHarmonicsL2& sh)
{
    const int usage = renderer.m_LightProbeUsage;
    if (usage != 1 && usage != 2)
        return false;
    const LightmapSettings* settings = GetLightmapSettings();
    if (!settings || !settings->GetLightProbes())
        return false;
    // The hint has two roles: here it names one probe, while for usage 1 below it is a search
    // start that the interpolation may update.
    if (usage == 2)
        return settings->GetLightProbeByIndex(uint32_t(renderer.m_LightProbeHint), sh);
    const Transform* anchor = renderer.m_ProbeAnchor;
    // Renderers that share an anchor sample the same point and so receive matching light, wherever
    // their own bounds lie.
    const Vector3f position = anchor ? anchor->GetPosition() : worldBounds.GetCenter();
    settings->GetInterpolatedLightProbe(position, renderer.m_LightProbeHint, sh);
    return true;
}

void GetRendererLightProbeSH(BaseRenderer& renderer, const AABB& worldBounds, const SphericalHarmonicsL2& defaultSH,
                             bool probesAvailable, SphericalHarmonicsL2& sh)
{
    // The short circuit matters: with probesAvailable false nothing is sampled, so the renderer's
    // hint stays as it was.
    if (!probesAvailable || !SampleRendererLightProbeSH(renderer, worldBounds, sh))
        sh = defaultSH;
}

ReflectionProbe* GetProbeAnchorInfo(const Transform* anchor, AABB& bounds)
{
    if (!anchor)
        return nullptr;
    // The probe component is not part of this engine: a registered probe on the anchor's
    // GameObject stands for it. No terrain module is registered either.
    const ReflectionProbes* probes = GetReflectionProbesPtr();
    const GameObject* gameObject = anchor->GetGameObjectPtr();
    ReflectionProbe* probe = probes && gameObject ? probes->FindProbe(*gameObject) : nullptr;
    // A probe of another type, or one whose index is still -1, is treated like no probe: the
    // centre moves to the anchor and the extents stay.
    if (probe && probe->type == ReflectionProbe::kTypeCube && probe->index != -1)
        return probe;
    bounds.m_Center = anchor->GetPosition();
    return nullptr;
}

ReflectionProbe* GetRendererProbeAnchorInfo(const BaseRenderer& renderer, AABB& bounds)
{
    return GetProbeAnchorInfo(renderer.m_ProbeAnchor, bounds);
}

void GetRendererReflectionProbes(const BaseRenderer& renderer, const AABB& worldBounds,
                                 const ReflectionProbeBlendInfo& defaultBlend, ReflectionProbeBlendInfo& blend)
{
    const ReflectionProbes* probes = GetReflectionProbesPtr();
    // Without cube probes the blend is the default record, the caller's copy of it.
    if (renderer.m_ReflectionProbeUsage <= 0 || !probes || probes->GetCubeProbeData().empty())
    {
        blend = defaultBlend;
        return;
    }
    // A local copy, because the anchor lookup may move the centre.
    AABB bounds = worldBounds;
    const ReflectionProbe* anchored = GetRendererProbeAnchorInfo(renderer, bounds);
    // An index of -1 tells the blend that no single probe is forced; the bounds then decide.
    blend = anchored ? probes->GetBlendInfo(bounds, anchored->index, anchored->importance, renderer.m_ReflectionProbeUsage)
                     : probes->GetBlendInfo(bounds, -1, 1, renderer.m_ReflectionProbeUsage);
}

Vector3f CalculateTriangleBarycentrics(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, const Vector3f& p)
{
    const Vector3f n = Cross(v1 - v0, v2 - v0);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two kept axes (a, b) and the divisor of the plane the triangle is projected on.
    int a, b;
    float divisor;
    // Dropping the largest normal axis keeps the divisor as far from zero as possible. The y case
    // is negated because the (x, z) pair runs against the cross product's order. The triangle must
    // have area, or the divisor is 0. For corners (0,0,0), (1,0,0), (0,1,0) and p (0.25,0.25,0),
    // the normal is (0,0,1) and the weights are 0.5, 0.25, 0.25.
    if (ax >= ay && ax >= az)
        a = 1, b = 2, divisor = n.x;
    else if (ay >= az)
        a = 0, b = 2, divisor = -n.y;
    else
        a = 0, b = 1, divisor = n.z;
    const float inverse = 1.0f / divisor;
    const float w0 = ((p[a] - v1[a]) * (v1[b] - v2[b]) - (p[b] - v1[b]) * (v1[a] - v2[a])) * inverse;
    const float w1 = ((p[a] - v2[a]) * (v2[b] - v0[b]) - (p[b] - v2[b]) * (v2[a] - v0[a])) * inverse;
    return Vector3f(w0, w1, 1.0f - w0 - w1);
}
