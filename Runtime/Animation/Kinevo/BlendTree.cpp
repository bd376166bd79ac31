/*
 * Turns a blend tree and the controller's current float parameters into a list of weighted clip
 * leaves and one blended duration. EvaluateTree visits the nodes once in index order and hands
 * each node's weight down to its children, with the rule for the node's blend type filling a
 * shared scratch array of child weights. A tree that is a single clip skips that walk. The
 * overload with a memo records the parameter slots, value bits and clip lengths it read, and
 * evaluates again only when one of them or a record involved has changed. Output and workspace are
 * created beforehand with fixed capacities, which bound the walk.
 */
#include "Runtime/Animation/Kinevo/BlendTree.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinevo/ClipBindingSet.h"
#include "Runtime/Animation/Kinevo/ControllerConstant.h"

namespace kinevo
{
BlendTreeInput* CreateBlendTreeInput(memory::Allocator& allocator)
{
    return NewBlobRecord<BlendTreeInput>(allocator);
}

void DestroyBlendTreeInput(BlendTreeInput* input, memory::Allocator& allocator)
{
    FreeBlobPiece(input, allocator);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, memory::Allocator& allocator)
{
    BlendTreeOutput* output = NewBlobRecord<BlendTreeOutput>(allocator);
    if (!output)
        return nullptr;
    output->m_Leaves = NewBlobArray<BlendTreeLeaf>(leafCapacity, allocator);
    // When the leaf array cannot be allocated the output is still returned, with a capacity of 0,
    // and evaluation then writes no leaves into it.
    output->m_LeafCapacity = output->m_Leaves ? leafCapacity : 0;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, memory::Allocator& allocator)
{
    if (!output)
        return;
    FreeBlobPiece(output->m_Leaves, allocator);
    allocator.Deallocate(output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, memory::Allocator& allocator)
{
    BlendTreeWorkspace* workspace = NewBlobRecord<BlendTreeWorkspace>(allocator);
    if (!workspace || nodeCount == 0)
        return workspace;
    workspace->m_NodeWeights = NewBlobArray<float>(nodeCount, allocator);
    workspace->m_ChildWeights = NewBlobArray<float>(nodeCount, allocator);
    workspace->m_NeighborIndices = NewBlobArray<int32_t>(nodeCount, allocator);
    workspace->m_ChildVectors =
        static_cast<Vector2f*>(allocator.Allocate(size_t(nodeCount) * sizeof(Vector2f), alignof(Vector2f)));
    // The capacity is set only once all four arrays exist. After a partial failure the evaluation
    // sees no room for nodes, and DestroyBlendTreeWorkspace frees the pieces that were made.
    if (workspace->m_NodeWeights && workspace->m_ChildWeights && workspace->m_NeighborIndices &&
        workspace->m_ChildVectors)
        workspace->m_NodeCapacity = nodeCount;
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, memory::Allocator& allocator)
{
    if (!workspace)
        return;
    FreeBlobPiece(workspace->m_NodeWeights, allocator);
    FreeBlobPiece(workspace->m_ChildWeights, allocator);
    FreeBlobPiece(workspace->m_NeighborIndices, allocator);
    FreeBlobPiece(workspace->m_ChildVectors, allocator);
    allocator.Deallocate(workspace);
}

// Inline: the tree walk asks it for every weighted leaf.
[[gnu::always_inline]] inline float ClipTableLength(const ControllerClipTable& clips, uint32_t index)
{
    // An index outside the table, an empty entry and a clip without valid muscle data all count as
    // length 0, so such a leaf keeps its weight but adds no time.
    if (!clips.m_Entries || index >= clips.m_Count)
        return 0.0f;
    const AnimationClip* entry = clips.m_Entries[index].m_Clip;
    const ClipMuscleConstant* clip = entry ? entry->GetValidMuscleClipConstant() : nullptr;
    return clip ? clip->m_StopTime - clip->m_StartTime : 0.0f;
}

float GetClipTableLength(const ControllerClipTable& clips, uint32_t index)
{
    return ClipTableLength(clips, index);
}

namespace
{
/// The slot of the parameter's value among the floats; past them for none.
uint32_t FloatParameterSlot(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id)
{
    // A missing parameter yields kNoValueIndex, which callers turn away by comparing the slot with
    // the float count.
    const uint32_t index = values ? FindValueIndex(constant, id) : kNoValueIndex;
    return index != kNoValueIndex ? constant->m_ValueArray[index].m_Index : kNoValueIndex;
}
} // namespace

// A missing parameter reads as 0, and found, when given, tells that apart from a parameter whose
// value is 0.
float ReadFloatParameter(const ValueArrayConstant* constant, const ValueArray* values, uint32_t id, bool* found)
{
    const uint32_t slot = FloatParameterSlot(constant, values, id);
    const bool ok = values && slot < values->m_FloatCount;
    if (found)
        *found = ok;
    return ok ? values->m_FloatValues[slot] : 0.0f;
}

// Gives child i its share at x, falling in a straight line to zero at the thresholds on either
// side, which must be in ascending order. With thresholds 0, 1 and 3 and x = 2, child 0 gets 0,
// child 1 gets (2 − 3) / (1 − 3) = 0.5 and child 2 gets (2 − 1) / (3 − 1) = 0.5.
float ComputeBlend1dWeight(const float* t, uint32_t count, uint32_t i, float x)
{
    if (x >= t[i])
    {
        if (i + 1 >= count)
            return 1.0f;
        if (x > t[i + 1])
            return 0.0f;
        // With equal thresholds x lies on both of them, and the division would be zero by zero.
        return t[i] == t[i + 1] ? 1.0f : (x - t[i + 1]) / (t[i] - t[i + 1]);
    }
    if (i == 0)
        return 1.0f;
    if (x < t[i - 1])
        return 0.0f;
    return t[i] == t[i - 1] ? 1.0f : (x - t[i - 1]) / (t[i] - t[i - 1]);
}

void ComputeBlend1dWeights(const Blend1dDataConstant& data, float* weights, float x)
{
    const uint32_t n = data.m_ChildCount;
    const float* t = data.m_ChildThresholdArray.Get();
    if (n == 0 || !t)
        return;
    // Outside the range the nearest end child takes the whole weight: with thresholds 0, 1 and 3,
    // an x of 5 is read as 3.
    x = x < t[0] ? t[0] : x > t[n - 1] ? t[n - 1] : x;
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = ComputeBlend1dWeight(t, n, i, x);
}

// Blends the two children whose directions enclose the point, and gives what is left to a child at
// the origin. With children at (1, 0), (0, 1) and the origin, the point (0.5, 0.25) gives them
// 0.5, 0.25 and 0.25.
void ComputeBlendSimpleDirectional2dWeights(const Blend2dDataConstant& data, float* weights, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    if (n == 0 || !p)
        return;
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = 0.0f;
    if (n == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    const auto atCentre = [&](uint32_t i) { return p[i].x == 0.0f && p[i].y == 0.0f; };
    // The origin has no direction to compare, so a child there takes everything; without one all
    // children share equally.
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < n; ++i)
            if (atCentre(i))
            {
                weights[i] = 1.0f;
                return;
            }
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = 1.0f / float(n);
        return;
    }
    int32_t centre = -1, a = -1, b = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (atCentre(i))
        {
            // A second child at the origin makes the centre ambiguous: every weight goes back to
            // zero and the node blends nothing.
            if (centre >= 0)
            {
                for (uint32_t k = 0; k < n; ++k)
                    weights[k] = 0.0f;
                return;
            }
            centre = int32_t(i);
            continue;
        }
        const float length = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
        const float ux = p[i].x / length, uy = p[i].y / length;
        const float projection = ux * x + uy * y;
        // The sign of this cross product tells on which side of the child's direction the point
        // lies. The child best aligned with the point is kept for each side, in a and b, and one
        // exactly in line counts for b.
        const float side = ux * y - uy * x;
        if (side > 0)
        {
            if (projection > bestA)
                bestA = projection, a = int32_t(i);
        }
        else if (projection > bestB)
            bestB = projection, b = int32_t(i);
    }
    // Stays 1 when only one side has a child, so the whole weight then goes to the centre or is
    // spread below.
    float left = 1.0f;
    if (a >= 0 && b >= 0)
    {
        const Vector2f pa = p[a], pb = p[b];
        const float det = pa.x * pb.y - pa.y * pb.x;
        // Solves point = wa · pa + wb · pb for the two weights.
        float wa = (pb.y * x - pb.x * y) / det;
        float wb = (pa.x * y - pa.y * x) / det;
        left = 1.0f - wa - wb;
        // The point lies beyond the line between the two children, so they are scaled to a sum of
        // 1 and nothing is left: (1, 1) between (1, 0) and (0, 1) gives 1 and 1, then 0.5 each.
        if (left < 0.0f)
        {
            left = 0.0f;
            const float sum = wa + wb;
            wa /= sum;
            wb /= sum;
        }
        else if (left > 1.0f)
        {
            left = 1.0f;
            wa = wb = 0.0f;
        }
        weights[a] = wa;
        weights[b] = wb;
    }
    // Without a centre child the rest is spread over all children, on top of what two of them
    // already have: weights 0.5 and 0.25 of two children become 0.625 and 0.375.
    if (centre >= 0)
        weights[centre] = left;
    else
        for (uint32_t i = 0; i < n; ++i)
            weights[i] += left / float(n);
}

