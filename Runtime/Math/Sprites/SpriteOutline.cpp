/*
 * Traces the solid areas of an image into simplified outlines. The pixels become a grid of pixel
 * corners, one larger than the image each way, kept in the set's reference bitmap.
 * TraceNextOutline then takes regions one by one out of a working copy, and erasing a region turns
 * its holes into regions to be found later. Every outline kept is reduced, offset and bounded at
 * once, while simplification waits until all are traced, because the automatic reduction is worked
 * out from their totals.
 */
#include "Runtime/Math/Sprites/SpriteOutline.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Math/Sprites/OutlineTriangulation.h"

namespace
{
// Larger blocks are not sprite rectangles; the limit also keeps every index product in range.
const int32_t kMaxOutlineImageSize = 16384;

inline int Sign(int v) { return (v > 0) - (v < 0); }

// Neighbours in one rotational order, starting at (-1, 0). FollowOutlineStep indexes this with
// OutlineStepCode, whose numbers are one ahead of the positions here, so the two tables must
// change together.
const int kNeighbourOffsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
} // namespace

// Direction numbers of the Moore neighbourhood, also used as the step code of corner reduction.
int OutlineStepCode(int dx, int dy)
{
    // Each code is the position in kNeighbourOffsets of the direction after (dx, dy): (-1, 0) is
    // entry 0 there and has code 1. No step at all gives -1. dx and dy must be within -1 to 1.
    static const int kCodes[3][3] = {
        // dy = -1, 0, 1
        {2, 1, 0},  // dx = -1
        {3, -1, 7}, // dx = 0
        {4, 5, 6},  // dx = 1
    };
    return kCodes[dx + 1][dy + 1];
}

SpriteOutline::SpriteOutline() : points(kMemSprites), basePoints(kMemSprites), workQueue(kMemSprites) {}

SpriteOutlineSet::SpriteOutlineSet() : outlines(kMemSprites) {}

namespace
{
/// A run of solid pixels x = from .. to - 1 in row y covers the corners from .. to of rows y
/// and y + 1.
void MarkSolidRun(OutlineBitmap& out, int32_t y, int32_t from, int32_t to)
{
    // The span end is exclusive, hence to + 1. A single pixel at (2, 3) sets corners 2 and 3 in
    // rows 3 and 4.
    out.SetSpan(y, from, to + 1);
    out.SetSpan(y + 1, from, to + 1);
}
} // namespace

void BuildOutlineBitmap(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold,
                        int32_t extrude, OutlineBitmap& out)
{
    const int32_t w = width > 0 ? width : 0;
    const int32_t h = height > 0 ? height : 0;
    out.Resize(w + 1, h + 1);
    if (extrude <= 0 || w == 0 || h == 0)
    {
        // Runs of solid pixels straight from the alpha, a span of corners for each.
        for (int32_t y = 0; y < h; ++y)
        {
            // Points at the fourth byte of the row's first pixel; pixels are 4 bytes apart. Only
            // an alpha strictly above the threshold is solid.
            const uint8_t* alpha = pixels + size_t(y) * size_t(w) * 4 + 3;
            for (int32_t x = 0; x < w;)
            {
                while (x < w && alpha[size_t(x) * 4] <= alphaThreshold)
                    ++x;
                const int32_t from = x;
                while (x < w && alpha[size_t(x) * 4] > alphaThreshold)
                    ++x;
                if (from < x)
                    MarkSolidRun(out, y, from, x);
            }
        }
        return;
    }

    // Growing works on pixels, not corners: a two-pass distance transform finds the steps to the
    // nearest solid pixel. Steps go along rows and columns, so a diagonal neighbour is 2 away and
    // shapes grow as diamonds.
    OutlineBitmap solid;
    solid.Resize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (pixels[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] > alphaThreshold)
                solid.Set(x, y);

    const size_t count = size_t(w) * size_t(h);
    uint32_t* distance = static_cast<uint32_t*>(ORVEX_MALLOC_ALIGNED(kMemSprites, count * sizeof(uint32_t), 4));
    // Above the largest possible distance in the image, (w - 1) + (h - 1), so it stands for not
    // reached yet.
    const uint32_t far = uint32_t(w) + uint32_t(h);
    // The first pass carries distances from above and from the left. In a row of five with only x
    // = 2 solid, it leaves 6, 6, 0, 1, 2.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            uint32_t v = solid.Get(x, y) ? 0u : far;
            if (y > 0 && distance[i - size_t(w)] + 1 < v)
                v = distance[i - size_t(w)] + 1;
            if (x > 0 && distance[i - 1] + 1 < v)
                v = distance[i - 1] + 1;
            distance[i] = v;
        }
    // The second pass brings in distances from below and from the right, turning that row into 2,
    // 1, 0, 1, 2. With extrude 1, pixels 1 to 3 become solid.
    for (int32_t y = h - 1; y >= 0; --y)
        for (int32_t x = w - 1; x >= 0; --x)
        {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            uint32_t v = distance[i];
            if (y < h - 1 && distance[i + size_t(w)] + 1 < v)
                v = distance[i + size_t(w)] + 1;
            if (x < w - 1 && distance[i + 1] + 1 < v)
                v = distance[i + 1] + 1;
            distance[i] = v;
            // The distance is final at this point, and this pass no longer reads solid, so the
            // pixel can be marked at once.
            if (v <= uint32_t(extrude))
                solid.Set(x, y);
        }
    ORVEX_FREE(kMemSprites, distance);

    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w;)
        {
            while (x < w && !solid.Get(x, y))
                ++x;
            const int32_t from = x;
            while (x < w && solid.Get(x, y))
                ++x;
            if (from < x)
                MarkSolidRun(out, y, from, x);
        }
}

