#pragma once
// The lights of one object drawn by the forward loop, appended per object to a byte array
// the loop owns: the SH folded from ambient and minor lights, the main directional light and
// the pixel and vertex lights that follow the block.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

struct ActiveLight;

struct ForwardLightsBlock
{
    float sh[27];
    const ActiveLight* mainLight;
    int32_t pixelCount;
    int32_t vertexCount;
    float blendFade;
    float lastVertexFade;

    /// Pixel lights first, then vertex lights; they follow the block in the array.
    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
    int GetLightCount() const { return pixelCount + vertexCount; }
};

/// What the forward loop hands to the light collection of every object.
struct ForwardLightSettings
{
    uint8_t flags = 0; ///< bit 3 probes have tetrahedra, bit 4 probes have positions
    int32_t pixelLightLimit = 0;
    float ambient[27] = {};
};

/// Appends a block for an object lit only by the ambient SH, with no lights.
void AppendAmbientOnlyLightsBlock(dynamic_array<uint8_t>& blocks, const ForwardLightSettings& settings);