namespace
{
bool AtOrigin(Vector2f v)
{
    return v.x == 0.0f && v.y == 0.0f;
}

/// The neighbours of child i that name another child, into the scratch; their count.
uint32_t GatherNeighbours(const Blend2dDataConstant& data, uint32_t i, int32_t* neighbours)
{
    // Ids past the last child are skipped and at most n are kept, which is what the scratch must
    // hold. A child's own index passes this test; the Cartesian rule skips it itself.
    const MotionNeighborList& list = data.m_ChildNeighborListArray[i];
    const uint32_t* ids = list.m_NeighborArray.Get();
    const uint32_t n = data.m_ChildPositionCount;
    uint32_t count = 0;
    for (uint32_t k = 0; ids && k < list.m_Count && count < n; ++k)
        if (ids[k] < n)
            neighbours[count++] = int32_t(ids[k]);
    return count;
}

// Scales the weights to a sum of 1, so 0.6 and 0.2 become 0.75 and 0.25. When none is above zero
// every child gets the same share, so the node still blends something.
void NormalizeOrSpread(float* weights, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        sum += weights[i];
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = sum > 0.0f ? weights[i] / sum : 1.0f / float(n);
}

bool IsBlend2dDataComplete(const Blend2dDataConstant& d, uint32_t n)
{
    // The pair tables have one entry for each ordered pair of children. The product is taken in 64
    // bits because it can pass the range of 32.
    const uint64_t pairs = uint64_t(n) * n;
    return d.m_ChildPositionCount == n && !d.m_ChildPositionArray.IsNull() && d.m_ChildMagnitudeCount >= n &&
           !d.m_ChildMagnitudeArray.IsNull() && d.m_ChildPairVectorCount >= pairs &&
           !d.m_ChildPairVectorArray.IsNull() && d.m_ChildPairAvgMagInvCount >= pairs &&
           !d.m_ChildPairAvgMagInvArray.IsNull() && d.m_ChildNeighborListCount >= n &&
           !d.m_ChildNeighborListArray.IsNull();
}
} // namespace

