#pragma once
// What a renderer's light-probe settings say about how it is lit.
class BaseRenderer;

/// Usage 1 with probes that interpolate, or usage 2 with probe positions, and no lightmap.
bool RendererUsesLightProbes(const BaseRenderer& renderer, bool probesInterpolate, bool probePositionsExist);
