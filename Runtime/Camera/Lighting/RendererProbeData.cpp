#include "Runtime/Camera/Lighting/RendererProbeData.h"

#include "Runtime/Camera/BaseRenderer.h"

bool RendererUsesLightProbes(const BaseRenderer& renderer, bool probesInterpolate, bool probePositionsExist)
{
    const bool wanted = (renderer.m_LightProbeUsage == 1 && probesInterpolate) ||
                        (renderer.m_LightProbeUsage == 2 && probePositionsExist);
    return wanted && renderer.m_LightmapIndex >= 0xFFFE && renderer.m_RealtimeLightmapIndex >= 0xFFFE;
}