// Measures how far the point has gone from child i towards child j, in angle and radius together:
// 1 at i, falling to 0 at j. With a pair of angle 1.5 and no radius difference, a point 0.5 round
// from i gives 1 − 0.75 / 2.25 = 0.667. It reads v for both children, so v must be complete before
// the first call.
float ComputeBlendDirectionalPairValue(const Blend2dDataConstant& data, const Vector2f* v, uint32_t i, uint32_t j,
                                       Vector2f point)
{
    const uint32_t n = data.m_ChildPositionCount;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    // The table is laid out by neighbour first, then by child.
    const size_t k = size_t(j) * n + i;
    const Vector2f pair = data.m_ChildPairVectorArray[k];
    float c = pair.x;
    const float d = pair.y;
    const float s = data.m_ChildPairAvgMagInvArray[k];
    float theta = v[i].x;
    const float r = v[i].y;
    // A child at the origin has no direction, so the angle of the pair is taken from the point's
    // angle to the other child.
    if (AtOrigin(p[i]))
        c = v[j].x;
    else if (AtOrigin(p[j]))
        c = v[i].x;
    else if (c == 0.0f || AtOrigin(point))
        theta = c;
    return 1.0f - (d * (r * s) + c * theta) / (d * d + c * c);
}

void ComputeBlendFreeformDirectional2dWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
                                              Vector2f* v, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    if (n == 0 || !IsBlend2dDataComplete(data, n))
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const float* magnitudes = data.m_ChildMagnitudeArray.Get();
    const Vector2f point(x, y);
    const float length = std::sqrt(x * x + y * y);
    for (uint32_t i = 0; i < n; ++i)
    {
        float angle = 0.0f;
        // Next to the origin there is no angle to measure and a length of zero to divide by, so
        // the angle stays 0.
        if (!AtOrigin(p[i]) && !AtOrigin(point))
        {
            const float pl = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
            float cosine = (p[i].x * x + p[i].y * y) / (length * pl);
            // Rounding can carry the cosine just past 1 or −1, where acos gives no number.
            cosine = cosine < -1.0f ? -1.0f : cosine > 1.0f ? 1.0f : cosine;
            angle = std::acos(cosine);
            if (p[i].x * y - p[i].y * x < 0.0f)
                angle = -angle;
        }
        // The signed angle from the child to the point, then how much farther out the point is
        // than the child.
        v[i] = Vector2f(angle, length - magnitudes[i]);
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        // The limit before any neighbour is looked at: a child in the point's direction starts at
        // 1, one at a right angle at 0.5 and one facing away at 0. The smallest pair value then
        // lowers it.
        float h = 1.0f - std::fabs(v[i].x) / float(M_PI);
        const uint32_t count = GatherNeighbours(data, i, neighbours);
        for (uint32_t k = 0; k < count; ++k)
        {
            const float g = ComputeBlendDirectionalPairValue(data, v, i, uint32_t(neighbours[k]), point);
            if (g <= 0.0f)
            {
                h = 0.0f;
                break;
            }
            h = g < h ? g : h;
        }
        weights[i] = h;
    }
    NormalizeOrSpread(weights, n);
}