bool FollowOutlineStep(const OutlineBitmap& bitmap, OutlineGridPoint previous, OutlineGridPoint current,
                       OutlineGridPoint& outNext)
{
    outNext = OutlineGridPoint{-1, -1};
    // The search begins one direction past the previous cell and comes to that cell last, so the
    // path turns back only when nothing else is set. Coming from (4, 5) to (5, 5), it tries (4,
    // 4), (5, 4), (6, 4) and so on round to (4, 5).
    const int start = OutlineStepCode(Sign(previous.x - current.x), Sign(previous.y - current.y));
    if (start < 0)
        return false;
    for (int k = 0; k < 8; ++k)
    {
        const int d = (start + k) & 7;
        const OutlineGridPoint candidate{current.x + kNeighbourOffsets[d][0], current.y + kNeighbourOffsets[d][1]};
        if (bitmap.Get(candidate.x, candidate.y))
        {
            outNext = candidate;
            return true;
        }
    }
    return false;
}

// Inverts the inside of a closed path by parity. Each run of the path in a row toggles the cells
// between itself and the column of the first point, so cells outside are toggled an even number of
// times and cells inside an odd number. Solid cells inside become clear, while clear cells inside
// become set and are traced later as holes.
void EraseTracedOutline(OutlineBitmap& bitmap, const OutlinePath& path)
{
    const size_t n = path.size();
    if (n == 0)
        return;
    const int32_t x0 = path[0].x;
    // The path is closed, so the row before the first point is that of the last point.
    int32_t prevRow = path[n - 1].y;
    size_t j = 0;
    while (j < n)
    {
        int32_t x = path[j].x;
        const int32_t y = path[j].y;
        ++j;
        for (; j < n && path[j].y == y; ++j)
        {
            // Keep the end of the run that faces away from the row we came from.
            const int dir = Sign(path[j].x - x);
            if ((dir > 0 && prevRow < y) || (dir < 0 && prevRow > y))
                x = path[j].x;
        }
        // The span leaves out its right end. For a ring of cells from (1, 1) to (3, 3), row 2
        // toggles cells 1 and 2, which sets the clear centre (2, 2).
        const int32_t from = x < x0 ? x : x0;
        const int32_t to = x < x0 ? x0 : x;
        bitmap.ToggleSpan(y, from, to);
        // A spike one row high leaves no trace.
        if (j < n && y != prevRow && from < to && path[j].y == prevRow)
            bitmap.ToggleSpan(y, from, to);
        prevRow = y;
    }
    // Parity does not settle the border cells, so they are cleared one by one. This also clears
    // the start cell of a path that did not close, so that cell cannot be found again.
    for (size_t i = 0; i < n; ++i)
        bitmap.Clear(path[i].x, path[i].y);
}

