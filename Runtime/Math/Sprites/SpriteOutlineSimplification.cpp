// Corner reduction, vertex normals and removal costs, and the two simplifications of sprite outlines.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Math/Sprites/SpriteOutline.h"

// Turns a traced pixel staircase into a polygon with few vertices. ReduceAndOffsetOutline picks
// the indices worth keeping, rebuilds the point list and shifts it along the vertex normals.
// SimplifyOutline starts afresh from basePoints and either removes vertices by cost or keeps
// far-apart ones. In the cost mode, workQueue carries the indices whose normals and costs are
// stale: RemoveCheapestOutlinePoint fills it and the next round of SimplifyOutline consumes it.
// The bounds fields must already be set when SimplifyOutline runs in that mode, because outer
// outlines are clipped to them at the end.
int OutlineStepCode(int dx, int dy); // SpriteOutline.cpp

namespace
{
inline int Sign(float v) { return (v > 0.0f) - (v < 0.0f); }
// Positive when v lies counter-clockwise of u with y pointing up. Its size is twice the area of
// the triangle the two vectors span, which is the unit of the removal costs.
inline float Cross(const Vector2f& u, const Vector2f& v) { return u.x * v.y - u.y * v.x; }
// Quarter turn that maps (1, 0) to (0, -1). Applied to an edge of an outline of positive area, it
// points away from the enclosed side.
inline Vector2f Perpendicular(const Vector2f& v) { return Vector2f(v.y, -v.x); }

// The second modulo handles negative i, for which % gives a negative result: i = -1, n = 5 gives
// -1, then 4. n must be positive.
inline int Wrap(int i, int n) { return ((i % n) + n) % n; }

// Compares floats by how many representable values lie between them, so the tolerance scales with
// their size. Near 0 it is therefore extremely tight.
bool WithinUlps(float a, float b, int ulps)
{
    int32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Map the sign-magnitude layout onto a monotonic integer line.
    if (ia < 0)
        ia = int32_t(0x80000000u - uint32_t(ia));
    // Negative floats grow as integers when they get smaller, so they are mirrored. -0.0
    // (0x80000000) maps to 0 and equals +0.0.
    if (ib < 0)
        ib = int32_t(0x80000000u - uint32_t(ib));
    // Values of opposite sign can differ by more than 32 bits hold, hence the 64-bit difference.
    const int64_t d = int64_t(ia) - int64_t(ib);
    return d <= ulps && d >= -ulps;
}

// Appends the indices kept between corners a and b (b included), walking forward.
void SimplifyBetweenCorners(const OutlinePointList& points, int a, int b, dynamic_array<int>& stack,
                            dynamic_array<int>& kept)
{
    const int n = int(points.size());
    stack.clear();
    stack.push_back(a);
    stack.push_back(b);
    while (!stack.empty())
    {
        // Pairs are pushed as from, to, so they come off in reverse.
        const int to = stack.back();
        stack.pop_back();
        const int from = stack.back();
        stack.pop_back();
        // Number of steps walking forward, across the end of the list if needed. It is 0 when both
        // corners are the same index, and then only that index is kept.
        const int span = Wrap(to - from, n);
        if (span <= 1)
        {
            kept.push_back(to);
            continue;
        }
        const Vector2f& pa = points[from].position;
        const Vector2f& pb = points[to].position;
        // Left unnormalised: Dot(normal, p) + c is the distance to the line times the length of
        // from-to.
        const Vector2f normal(pa.y - pb.y, pb.x - pa.x);
        const float c = -Dot(normal, pa);
        float largest = -1.0f;
        int farthest = to;
        for (int k = 1; k <= span; ++k)
        {
            const int i = Wrap(from + k, n);
            const float d = std::fabs(Dot(normal, points[i].position) + c);
            if (d > largest)
            {
                largest = d;
                farthest = i;
            }
        }
        // Dividing by the longer axis extent turns the value into a deviation along the other
        // axis, accepted up to half a pixel. From (0, 0) to (4, 2) the limit is 2: point (1, 1)
        // gives 2 and is dropped, point (2, 0) gives 4 and splits the span. Excluding farthest ==
        // to makes both halves shorter, so the loop ends.
        if (largest <= 0.5f * std::fmax(std::fabs(pa.y - pb.y), std::fabs(pb.x - pa.x)) || farthest == to)
        {
            kept.push_back(to);
            continue;
        }
        // (from, farthest) first, then (farthest, to).
        stack.push_back(farthest);
        stack.push_back(to);
        stack.push_back(from);
        stack.push_back(farthest);
    }
}

// Shifts the tail down to keep the polygon order. Indices above the erased one drop by one, so
// stored indices must be adjusted by the caller.
void ErasePoint(OutlinePointList& points, int index)
{
    const int n = int(points.size());
    for (int i = index; i + 1 < n; ++i)
        points[i] = points[i + 1];
    points.pop_back();
}
} // namespace