// Each child's weight is the smallest of its values against its neighbours, then all are scaled to
// a sum of 1. Unlike the directional rule it works on plain offsets and starts at 1, so a child
// without neighbours keeps full influence.
void ComputeBlendFreeformCartesian2dWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbours,
                                            Vector2f* v, float x, float y)
{
    const uint32_t n = data.m_ChildPositionCount;
    if (n == 0 || !IsBlend2dDataComplete(data, n))
        return;
    const Vector2f* p = data.m_ChildPositionArray.Get();
    const Vector2f* pairs = data.m_ChildPairVectorArray.Get();
    const float* scales = data.m_ChildPairAvgMagInvArray.Get();
    for (uint32_t i = 0; i < n; ++i)
        v[i] = Vector2f(x - p[i].x, y - p[i].y);
    for (uint32_t i = 0; i < n; ++i)
    {
        float h = 1.0f;
        const uint32_t count = GatherNeighbours(data, i, neighbours);
        for (uint32_t k = 0; k < count; ++k)
        {
            const uint32_t j = uint32_t(neighbours[k]);
            if (j == i)
                continue;
            const size_t index = size_t(j) * n + i;
            // Projects the point's offset from child i onto the pair vector. With a pair of (2,
            // 0), a scale of 0.25 and an offset of (0.5, 0) the value is 1 − 1 · 0.25 = 0.75.
            const float u = 1.0f - (v[i].x * pairs[index].x + v[i].y * pairs[index].y) * scales[index];
            if (u < 0.0f)
            {
                h = 0.0f;
                break;
            }
            h = u < h ? u : h;
        }
        weights[i] = h;
    }
    NormalizeOrSpread(weights, n);
}