bool TraceNextOutline(SpriteOutlineSet& set, int32_t& outSign, float& outArea, OutlinePath& outPath)
{
    OutlineBitmap& working = set.working;
    // Every state (previous, current) repeats after at most this many steps.
    const size_t maxSteps = working.bits.size() * 8 + 8;
    for (;;)
    {
        const int64_t first = working.FindFirstSet(set.traceCursor);
        if (first < 0)
            return false;
        // Bits before the cursor are all clear. The start is the first set bit, so the path and
        // the spans toggled from it never reach an earlier cell, and the search need not go back.
        set.traceCursor = size_t(first) + 1;
        const OutlineGridPoint start{int32_t(first % working.width), int32_t(first / working.width)};
        // A cell that is set in working but clear in reference was set by erasing an enclosing
        // outline, so it belongs to a hole.
        const int32_t sign = set.reference.Get(start.x, start.y) ? kOutlineOuter : kOutlineHole;

        outPath.clear();
        double area = 0.0;
        // The cell to the left of the start is clear or outside the grid, so the trace enters from
        // outside the region.
        OutlineGridPoint previous{start.x - 1, start.y};
        OutlineGridPoint current = start;
        bool closed = false;
        for (size_t step = 0; step < maxSteps; ++step)
        {
            outPath.push_back(current);
            OutlineGridPoint next;
            if (!FollowOutlineStep(working, previous, current, next))
                break;
            // Shoelace sum, taken before the closing test so that the edge back to the start
            // counts too.
            area += (double(current.x) * next.y - double(current.y) * next.x) * 0.5;
            if (next == start)
            {
                closed = true;
                break;
            }
            previous = current;
            current = next;
        }
        // A lone cell has no neighbour to step to; it is dropped without an error.
        if (!closed && outPath.size() > 1)
            ErrorString(FormatString("Sprite outline tracing did not return to its start at (%d, %d); the region is "
                                     "skipped",
                                     start.x, start.y)
                            .c_str());
        // Must come before the checks below, so that rejected regions leave the working bitmap as
        // well.
        EraseTracedOutline(working, outPath);
        // Area is measured between corners. One pixel gives 1 and is dropped; a block of 2 x 2
        // pixels gives 4 and is kept.
        if (!closed || std::fabs(area) < 4.0)
            continue;

        // Outer outlines end up with positive area and holes with negative area.
        // TriangulateSpriteOutlines needs the opposite directions, as its nonzero winding leaves
        // holes open only then.
        if ((sign == kOutlineOuter && area < 0.0) || (sign == kOutlineHole && area > 0.0))
        {
            for (size_t i = 0, k = outPath.size() - 1; i < k; ++i, --k)
            {
                const OutlineGridPoint t = outPath[i];
                outPath[i] = outPath[k];
                outPath[k] = t;
            }
        }
        outSign = sign;
        outArea = float(std::fabs(area));
        return true;
    }
}

void MakeSpriteOutline(SpriteOutline& outline, const OutlinePath& path, int32_t width, int32_t height, int32_t sign,
                       float area, float offset)
{
    outline.points.clear();
    outline.points.reserve(path.size());
    for (const OutlineGridPoint& p : path)
    {
        OutlinePoint& point = outline.points.push_back();
        point = OutlinePoint();
        point.position = Vector2f(float(p.x), float(p.y));
    }
    // The image size has to be set before ComputeOutlineBounds, which clamps to it.
    outline.imageWidth = width;
    outline.imageHeight = height;
    outline.sign = sign;
    outline.area = area;
    ReduceAndOffsetOutline(outline, offset);
    ComputeOutlineBounds(outline);
    // Keeps the points as they are after reduction and offset, before TraceOutlineSet simplifies
    // outline.points.
    outline.basePoints = outline.points;
}

void ComputeOutlineBounds(SpriteOutline& outline)
{
    float minX = FLT_MAX, minY = FLT_MAX, maxX = FLT_MIN, maxY = FLT_MIN;
    for (const OutlinePoint& p : outline.points)
    {
        minX = std::fmin(minX, p.position.x);
        minY = std::fmin(minY, p.position.y);
        maxX = std::fmax(maxX, p.position.x);
        maxY = std::fmax(maxY, p.position.y);
    }
    // Bounds stay inside the image even where points do not: in an image 64 wide, -2 becomes 0 and
    // 70 becomes 64.
    auto clamp = [](float v, int32_t limit) { return v < 0.0f ? 0.0f : std::fmin(v, float(limit)); };
    outline.minX = clamp(minX, outline.imageWidth);
    outline.minY = clamp(minY, outline.imageHeight);
    outline.maxX = clamp(maxX, outline.imageWidth);
    outline.maxY = clamp(maxY, outline.imageHeight);
}

void SetOutlineImageSize(SpriteOutline& outline, int32_t width, int32_t height)
{
    outline.imageWidth = width;
    outline.imageHeight = height;
    // The bounds are clamped to the image size, so they have to follow it. The points are not
    // scaled.
    ComputeOutlineBounds(outline);
}