void ReduceAndOffsetOutline(SpriteOutline& outline, float offset)
{
    OutlinePointList& points = outline.points;
    const int n = int(points.size());
    if (n < 3)
        return;

    // Index 0 is always a corner, whatever its shape, so the corner spans together cover the whole
    // closed path.
    dynamic_array<int> corners(kMemSprites);
    corners.push_back(0);
    int runFirst = -1;
    unsigned seen = 0;
    int distinct = 0;
    for (int i = 0; i < n; ++i)
    {
        const Vector2f& a = points[i].position;
        const Vector2f& b = points[Wrap(i + 1, n)].position;
        // A repeated point has no step direction and must not start or break a run.
        if (a == b)
            continue;
        const int code = OutlineStepCode(Sign(a.x - b.x), Sign(a.y - b.y));
        if (runFirst < 0)
        {
            runFirst = code;
            seen = 1u << code;
            distinct = 1;
            continue;
        }
        // A digitised straight line uses at most two step directions, and these are neighbours
        // among the eight. The mask wraps the comparison, so code 0 has neighbours 1 and 7.
        const bool near = code == runFirst || code == ((runFirst + 1) & 7) || code == ((runFirst + 7) & 7);
        if (near && (seen & (1u << code)))
            continue;
        if (near && distinct < 2)
        {
            seen |= 1u << code;
            ++distinct;
            continue;
        }
        // The step leaving point i does not fit the run: codes 0, 1, 0, 2 break at the 2, and 0,
        // 1, 7 break at the 7 as a third direction. The next run takes its first code from the
        // following step.
        corners.push_back(i);
        runFirst = -1;
        seen = 0;
        distinct = 0;
    }

    dynamic_array<int> kept(kMemSprites), stack(kMemSprites);
    const int cornerCount = int(corners.size());
    for (int k = 0; k < cornerCount; ++k)
        SimplifyBetweenCorners(points, corners[k], corners[(k + 1) % cornerCount], stack, kept);

    // A staircase that never turns cannot close; keep such a path as it is.
    if (kept.size() >= 3)
    {
        // Built separately because kept holds indices into the old list. The order stays cyclic,
        // though index 0 ends up last.
        OutlinePointList reduced(kMemSprites);
        reduced.reserve(kept.size());
        for (int i : kept)
        {
            OutlinePoint& p = reduced.push_back();
            p = OutlinePoint();
            p.position = points[i].position;
        }
        points = reduced;
    }

    const int m = int(points.size());
    // All normals are computed before any point moves; otherwise a vertex would get its normal
    // from a neighbour that has already shifted.
    for (int i = 0; i < m; ++i)
        ComputeOutlineNormal(outline, i);
    for (OutlinePoint& p : points)
        p.position += p.normal * offset;
}

// Normalises the sum of the two adjoining edges' unit perpendiculars, so edge length has no
// influence. Steps (1, 0) then (0, 1) give (0.707, -0.707). An offset is thus measured along the
// bisector, and the edges of a square corner move by only 0.707 of it.
void ComputeOutlineNormal(SpriteOutline& outline, int index)
{
    OutlinePointList& points = outline.points;
    const int n = int(points.size());
    if (n < 3)
        return;
    const Vector2f& prev = points[Wrap(index - 1, n)].position;
    const Vector2f& cur = points[index].position;
    const Vector2f& next = points[Wrap(index + 1, n)].position;
    auto unitPerpendicular = [](const Vector2f& d) {
        const float len = Magnitude(d);
        return len <= 1e-5f ? Vector2f(0.0f, 0.0f) : Perpendicular(d) / len;
    };
    const Vector2f sum = unitPerpendicular(cur - prev) + unitPerpendicular(next - cur);
    const float len = Magnitude(sum);
    // A spike that doubles back has opposite perpendiculars that cancel; the zero normal keeps it
    // in place when offset.
    points[index].normal = len <= 1e-5f ? Vector2f(0.0f, 0.0f) : sum / len;
}

