#pragma once
#include "Runtime/Math/Vector3.h"

// What a renderer's light-probe settings say about how it is lit.
class BaseRenderer;

/// Usage 1 with probes that interpolate, or usage 2 with probe positions, and no lightmap.
bool RendererUsesLightProbes(const BaseRenderer& renderer, bool probesInterpolate, bool probePositionsExist);

/// The barycentric weights of p for the corners v0, v1, v2, solved in the coordinate plane
/// that drops the largest axis of the unnormalised normal (v1 - v0) x (v2 - v0); the light
/// probes' interpolation takes them. w2 = 1 - w0 - w1.
Vector3f CalculateTriangleBarycentrics(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2, const Vector3f& p);
