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

/// The falloff over the distance x as a fraction of the range, which the built-in
/// attenuation texture samples: 1 / (1 + 25 x), faded linearly to 0 from 0.64 to 1.
inline float LightAttenuationFalloff(float x)
{
    if (x > 1.0f)
        return 0.0f;
    const float value = 1.0f / (1.0f + 25.0f * x);
    return x < 0.64f ? value : value * (1.0f - (x - 0.64f) / 0.36f);
}