void ComputeOutlineConvexity(SpriteOutline& outline, int index)
{
    OutlinePointList& points = outline.points;
    const int n = int(points.size());
    if (n < 3)
        return;
    const Vector2f& prev = points[Wrap(index - 1, n)].position;
    const Vector2f& cur = points[index].position;
    const Vector2f& next = points[Wrap(index + 1, n)].position;
    // Positive when cur lies on the enclosed side of prev-next. For (0, 0), (1, 0), (1, 1) it is
    // -1, which is convex. Collinear points give 0 and are classed by the direction of travel
    // instead.
    const float b = Cross(next - prev, cur - prev);
    const bool reflex =
        b > 0.0f || (b == 0.0f && (prev.y - next.y < 0.0f || (prev.y == next.y && next.x - prev.x < 0.0f)));
    points[index].convexity = reflex ? 1 : -1;
}

void ComputeReflexRemovalCost(SpriteOutline& outline, int index)
{
    OutlinePointList& points = outline.points;
    const int n = int(points.size());
    if (n <= 2)
        return;
    const Vector2f& prev = points[Wrap(index - 1, n)].position;
    const Vector2f& cur = points[index].position;
    const Vector2f& next = points[Wrap(index + 1, n)].position;
    // Twice the area of the triangle that is filled when the vertex goes. For prev (0, 0), cur (2,
    // 1), next (4, 0) it is 4. Nothing needs to move, so moveDistance is 0.
    const float h = Cross(next - prev, cur - prev);
    points[index].removalCost = h >= 0.0f ? h : -1.0f;
    points[index].moveDistance = 0.0f;
}

// Dropping a convex vertex would cut into the opaque side, so both neighbours slide outward until
// the new edge passes through it. The neighbours' normals must be current before this is called.
void ComputeConvexRemovalCost(SpriteOutline& outline, int index)
{
    OutlinePointList& points = outline.points;
    const int n = int(points.size());
    if (n <= 4)
        return;
    OutlinePoint& point = points[index];
    const OutlinePoint& before = points[Wrap(index - 1, n)];
    const OutlinePoint& after = points[Wrap(index + 1, n)];
    const Vector2f& P = before.position;
    const Vector2f& C = point.position;
    const Vector2f& N = after.position;
    const Vector2f& nP = before.normal;
    const Vector2f& nN = after.normal;
    point.removalCost = -1.0f;

    const float dot = Dot(nP, nN);
    // Neighbour normals at a right angle or wider apart, or practically parallel, leave the point
    // unremovable.
    if (dot < 0.0f || WithinUlps(dot, 0.0f, 10) || WithinUlps(dot, 1.0f, 10))
        return;

    // Move P and N along their normals by J until C lies on the line through them.
    const float F = Cross(nN, nP);
    const float G = Cross(nN - nP, C - P) - Cross(N - P, nP);
    const float H = Cross(P - N, C - P);
    float J;
    if (std::fabs(F) < 1e-5f)
    {
        if (std::fabs(G) <= 1e-5f)
            return;
        // With F near zero the equation is linear. The clamped negative values are rejected below.
        J = H / G > -1.0f ? H / G : -1.0f;
    }
    else
    {
        const float disc = G * G - 4.0f * F * H;
        if (disc < 0.0f)
            return;
        const float root = std::sqrt(disc);
        const float r0 = (G + root) * 0.5f / F;
        const float r1 = (G - root) * 0.5f / F;
        // Takes the smaller of two positive roots, else the larger one. For P (-2, 0), C (0, -1),
        // N (2, 0) with normals (-0.6, -0.8) and (0.6, -0.8), F = -0.96, G = 2, H = 4; the roots
        // are -3.33 and 1.25, so both neighbours move 1.25 and reach y = -1.
        J = r0 > 0.0f && r1 > 0.0f ? std::fmin(r0, r1) : std::fmax(r0, r1);
    }
    // Written as a negation so that NaN is rejected too.
    if (!(J >= 0.0f))
        return;

    const Vector2f& PP = points[Wrap(index - 2, n)].position;
    const Vector2f& NN = points[Wrap(index + 2, n)].position;
    const Vector2f P2 = P + nP * J;
    const Vector2f N2 = N + nN * J;
    // Doubled areas of the four triangles swept between the old and new edges, in the same unit as
    // the reflex cost so that the two can be compared. A negative sum also marks the point as not
    // removable.
    point.removalCost = Cross(N2 - C, N - C) + Cross(C - P2, P - P2) + Cross(P2 - PP, P - PP) + Cross(NN - N2, N - N2);
    point.moveDistance = J;
}

