#pragma once
// Per-object set-up the render loops apply before drawing: lightmap keywords and textures,
// the lightmap decode vectors, the world matrix, and the quality level's soft vegetation.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

struct ShaderPassContext;

/// What the lightmap settings hand to the per-object set-up: the baked pairs (colour and
/// directional texture IDs), the realtime triples, the fallbacks used for indices past the
/// end, the directionality mode and the decode vectors.
struct LightmapSetupData
{
    struct Pair
    {
        int32_t lightmap = 0, indirect = 0;
    };
    struct Triple
    {
        int32_t lightmap = 0, directionality = 0, normal = 0;
    };
    const Pair* pairs = nullptr;
    size_t pairCount = 0;
    Pair fallbackPair;
    const Triple* triples = nullptr;
    size_t tripleCount = 0;
    Triple fallbackTriple;
    int32_t lightmapsMode = 0; ///< 0 non-directional, 1 combined, 2 separate
    Vector4f decodeValues;
    Vector4f dynamicDecodeValues;
};

/// indices: the static lightmap index in the low 16 bits, the realtime one in the high 16.
/// Without settings every texture ID is 0 and the mode 0.
void SetupObjectLightmaps(const LightmapSetupData* settings, uint32_t indices, ShaderPassContext& context);
/// Without settings: the decode values of lightmap usage mode 0 and of the project's colour space.
void SetLightmapDecodeValues(const LightmapSetupData* settings, ShaderPassContext& context);
void ApplyWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type);
bool GetSoftVegetationEnabled();