// Leaves c untouched when the data is missing, does not fit or has an unknown type, so the caller
// must zero it first, as EvaluateTree does.
void ComputeBlendNodeWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* c, float x,
                             float y)
{
    const uint32_t capacity = workspace.m_NodeCapacity;
    if (node.m_BlendType == 0)
    {
        const Blend1dDataConstant* data = node.m_Blend1dData.Get();
        // Child weights are written by the data's own child count, so that count is held against
        // the scratch size.
        if (data && data->m_ChildCount <= capacity)
            ComputeBlend1dWeights(*data, c, x);
        return;
    }
    const Blend2dDataConstant* data = node.m_Blend2dData.Get();
    // The 2D rules read per-child tables: a node whose tables do not match its children blends nothing.
    if (!data || data->m_ChildPositionCount != node.m_ChildCount || data->m_ChildPositionCount > capacity ||
        !IsBlend2dDataComplete(*data, data->m_ChildPositionCount))
        return;
    if (node.m_BlendType == 1)
        ComputeBlendSimpleDirectional2dWeights(*data, c, x, y);
    else if (node.m_BlendType == 2)
        ComputeBlendFreeformDirectional2dWeights(*data, c, workspace.m_NeighborIndices, workspace.m_ChildVectors, x,
                                                 y);
    else if (node.m_BlendType == 3)
        ComputeBlendFreeformCartesian2dWeights(*data, c, workspace.m_NeighborIndices, workspace.m_ChildVectors, x, y);
}

namespace
{
// Values are compared by their bits, so a NaN equals itself and 0 differs from −0; a float
// comparison would do neither.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/// ReadFloatParameter for a tree's evaluation; the read goes to the memo, when given, and one
/// past its capacity leaves it null.
float ReadTreeParameter(const BlendTreeInput& input, uint32_t id, BlendTreeMemo*& memo)
{
    const ValueArray* values = input.m_Values;
    const uint32_t slot = FloatParameterSlot(input.m_Constant, values, id);
    const float value = values && slot < values->m_FloatCount ? values->m_FloatValues[slot] : 0.0f;
    if (memo)
    {
        // Nulling the caller's pointer stops the recording for the rest of the evaluation. The
        // memo's tree stays null, so an incomplete record is never taken as valid.
        if (memo->m_ReadCount == BlendTreeMemo::kReadCapacity)
            memo = nullptr;
        else
        {
            memo->m_ReadSlots[memo->m_ReadCount] = slot;
            memo->m_ReadBits[memo->m_ReadCount++] = FloatBits(value);
        }
    }
    return value;
}

void ComputeDirectWeights(const BlendTreeNodeConstant& node, const BlendTreeInput& input, float* c, uint32_t count,
                          BlendTreeMemo*& memo)
{
    const BlendDirectDataConstant* data = node.m_BlendDirectData.Get();
    const uint32_t* ids = data ? data->m_ChildBlendEventIDArray.Get() : nullptr;
    const uint32_t idCount = ids ? data->m_ChildBlendEventIDCount : 0;
    float total = 0.0f;
    for (uint32_t k = 0; k < count; ++k)
    {
        // A child without an id, or marked kNoBlendEvent, gets weight 0 and causes no parameter
        // read.
        const float d = k < idCount && ids[k] != kNoBlendEvent
                            ? ReadTreeParameter(input, ids[k], memo)
                            : 0.0f;
        c[k] = d > 0.0f ? d : 0.0f;
        total += d;
    }
    // With the flag set, a total above 1 is scaled down to 1, so 1.5 and 0.5 become 0.75 and 0.25.
    // Smaller totals stay as they are, so 0.3 and 0.2 are not raised.
    if (total > 1.0f && data && data->m_NormalizedBlendValues)
        for (uint32_t k = 0; k < count; ++k)
            c[k] /= total;
}
} // namespace

// Gives what the walk would give for a single leaf at weight 1. It writes the first node weight
// without a check, so the workspace must have room for one node.
void WeighLoneClip(const BlendTreeNodeConstant& root, BlendTreeOutput& output, BlendTreeWorkspace& workspace,
                   const ControllerClipTable& clips)
{
    // Counted like a full evaluation, so a memo made from this output or workspace earlier no
    // longer matches.
    ++output.m_Evaluations;
    ++workspace.m_Evaluations;
    // −1 after the one leaf ends the list: nothing past it is read.
    BlendTreeLeaf* leaves = output.m_Leaves;
    if (output.m_LeafCapacity > 1)
        leaves[1].m_ClipIndex = -1;
    workspace.m_NodeWeights[0] = 1.0f;
    if (output.m_LeafCapacity == 0)
    {
        output.m_Duration = 1.0f;
        return;
    }
    BlendTreeLeaf& leaf = leaves[0];
    leaf.m_Weight = 1.0f;
    leaf.m_ClipIndex = int32_t(root.m_ClipID);
    // The node's duration is a factor on the clip's length: 0.5 plays a clip of 3 seconds at speed
    // 2, in 1.5 seconds. A factor of 0 falls back to speed 1.
    leaf.m_SpeedFactor = root.m_Duration != 0.0f ? 1.0f / root.m_Duration : 1.0f;
    leaf.m_Mirror = root.m_Mirror;
    leaf.m_CycleOffset = root.m_CycleOffset;
    leaf.m_LeafNumber = 0;
    output.m_Duration = std::fabs(GetClipTableLength(clips, root.m_ClipID) * root.m_Duration);
}