bool SegmentCrossesOutline(const SpriteOutline& outline, const Vector2f& s, const Vector2f& e, int ignoredVertex)
{
    const OutlinePointList& points = outline.points;
    const int n = int(points.size());
    const Vector2f d = e - s;
    for (int i = 1; i <= n; ++i)
    {
        // The modulo brings in the closing edge from the last point to the first.
        const int i0 = i - 1, i1 = i % n;
        if (i0 == ignoredVertex || i1 == ignoredVertex)
            continue;
        const Vector2f& a = points[i0].position;
        const Vector2f& b = points[i1].position;
        // Exact comparison: s and e are expected to be copies of vertex positions where a shared
        // endpoint is to be skipped.
        if (a == s || a == e || b == s || b == e)
            continue;
        const Vector2f f = b - a;
        if (std::fabs(Cross(d, f)) < 1e-5f)
            continue;
        const double den = double(d.x) * f.y - double(d.y) * f.x;
        const double ax = double(a.x) - s.x, ay = double(a.y) - s.y;
        const double t = (ax * f.y - ay * f.x) / den; // along the segment
        const double u = (ax * d.y - ay * d.x) / den; // along the edge
        // Both ends are inclusive, so merely touching an edge counts as a crossing.
        if (t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0)
            return true;
    }
    return false;
}

bool RemoveCheapestOutlinePoint(SpriteOutline& outline)
{
    OutlinePointList& points = outline.points;
    const int n = int(points.size());
    // An outline is never taken below 4 points.
    if (n < 5)
        return false;
    dynamic_array<int32_t>& queue = outline.workQueue;
    for (int attempt = 0; attempt < n; ++attempt)
    {
        int best = -1;
        float bestValue = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            if (!(points[i].removalCost >= 0.0f))
                continue;
            // Error inherited from removed neighbours raises the price, which spreads removals
            // around the outline. On a tie the lowest index wins.
            const float value = points[i].removalCost + points[i].accumulatedError;
            if (best < 0 || value < bestValue)
            {
                best = i;
                bestValue = value;
            }
        }
        if (best < 0)
            return false;

        OutlinePoint& point = points[best];
        const int pp = Wrap(best - 2, n), p = Wrap(best - 1, n), nx = Wrap(best + 1, n), nn = Wrap(best + 2, n);
        if (point.convexity <= 0)
        {
            // The three edges that would replace the old ones are tested before anything is
            // written, so a rejected candidate leaves the geometry untouched.
            const Vector2f P2 = points[p].position + points[p].normal * point.moveDistance;
            const Vector2f N2 = points[nx].position + points[nx].normal * point.moveDistance;
            // The edges at the removed point pass through it by construction: they are not obstacles.
            if (SegmentCrossesOutline(outline, points[pp].position, P2, best) ||
                SegmentCrossesOutline(outline, P2, N2, best) || SegmentCrossesOutline(outline, N2, points[nn].position, best))
            {
                // Stays excluded until a nearby removal queues this point and its cost is computed
                // again.
                point.removalCost = -1.0f;
                continue;
            }
            points[p].position = P2;
            points[nx].position = N2;
            points[p].accumulatedError += point.removalCost;
            points[nx].accumulatedError += point.removalCost;
            // pp and nn keep their place, but one of their edges has changed, so their normals and
            // costs are stale as well.
            for (int q : {pp, p, nx, nn})
                queue.push_back(q);
        }
        else
        {
            if (SegmentCrossesOutline(outline, points[p].position, points[nx].position, best))
            {
                point.removalCost = -1.0f;
                continue;
            }
            // Must happen before the erase, after which the reference point names the following
            // vertex.
            points[p].accumulatedError += point.removalCost;
            points[nx].accumulatedError += point.removalCost;
            queue.push_back(p);
            queue.push_back(nx);
        }
        ErasePoint(points, best);
        // Brings the queued indices in line with the shortened list: with best = 3, {1, 2, 4, 5}
        // becomes {1, 2, 3, 4}. The removed index itself is not queued.
        for (int32_t& q : queue)
            if (q > best)
                --q;
        return true;
    }
    return false;
}