namespace
{
/// Empties the set; false, with an error in the log, for a size the tracer does not take.
bool StartOutlineSet(SpriteOutlineSet& set, int32_t width, int32_t height)
{
    // Cleared before the size check, so a rejected size leaves an empty set and not the previous
    // result.
    set.outlines = dynamic_array<SpriteOutline>(kMemSprites);
    set.reference.Resize(0, 0);
    set.working.Resize(0, 0);
    if (width <= 0 || height <= 0 || width > kMaxOutlineImageSize || height > kMaxOutlineImageSize)
    {
        ErrorString(FormatString("Sprite outline: an image of %d x %d pixels cannot be traced", width, height).c_str());
        return false;
    }
    return true;
}

/// Traces and simplifies the outlines of the set's reference bitmap.
void TraceOutlineSet(SpriteOutlineSet& set, int32_t width, int32_t height, bool holes, int mode, float reduction,
                     float offset)
{
    // Tracing uses up the working copy; reference must stay intact to tell outer outlines from
    // holes.
    set.working = set.reference;
    set.traceCursor = 0;
    const bool automatic = reduction < 0.0f;
    float total = 0.0f;
    int32_t sign = kOutlineOuter;
    float area = 0.0f;
    OutlinePath path(kMemSprites);
    while (TraceNextOutline(set, sign, area, path))
    {
        // Automatic mode keeps only holes of at least a quarter of the image, 1024 for 64 x 64. A
        // skipped hole has already been erased from working, so solid areas inside it are still
        // found.
        if (sign == kOutlineHole && (!holes || (automatic && area < float(width) * float(height) * 0.25f)))
            continue;
        SpriteOutline& outline = set.outlines.emplace_back();
        MakeSpriteOutline(outline, path, width, height, sign, area, offset);
        total += sign == kOutlineOuter ? area : -area;
    }

    if (automatic)
    {
        // More points raise the reduction and more area lowers it. One outer outline with area
        // 4096 and 12 points has weight 10, which gives 1 - 1.667 / 10, about 0.83.
        float weight = 0.0f;
        for (const SpriteOutline& o : set.outlines)
            weight += o.sign == kOutlineHole ? 2.0f : float(o.points.size()) - 2.0f;
        // Without points to spread it over there is nothing to remove.
        reduction = weight > 0.0f ? 1.0f - (0.00040690103f * total) / weight : 0.0f;
        reduction = reduction < 0.0f ? 0.0f : (reduction > 1.0f ? 1.0f : reduction);
    }

    for (SpriteOutline& outline : set.outlines)
    {
        SimplifyOutline(outline, mode, reduction);
        // Rounds to whole pixel corners, halves upwards.
        for (OutlinePoint& p : outline.points)
            p.position = Vector2f(std::floor(p.position.x + 0.5f), std::floor(p.position.y + 0.5f));
    }
}
} // namespace

bool GenerateSpriteOutlines(SpriteOutlineSet& set, const uint8_t* pixels, size_t pixelBytes, int32_t width,
                            int32_t height, uint8_t alphaThreshold, bool holes, int32_t extrude, int mode,
                            float reduction, float offset)
{
    if (!StartOutlineSet(set, width, height))
        return false;
    // Divides instead of multiplying, so no product can overflow; StartOutlineSet has ruled out a
    // zero width. For 16 x 16 pixels, 1023 bytes give 255 and then 15 rows, one too few.
    if (pixels == nullptr || pixelBytes / 4 / size_t(width) < size_t(height))
    {
        ErrorString(FormatString("Sprite outline: %zu bytes of pixels are too few for %d x %d pixels", pixelBytes,
                                 width, height)
                        .c_str());
        return false;
    }
    BuildOutlineBitmap(pixels, width, height, alphaThreshold, extrude, set.reference);
    TraceOutlineSet(set, width, height, holes, mode, reduction, offset);
    // True means that the input was taken, not that outlines exist: a fully transparent image
    // without extrude leaves the set empty.
    return true;
}

bool GenerateOpaqueSpriteOutlines(SpriteOutlineSet& set, int32_t width, int32_t height, bool holes, int mode,
                                  float reduction, float offset)
{
    if (!StartOutlineSet(set, width, height))
        return false;
    // Every pixel is solid, so every corner is set and growing by an extrude adds nothing.
    set.reference.Resize(width + 1, height + 1);
    // The grid has height + 1 rows of width + 1 corners, hence the inclusive row limit and the
    // exclusive span end.
    for (int32_t y = 0; y <= height; ++y)
        set.reference.SetSpan(y, 0, width + 1);
    TraceOutlineSet(set, width, height, holes, mode, reduction, offset);
    return true;
}

bool GetOutlineSetRect(const SpriteOutlineSet& set, Rectf& out)
{
    if (set.outlines.empty())
        return false;
    // Joins the stored bounds, which are already clamped to the image, without visiting the
    // points. out is left alone when there are no outlines.
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const SpriteOutline& o : set.outlines)
    {
        minX = std::fmin(minX, o.minX);
        minY = std::fmin(minY, o.minY);
        maxX = std::fmax(maxX, o.maxX);
        maxY = std::fmax(maxY, o.maxY);
    }
    out = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

bool CopyOutline(const SpriteOutlineSet& set, size_t index, SpriteOutline& out)
{
    if (index >= set.outlines.size())
    {
        ErrorString(FormatString("Sprite outline %zu does not exist (the set has %zu)", index, set.outlines.size())
                        .c_str());
        return false;
    }
    out = set.outlines[index];
    // Strips only the copy; the outline in the set keeps all its points.
    RemoveCollinearOutlinePoints(out.points);
    return true;
}
