#pragma once
// The tight sprite mesh: the sprite's pixel window is cut out of the texture, its alpha traced
// into outlines (or the caller's polygon outlines taken), the outlines triangulated, and the
// triangles turned into sprite vertices around the pivot.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

/// A mesh vertex: position in world units relative to the pivot, then its UV.
struct SpriteVertex
{
    Vector3f pos;
    Vector2f uv;

    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(SpriteVertex) == 20, "the batcher reads 20-byte sprite vertices");

/// Outlines exchanged with callers: points in pixels.
typedef dynamic_array<Vector2f> SpriteOutlinePoints;
typedef dynamic_array<SpriteOutlinePoints> SpriteOutlineList;

/// Extrude distances the tracer takes.
constexpr uint32_t kSpriteMinExtrude = 1;
constexpr uint32_t kSpriteMaxExtrude = 32;

/// The text logged when the texture's pixels cannot be read.
extern const char* const kSpriteUnreadableTextureMessage;

/// Builds the mesh of texture textureInstanceID's rectangle. Nothing changes when the texture
/// does not resolve, the window leaves the texture, or its pixels cannot be read (logged).
/// Without triangles the previous vertices and indices stay; bounds are then (0, 0, W, H).
/// Outputs given as null are not computed.
void GenerateSpriteMesh(int textureInstanceID, const Rectf& rect, const Vector2f& pivotOffset,
                        uint8_t alphaTolerance, bool holeDetection, uint32_t extrude, int traceMode,
                        bool isPolygon, float pixelsToUnits, float detail, SpriteOutlineList* outlines,
                        dynamic_array<SpriteVertex>* vertices, dynamic_array<uint16_t>& indices,
                        Rectf* outBounds, Vector4f* outUVTransform);