namespace
{
// Clamping t measures to the nearer end when p projects outside the segment; a zero-length segment
// measures to a.
float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f ab = b - a;
    const float len2 = SqrMagnitude(ab);
    float t = len2 > 0.0f ? Dot(p - a, ab) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return Magnitude(p - (a + ab * t));
}

// Stretch of the outline walked forward from one kept point to another. Ordering is by the number
// of points in between, not by distance, so the heap yields the most populated stretch first.
struct Chain
{
    int from, to, interior, farthest;
    bool operator<(const Chain& o) const { return interior < o.interior; }
};

// False when the chain has no interior point.
bool MakeChain(const OutlinePointList& points, int from, int to, Chain& out)
{
    const int n = int(points.size());
    // Both ends are excluded: from 4 to 1 among 6 points leaves 2, namely 5 and 0.
    const int interior = Wrap(to - from, n) - 1;
    if (interior <= 0)
        return false;
    float largest = -1.0f;
    int farthest = -1;
    for (int k = 1; k <= interior; ++k)
    {
        const int i = Wrap(from + k, n);
        const float d = DistanceToSegment(points[i].position, points[from].position, points[to].position);
        if (d >= largest)
        {
            largest = d;
            farthest = i;
        }
    }
    out = Chain{from, to, interior, farthest};
    return true;
}

void KeepFarthestPoints(SpriteOutline& outline, int target)
{
    OutlinePointList& points = outline.points;
    const int n = int(points.size());
    auto farthestFrom = [&](int origin) {
        int best = 0;
        float largest = -1.0f;
        for (int i = 0; i < n; ++i)
        {
            const float d = Magnitude(points[i].position - points[origin].position);
            if (d >= largest)
            {
                largest = d;
                best = i;
            }
        }
        return best;
    };
    // Two sweeps find a widely separated pair to anchor the outline, without comparing all pairs.
    const int first = farthestFrom(0);
    const int second = farthestFrom(first);
    // Happens when all points coincide; the outline is then left as it is.
    if (first == second)
        return;

    dynamic_array<uint8_t> keep(size_t(n), 0, kMemSprites);
    keep[first] = keep[second] = 1;
    dynamic_array<Chain> heap(kMemSprites);
    Chain chain;
    if (MakeChain(points, first, second, chain))
        heap.push_back(chain);
    if (MakeChain(points, second, first, chain))
        heap.push_back(chain);
    std::make_heap(heap.begin(), heap.end());

    // Each round keeps one more point besides the two anchors: target 10 gives 8 rounds. Targets
    // below 5 still give 2 rounds, so up to 4 points remain.
    const int rounds = target < 5 ? 2 : target - 2;
    for (int r = 0; r < rounds && !heap.empty(); ++r)
    {
        std::pop_heap(heap.begin(), heap.end());
        const Chain longest = heap.back();
        heap.pop_back();
        keep[longest.farthest] = 1;
        const int ends[2][2] = {{longest.from, longest.farthest}, {longest.farthest, longest.to}};
        for (const int* part : ends)
        {
            if (MakeChain(points, part[0], part[1], chain))
            {
                heap.push_back(chain);
                std::push_heap(heap.begin(), heap.end());
            }
        }
    }

    OutlinePointList kept(kMemSprites);
    // Going through the flags in index order restores the polygon order, which the heap does not
    // follow.
    for (int i = 0; i < n; ++i)
        if (keep[i])
            kept.push_back(points[i]);
    points = kept;
}
} // namespace

