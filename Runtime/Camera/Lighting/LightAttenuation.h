#pragma once
// How much a light matters to an object: the attenuation by distance and the bias of the
// light's render mode, shared by the per-object light lists and the forward light setup.

/// 1 / (1 + 25 · d / r²) for the squared distance d and the range r.
inline float ComputeLightAttenuation(float squaredDistance, float range)
{
    return 1.0f / (1.0f + 25.0f * squaredDistance / (range * range));
}

/// 0 automatic, +1000 important, -1000 not important: forced lights sort apart from the rest.
inline float GetLightRenderModeBias(int renderMode)
{
    static const float kBias[3] = {0.0f, 1000.0f, -1000.0f};
    return renderMode >= 0 && renderMode < 3 ? kBias[renderMode] : 0.0f;
}
