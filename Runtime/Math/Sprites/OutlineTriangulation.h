#pragma once
// Triangles that fill sprite outlines, holes left open, as a compact 16-bit indexed mesh.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Sprites/SpriteOutline.h"
#include "Runtime/Math/Vector2.h"

/// Most distinct vertices a 16-bit index can address.
constexpr size_t kMaxSpriteMeshVertices = 65536;

/// Replaces both outputs with the triangulation of every outline of the set (nonzero winding, so
/// holes traced against their outline stay empty); vertices closer than 1e-5 on both axes are
/// shared. With round set every vertex is snapped to the nearest grid point. An empty set leaves
/// the outputs untouched and returns false. A failed triangulation, or one needing more vertices
/// than 16-bit indices reach, logs an error and leaves both outputs empty.
bool TriangulateSpriteOutlines(const SpriteOutlineSet& set, dynamic_array<Vector2f>& outVertices,
                               dynamic_array<uint16_t>& outIndices, bool round);

/// Removes the points that lie on the segment between their neighbours (within 1e-4).
void RemoveCollinearOutlinePoints(OutlinePointList& points);
/// Whether p lies within 1e-4 of the segment a-b.
bool PointNearSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b);