void SimplifyOutline(SpriteOutline& outline, int mode, float reduction)
{
    // An earlier run may have moved points as well as removed them, so its result cannot serve as
    // input.
    outline.points = outline.basePoints;
    const int n = int(outline.points.size());
    if (n > 4)
    {
        const float r = reduction < 0.0f ? 0.0f : (reduction > 1.0f ? 1.0f : reduction);
        // Rounds down: 40 points with a reduction of 0.75 give 10. A negative reduction counts as
        // 0 here.
        int target = int(float(n) * (1.0f - r));
        if (mode == kOutlineSimplifyByArea)
        {
            target = std::max(target, 5);
            dynamic_array<int32_t>& queue = outline.workQueue;
            queue.clear();
            // The first round computes every vertex; later rounds only those the last removal
            // queued.
            for (int i = 0; i < n; ++i)
                queue.push_back(i);
            int before;
            bool removed;
            do
            {
                before = int(outline.points.size());
                // Normals need a pass of their own, since the convex cost below reads those of
                // both neighbours.
                for (int32_t q : queue)
                {
                    ComputeOutlineNormal(outline, q);
                    ComputeOutlineConvexity(outline, q);
                }
                for (int32_t q : queue)
                {
                    if (outline.points[q].convexity == 1)
                        ComputeReflexRemovalCost(outline, q);
                    else
                        ComputeConvexRemovalCost(outline, q);
                }
                // Must be emptied before the call, which appends the vertices for the next round.
                queue.clear();
                removed = RemoveCheapestOutlinePoint(outline);
            } while (before > target && removed);
            queue.clear();
        }
        else
        {
            KeepFarthestPoints(outline, target);
        }
    }
    // Convex removals push neighbours outward, possibly past the stored bounds. This also runs for
    // outlines too small to simplify.
    if (mode == kOutlineSimplifyByArea && outline.sign == kOutlineOuter)
        ClipOutlineToBounds(outline);
}

namespace
{
// One Sutherland-Hodgman pass; axis 0 clips x, 1 clips y; keepAbove keeps coordinates >= limit.
void ClipAgainst(const OutlinePointList& in, OutlinePointList& out, int axis, float limit, bool keepAbove)
{
    // in and out must be different lists, as out is emptied before in is read.
    out.clear();
    const int n = int(in.size());
    auto inside = [&](const Vector2f& p) { return keepAbove ? p[axis] >= limit : p[axis] <= limit; };
    // Expects the inside endpoint first. Clipping (2, 0)-(-2, 4) at x = 0 has slope -1 and gives
    // (0, 2).
    auto crossing = [&](const Vector2f& inner, const Vector2f& other) {
        const double slope = (double(other.y) - inner.y) / (double(other.x) - inner.x);
        if (axis == 0)
        {
            const double y = inner.y + slope * (double(limit) - inner.x);
            return Vector2f(limit, std::isfinite(y) ? float(y) : inner.y);
        }
        const double intercept = inner.y - slope * inner.x;
        const double x = (double(limit) - intercept) / slope;
        // A vertical edge has an infinite slope and yields NaN here; its crossing simply keeps the
        // x of the edge.
        return Vector2f(std::isfinite(x) ? float(x) : inner.x, limit);
    };
    // Each edge emits its end point but not its start, which the previous edge has handled. New
    // points carry only a position, so normals and costs are not preserved.
    for (int i = 0; i < n; ++i)
    {
        const Vector2f& a = in[i].position;
        const Vector2f& b = in[(i + 1) % n].position;
        const bool aIn = inside(a), bIn = inside(b);
        OutlinePoint emitted;
        if (aIn && bIn)
        {
            emitted.position = b;
            out.push_back(emitted);
        }
        else if (aIn)
        {
            emitted.position = crossing(a, b);
            out.push_back(emitted);
        }
        else if (bIn)
        {
            emitted.position = crossing(b, a);
            out.push_back(emitted);
            emitted.position = b;
            out.push_back(emitted);
        }
    }
}
} // namespace

void ClipOutlineToBounds(SpriteOutline& outline)
{
    // The passes alternate between the two lists, and their even number leaves the result in
    // outline.points. It is empty if nothing lies within the bounds.
    OutlinePointList scratch(kMemSprites);
    ClipAgainst(outline.points, scratch, 0, outline.minX, true);
    ClipAgainst(scratch, outline.points, 0, outline.maxX, false);
    ClipAgainst(outline.points, scratch, 1, outline.minY, true);
    ClipAgainst(scratch, outline.points, 1, outline.maxY, false);
}