namespace
{
/// EvaluateBlendTree; memo, when given, remembers what it read, or nothing.
void EvaluateTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                  BlendTreeWorkspace& workspace, const ControllerClipTable& clips, BlendTreeMemo* memo)
{
    // Emptied first, so each early return below leaves a memo that matches nothing. Lone clips are
    // therefore evaluated every time.
    if (memo)
    {
        memo->m_Tree = nullptr;
        memo->m_ReadCount = 0;
        memo->m_LengthCount = 0;
    }
    // A lone clip, most states' tree: its one leaf at weight 1, without the node walk.
    if (const BlendTreeNodeConstant* lone = GetLoneClipLeaf(tree, workspace))
    {
        WeighLoneClip(*lone, output, workspace, clips);
        return;
    }
    ++output.m_Evaluations;
    ++workspace.m_Evaluations;
    // −1 after the last weighted leaf ends the list: nothing past it is read.
    BlendTreeLeaf* leaves = output.m_Leaves;
    const uint32_t nodeCount = tree.m_NodeCount < workspace.m_NodeCapacity ? tree.m_NodeCount : workspace.m_NodeCapacity;
    const OffsetPtr<BlendTreeNodeConstant>* nodes = tree.m_NodeArray.Get();
    if (nodeCount == 0 || !nodes)
    {
        if (output.m_LeafCapacity > 0)
            leaves[0].m_ClipIndex = -1;
        output.m_Duration = 1.0f; // nothing weighted
        return;
    }
    float* weights = workspace.m_NodeWeights;
    weights[0] = 1.0f;
    float* c = workspace.m_ChildWeights;
    // The root starts at full weight and the others at zero, so nodes no parent reaches stay out
    // of the leaf list.
    for (uint32_t i = 1; i < nodeCount; ++i)
        weights[i] = 0.0f;
    uint32_t used = 0, leafNumber = 0;
    float duration = 0.0f, sum = 0.0f;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const BlendTreeNodeConstant* node = nodes[i].Get();
        if (!node)
            continue;
        const float w = weights[i];
        if (node->IsLeaf())
        {
            // Leaves without weight are left out, and so are those past the capacity, which then
            // add nothing to the duration either.
            if (w > 0.0f && used < output.m_LeafCapacity)
            {
                BlendTreeLeaf& leaf = leaves[used++];
                leaf.m_Weight = w;
                leaf.m_ClipIndex = int32_t(node->m_ClipID);
                leaf.m_SpeedFactor = node->m_Duration != 0.0f ? 1.0f / node->m_Duration : 1.0f;
                leaf.m_Mirror = node->m_Mirror;
                leaf.m_CycleOffset = node->m_CycleOffset;
                leaf.m_LeafNumber = leafNumber;
                const float length = ClipTableLength(clips, node->m_ClipID);
                // One length is recorded for each leaf written, so entry i belongs to leaf i of
                // the output, and MemoStands depends on that pairing.
                if (memo && memo->m_LengthCount == BlendTreeMemo::kLengthCapacity)
                    memo = nullptr;
                else if (memo)
                    memo->m_LengthBits[memo->m_LengthCount++] = FloatBits(length);
                duration += std::fabs(length * node->m_Duration) * w;
                sum += w;
            }
            // Unweighted leaves count as well, so a leaf keeps its number whatever the parameters
            // are.
            ++leafNumber;
            continue;
        }
        const uint32_t* children = node->m_ChildIndices.Get();
        const uint32_t childCount = children ? (node->m_ChildCount < nodeCount ? node->m_ChildCount : nodeCount) : 0;
        if (childCount == 0)
            continue;
        // The scratch still holds the previous node's weights, and the rules may return without
        // writing.
        for (uint32_t k = 0; k < childCount; ++k)
            c[k] = 0.0f;
        // A parameter missing from the controller reads as 0, as the direct kind reads it.
        if (node->m_BlendType == 4)
            ComputeDirectWeights(*node, input, c, childCount, memo);
        else if (node->m_BlendType < 4)
        {
            // Only the 2D kinds read a second parameter.
            const float x = ReadTreeParameter(input, node->m_BlendEventID, memo);
            const float y = node->m_BlendType == 0 ? 0.0f : ReadTreeParameter(input, node->m_BlendEventYID, memo);
            ComputeBlendNodeWeights(*node, workspace, c, x, y);
        }
        for (uint32_t k = 0; k < childCount; ++k)
            if (children[k] > i && children[k] < nodeCount)
                weights[children[k]] = c[k] * w;
    }
    if (used < output.m_LeafCapacity)
        leaves[used].m_ClipIndex = -1;
    if (sum == 0.0f)
        output.m_Duration = 1.0f;
    else
        output.m_Duration = sum < 1.0f ? duration / sum : duration;
    // Every read fitted: the memo remembers this evaluation.
    if (memo && input.m_Values)
    {
        memo->m_Tree = &tree;
        memo->m_Output = &output;
        memo->m_Workspace = &workspace;
        // The counters are kept so that any later evaluation into the same output or workspace,
        // from whichever tree, makes this memo stale.
        memo->m_OutputEvaluation = output.m_Evaluations;
        memo->m_WorkspaceEvaluation = workspace.m_Evaluations;
        memo->m_Constant = input.m_Constant;
        memo->m_Values = input.m_Values;
        memo->m_Floats = input.m_Values->m_FloatValues.Get();
        memo->m_FloatCount = input.m_Values->m_FloatCount;
        memo->m_Clips = clips.m_Entries;
        memo->m_ClipCount = clips.m_Count;
    }
}

