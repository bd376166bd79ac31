#pragma once
// Streaming vertex transforms for dynamic batching and sprite geometry.
// Sources are strided byte streams; destinations are written tightly packed and never past the
// last vertex. A source range that is empty writes nothing.
#include <cstdint>

class Matrix4x4f;

enum TransformVerticesGroup
{
    kTransformVerticesPosition = 0,              ///< 12 + 4k bytes out
    kTransformVerticesPositionNormal = 1,        ///< 24 + 4k bytes out
    kTransformVerticesPositionNormalTangent = 2, ///< 40 + 4k bytes out
    kTransformVerticesGroupCount = 3,
};

enum
{
    kTransformVerticesMaxCopyWords = 5, ///< copy widths 0..23 bytes use the table
};

/// sourceEnd = sourceStart + count x sourceStride. extraSource is read only when k > 0, tangentSource
/// only by the tangent group; both advance by sourceStride per vertex. Position at source offset 0,
/// normal at 12. Out: position, normal, k copied words, tangent (xyz transformed as a direction, w copied).
typedef void (*TransformVerticesStridedFunc)(const uint8_t* sourceStart, const uint8_t* sourceEnd,
                                             const uint8_t* extraSource, const Matrix4x4f& matrix,
                                             uint8_t* destination, int sourceStride,
                                             const uint8_t* tangentSource);

/// Indexed [group][copy width in bytes / 4].
extern const TransformVerticesStridedFunc TransformVerticesStrided[kTransformVerticesGroupCount]
                                                                  [kTransformVerticesMaxCopyWords + 1];
/// The same in plain scalar code: the reference the vector kernels are held to.
extern const TransformVerticesStridedFunc TransformVerticesStridedScalar[kTransformVerticesGroupCount]
                                                                        [kTransformVerticesMaxCopyWords + 1];

enum TransformSpriteVariant
{
    kTransformSpritePosition = 0,              ///< position, colour, UV: 24 bytes out
    kTransformSpritePositionNormal = 1,        ///< position, normal, colour, UV: 36 bytes out
    kTransformSpritePositionNormalTangent = 2, ///< position, normal, colour, UV, tangent: 52 bytes out
    kTransformSpriteVariantCount = 3,
};

/// Sprite source vertices are 20 bytes (position, UV). The normal is -(column 2 of the matrix) and the
/// tangent (column 0, w = -1).
typedef void (*TransformSpriteVerticesFunc)(const uint8_t* sourceStart, const uint8_t* sourceEnd,
                                            const Matrix4x4f& matrix, uint8_t* destination, uint32_t color);

extern const TransformSpriteVerticesFunc TransformSpriteVerticesKernel[kTransformSpriteVariantCount];

/// Bytes written per vertex by each sprite variant.
int GetTransformSpriteVertexSize(TransformSpriteVariant variant);
