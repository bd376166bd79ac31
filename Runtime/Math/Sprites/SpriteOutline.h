#pragma once
// Sprite outlines traced from alpha: the alpha channel is thresholded into a bitmap, grown by the
// extrude distance, the boundary of every opaque region and hole is traced, pushed outward and
// simplified by removing the vertices that add the least area to the opaque side without ever
// making an outline cross itself.
//
// Index of this file
//   - records: outline points, outlines, the outline set
//   - generation: bitmap, tracing, erasing
//   - shaping: corner reduction, normals, simplification, bounds
//   - set queries
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Sprites/OutlineBitmap.h"
#include "Runtime/Math/Vector2.h"

// ---- records ----

enum SpriteOutlineSign : int32_t
{
    kOutlineOuter = '+', ///< boundary of an opaque region; positive area
    kOutlineHole = '-',  ///< boundary of a hole; negative area
};

/// Simplification by removal cost; every other mode keeps farthest points.
constexpr int kOutlineSimplifyByArea = 1;

struct OutlinePoint
{
    Vector2f position;      ///< grid coordinates (pixel corners)
    Vector2f normal;        ///< unit, away from the opaque side; (0, 0) when degenerate
    int32_t convexity = 0;  ///< -1 convex, +1 reflex (for an outline of positive area)
    float accumulatedError = 0.0f;
    float removalCost = 0.0f; ///< -1: not removable
    float moveDistance = 0.0f;
};

typedef dynamic_array<OutlinePoint> OutlinePointList;

/// One closed polygon; the last point joins the first.
struct SpriteOutline
{
    OutlinePointList points;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t sign = kOutlineOuter;
    float area = 0.0f; ///< absolute enclosed area of the traced path
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    OutlinePointList basePoints; ///< every simplification starts again from these
    dynamic_array<int32_t> workQueue;

    SpriteOutline();
};

struct SpriteOutlineSet
{
    dynamic_array<SpriteOutline> outlines;
    OutlineBitmap reference;
    OutlineBitmap working; ///< consumed by tracing
    /// Tracing only ever sets bits after the start it traced from, so the next search resumes here.
    size_t traceCursor = 0;

    SpriteOutlineSet();
};

/// A corner of the pixel grid.
struct OutlineGridPoint
{
    int32_t x, y;
    bool operator==(const OutlineGridPoint& o) const { return x == o.x && y == o.y; }
};
typedef dynamic_array<OutlineGridPoint> OutlinePath;

// ---- generation ----

/// Fills the set from RGBA pixels (alpha in the fourth byte, rows of width pixels; pixelBytes
/// is the size of the buffer). Reduction is the fraction of points to remove, 0 to 1, or negative
/// for automatic. False, with an error in the log and an empty set, for a zero-size image or a
/// buffer smaller than the image.
bool GenerateSpriteOutlines(SpriteOutlineSet& set, const uint8_t* pixels, size_t pixelBytes, int32_t width,
                            int32_t height, uint8_t alphaThreshold, bool holes, int32_t extrude, int mode,
                            float reduction, float offset);

/// GenerateSpriteOutlines for an image whose every pixel is opaque, without reading pixels; any
/// extrude gives the same outlines.
bool GenerateOpaqueSpriteOutlines(SpriteOutlineSet& set, int32_t width, int32_t height, bool holes, int mode,
                                  float reduction, float offset);

/// The (w + 1) x (h + 1) grid of pixel corners of the pixels whose alpha is above the threshold,
/// after growing them by extrude pixels (city-block distance).
void BuildOutlineBitmap(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold,
                        int32_t extrude, OutlineBitmap& out);
/// Traces the boundary at the first set bit of the working bitmap and erases it. False when the
/// working bitmap is empty. Paths enclosing less than 4 pixels are skipped.
bool TraceNextOutline(SpriteOutlineSet& set, int32_t& outSign, float& outArea, OutlinePath& outPath);
/// Moore neighbour step on the bitmap; false (next = (-1, -1)) when no neighbour is set.
bool FollowOutlineStep(const OutlineBitmap& bitmap, OutlineGridPoint previous, OutlineGridPoint current,
                       OutlineGridPoint& outNext);
/// Empties the traced region's interior (or fills a hole's) and clears the path in the bitmap.
void EraseTracedOutline(OutlineBitmap& bitmap, const OutlinePath& path);
void MakeSpriteOutline(SpriteOutline& outline, const OutlinePath& path, int32_t width, int32_t height, int32_t sign,
                       float area, float offset);

// ---- shaping ----

/// Keeps the corners of the traced staircase and the points needed between them, then moves
/// every point offset along its normal. Outlines of fewer than 3 points are left alone.
void ReduceAndOffsetOutline(SpriteOutline& outline, float offset);
void ComputeOutlineNormal(SpriteOutline& outline, int index);
void ComputeOutlineConvexity(SpriteOutline& outline, int index);
void ComputeReflexRemovalCost(SpriteOutline& outline, int index);
void ComputeConvexRemovalCost(SpriteOutline& outline, int index);
/// Removes the cheapest removable point whose removal keeps the outline simple.
bool RemoveCheapestOutlinePoint(SpriteOutline& outline);
/// Whether segment s-e crosses an edge of the outline. Edges sharing an endpoint with the segment,
/// parallel edges and the edges at ignoredVertex are not counted.
bool SegmentCrossesOutline(const SpriteOutline& outline, const Vector2f& s, const Vector2f& e, int ignoredVertex = -1);
/// Restarts from the base points and reduces them to the point count the reduction asks for.
void SimplifyOutline(SpriteOutline& outline, int mode, float reduction);
void ClipOutlineToBounds(SpriteOutline& outline);
/// Box of the points, each value clamped to [0, image width] or [0, image height].
void ComputeOutlineBounds(SpriteOutline& outline);
/// For outlines supplied by the caller.
void SetOutlineImageSize(SpriteOutline& outline, int32_t width, int32_t height);

// ---- set queries ----

/// The common bounding rectangle of the outlines; false for an empty set.
bool GetOutlineSetRect(const SpriteOutlineSet& set, Rectf& out);
/// A copy of outline index without its collinear points; false (out untouched) for a bad index.
bool CopyOutline(const SpriteOutlineSet& set, size_t index, SpriteOutline& out);