/// True when the memo's evaluation is what the output and workspace hold and evaluating again
/// would read the same values and clip lengths.
bool MemoStands(const BlendTreeMemo& memo, const BlendTreeConstant& tree, const BlendTreeInput& input,
                const BlendTreeOutput& output, const BlendTreeWorkspace& workspace, const ControllerClipTable& clips)
{
    const ValueArray* values = input.m_Values;
    // Tree, constant and tables are compared by address and count only, so a change of the tree's
    // contents in place is not noticed. Parameter values and clip lengths are read again below.
    if (memo.m_Tree != &tree || memo.m_Output != &output || memo.m_Workspace != &workspace ||
        memo.m_OutputEvaluation != output.m_Evaluations || memo.m_WorkspaceEvaluation != workspace.m_Evaluations ||
        memo.m_Constant != input.m_Constant || memo.m_Values != values || !values ||
        memo.m_Floats != values->m_FloatValues.Get() || memo.m_FloatCount != values->m_FloatCount ||
        memo.m_Clips != clips.m_Entries || memo.m_ClipCount != clips.m_Count)
        return false;
    for (uint32_t i = 0; i < memo.m_ReadCount; ++i)
    {
        const uint32_t slot = memo.m_ReadSlots[i];
        // Uses the same rule as the first read, where a slot past the floats counts as 0, so a
        // missing parameter matches as well.
        if (FloatBits(slot < memo.m_FloatCount ? memo.m_Floats[slot] : 0.0f) != memo.m_ReadBits[i])
            return false;
    }
    for (uint32_t i = 0; i < memo.m_LengthCount; ++i)
        if (FloatBits(ClipTableLength(clips, uint32_t(output.m_Leaves[i].m_ClipIndex))) != memo.m_LengthBits[i])
            return false;
    return true;
}
} // namespace

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const ControllerClipTable& clips)
{
    EvaluateTree(tree, input, output, workspace, clips, nullptr);
}

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const ControllerClipTable& clips, BlendTreeMemo& memo)
{
    // When the memo stands, output and workspace already hold the result and are left as they are,
    // evaluation counters included.
    if (!MemoStands(memo, tree, input, output, workspace, clips))
        EvaluateTree(tree, input, output, workspace, clips, &memo);
}
} // namespace kinevo
