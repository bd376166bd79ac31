#include "Runtime/Camera/Lighting/RendererProbeData.h"

#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"

bool RendererUsesLightProbes(const BaseRenderer& renderer, bool probesInterpolate, bool probePositionsExist)
{
    const bool wanted = (renderer.m_LightProbeUsage == 1 && probesInterpolate) ||
                        (renderer.m_LightProbeUsage == 2 && probePositionsExist);
    return wanted && renderer.m_LightmapIndex >= 0xFFFE && renderer.m_RealtimeLightmapIndex >= 0xFFFE;
}

Vector3f CalculateTriangleBarycentrics(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, const Vector3f& p)
{
    const Vector3f n = Cross(v1 - v0, v2 - v0);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    // The two kept axes (a, b) and the divisor of the plane the triangle is projected on.
    int a, b;
    float divisor;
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
