/*
 * Pose arithmetic: copying, resetting, composing, mirroring, masking and blending. The two ForEach
 * templates walk the transforms and the float values in a fixed order and pair each element with
 * its mask bit, so an operation supplies just the work for one element. A weighted blend is a
 * sequence of calls: HumanPoseClearForBlend, HumanPoseBlendAccumulate for each input, then
 * HumanPoseBlendFinish with the sum of the weights. The override and additive blends instead
 * change a finished pose in place, under a mask and a weight.
 */
#include "Runtime/Animation/Kinevo/HumanPose.h"

#include <utility>

namespace kinevo
{
namespace
{
using namespace math;

const __m128 kZero = _mm_setzero_ps();
const __m128 kOne = _mm_set1_ps(1.0f);

/// op(mask bit, the poses' transform...) over the root and each goal transform.
template <class Op, class... Poses>
void ForEachTransform(Op op, Poses&... poses)
{
    op(int(kMaskRootBit), poses.m_RootX...);
    for (int g = 0; g < kHumanGoalCount; ++g)
        op(int(kMaskFirstGoalBit) + g, poses.m_GoalArray[g].m_X...);
}

/// op(the poses' value...) over the muscle, finger and translation values; with a mask, over
/// the selected ones only.
template <class Op, class... Poses>
void ForEachValue(const HumanPoseMask* mask, Op op, Poses&... poses)
{
    // A null mask selects everything. The fingers of a hand share one bit, as do the four lanes of
    // a translation value, while a muscle has its own: muscle 31 is bit 32, the lowest of word 1.
    auto selected = [&](int bit) { return !mask || HumanPoseMaskTest(*mask, bit); };
    for (int i = 0; i < kHumanMuscleCount; ++i)
        if (selected(kMaskFirstMuscleBit + i))
            op(poses.m_DoFArray[i]...);
    if (selected(kMaskLeftHandBit))
        for (int i = 0; i < kHandMuscleCount; ++i)
            op(poses.m_LeftHandPose.m_DoFArray[i]...);
    if (selected(kMaskRightHandBit))
        for (int i = 0; i < kHandMuscleCount; ++i)
            op(poses.m_RightHandPose.m_DoFArray[i]...);
    for (int i = 0; i < kHumanTDoFCount; ++i)
        if (selected(kMaskFirstTDoFBit + i))
        {
            op(poses.m_TDoFArray[i].x...);
            op(poses.m_TDoFArray[i].y...);
            op(poses.m_TDoFArray[i].z...);
            op(poses.m_TDoFArray[i].w...);
        }
}

void SetIdentity(xform& x)
{
    x = IdentityXForm();
}

/// q negated when its dot product with reference has the sign bit set (−0 counts).
inline __m128 AlignSign(__m128 q, __m128 reference)
{
    // Each lane ends up as 0 or the bare sign bit, so the xor keeps q or flips all of it. This
    // counts on Dot4 spreading the product over the four lanes.
    const __m128 sign = _mm_and_ps(Dot4(q, reference), _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000))));
    return _mm_xor_ps(q, sign);
}

/// normalise(w·x, w·y, w·z, q.w)
inline __m128 WeightRotation(__m128 q, float weight)
{
    // This scales the tangent of the half angle, not the angle: a 90° turn at weight 0.5 comes out
    // near 53°. Weight 0 leaves no rotation, weight 1 gives q normalised.
    const __m128 w = _mm_set_ps(1.0f, weight, weight, weight);
    return Normalize(_mm_mul_ps(q, w));
}

/// Resets the elements whose bit is clear.
void ResetUnselected(HumanPose& pose, const HumanPoseMask& mask)
{
    ForEachTransform([&](int bit, xform& x) {
        if (!HumanPoseMaskTest(mask, bit))
            SetIdentity(x);
    }, pose);
    HumanPoseMask unselected;
    unselected.word0 = ~mask.word0;
    unselected.word1 = ~mask.word1;
    // Word 2 holds only bits 64 and 65, so the complement is cut to those two.
    unselected.word2 = ~mask.word2 & 3u;
    ForEachValue(&unselected, [](float& value) { value = 0; }, pose);
}

bool IsFullMask(const HumanPoseMask& mask)
{
    const HumanPoseMask full = FullHumanPoseMask();
    return mask.word0 == full.word0 && mask.word1 == full.word1 && mask.word2 == full.word2;
}

void SwapRange(float* values, int a, int b, int count)
{
    for (int i = 0; i < count; ++i)
        std::swap(values[a + i], values[b + i]);
}
} // namespace

HumanPoseMask FullHumanPoseMask()
{
    HumanPoseMask mask;
    mask.word0 = ~0u;
    mask.word1 = ~0u;
    mask.word2 = 3;
    return mask;
}

void HandPoseReset(HandPose& pose)
{
    pose.m_GrabX = IdentityXForm();
    for (float& v : pose.m_DoFArray)
        v = 0;
    pose.m_Override = pose.m_CloseOpen = pose.m_InOut = pose.m_Grab = 0;
}

void HandPoseCopyFingerValues(const HandPose& source, HandPose& destination)
{
    for (int i = 0; i < kHandMuscleCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
}

void HumanPoseReset(HumanPose& pose)
{
    pose.m_RootX = IdentityXForm();
    pose.m_LookAtPosition = float4{};
    pose.m_LookAtWeight = float4{};
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_X = IdentityXForm();
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0;
        goal.m_HintT = float4{};
    }
    HandPoseReset(pose.m_LeftHandPose);
    HandPoseReset(pose.m_RightHandPose);
    for (float& v : pose.m_DoFArray)
        v = 0;
    for (float4& v : pose.m_TDoFArray)
        v = float4{};
}

void HumanPoseClear(HumanPose& pose)
{
    ForEachTransform([](int, xform& x) { SetIdentity(x); }, pose);
    ForEachValue(nullptr, [](float& d) { d = 0; }, pose);
}

void HumanPoseCopy(HumanPose& destination, const HumanPose& source, uint32_t flags)
{
    if (!(flags & kHumanPoseCopyValuesOnly))
        ForEachTransform([](int, xform& d, const xform& s) { d = s; }, destination, source);
    ForEachValue(nullptr, [](float& d, const float& s) { d = s; }, destination, source);
}

void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (IsFullMask(mask))
    {
        HumanPoseCopy(destination, source, 0);
        return;
    }
    ForEachTransform([&](int bit, xform& d, const xform& s) {
        if (HumanPoseMaskTest(mask, bit))
            d = s;
    }, destination, source);
    ForEachValue(&mask, [](float& d, const float& s) { d = s; }, destination, source);
    // Copy and reset test the same mask, so nothing of the destination's old transforms and values
    // survives.
    ResetUnselected(destination, mask);
}

void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    ForEachTransform([](int, xform& d, const xform& ax, const xform& bx) { Mul(ax, bx, d); }, destination, a, b);
    ForEachValue(nullptr, [](float& d, const float& av, const float& bv) { d = av + bv; }, destination, a, b);
}

void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    // The inverse of b applied to a: b composed with the result has a's position and rotation
    // again, as long as b's scale is one. With b turned 90° about z and a one unit along y from b,
    // the offset becomes (1, 0, 0).
    ForEachTransform([](int, xform& d, const xform& ax, const xform& bx) {
        const __m128 bq = Conjugate(Load(bx.q));
        const __m128 t = Rotate(bq, _mm_sub_ps(Load(ax.t), Load(bx.t)));
        const __m128 q = Normalize(QuatMul(bq, Load(ax.q)));
        Store(d.t, t);
        Store(d.q, q);
        Store(d.s, kOne);
    }, destination, a, b);
    ForEachValue(nullptr, [](float& d, const float& av, const float& bv) { d = av - bv; }, destination, a, b);
}

void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    ForEachTransform([&](int, xform& d, const xform& s) {
        const __m128 t = _mm_mul_ps(w, Load(s.t));
        const __m128 q = WeightRotation(Load(s.q), weight);
        Store(d.t, t);
        Store(d.q, q);
        Store(d.s, kOne);
    }, destination, source);
    ForEachValue(nullptr, [&](float& d, const float& s) { d = weight * s; }, destination, source);
}

void HumanPoseMirror(HumanPose& pose)
{
    // Values 0 to 17 stay in their slots and change sign where the tables hold −1; the limb values
    // below trade places instead.
    static const float kSpineSigns[6] = {1, -1, -1, 1, -1, -1};
    static const float kHeadSigns[12] = {1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    float* m = pose.m_DoFArray;
    for (int i = 0; i < 6; ++i)
        m[i] *= kSpineSigns[i];
    for (int i = 0; i < 12; ++i)
        m[6 + i] *= kHeadSigns[i];
    SwapRange(m, 34, 43, 9); // arms
    SwapRange(m, 18, 26, 8); // legs

    HumanGoal* goals = pose.m_GoalArray;
    std::swap(goals[0].m_X, goals[1].m_X);
    std::swap(goals[2].m_X, goals[3].m_X);
    // Reflection across the plane x = 0: a position negates x, a rotation keeps x and w and
    // negates y and z.
    const __m128 reflect = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000), int(0x80000000), 0)); // (x, −y, −z, w)
    const __m128 negateX = _mm_castsi128_ps(_mm_set_epi32(0, 0, 0, int(0x80000000)));
    // Half turns in the goal's own frame, about y for the feet and about z for the hands. A second
    // mirror cancels them and gives the first goal rotation back.
    const __m128 footCorrection = _mm_set_ps(0, 0, 1, 0), handCorrection = _mm_set_ps(0, 1, 0, 0);
    for (int g = 0; g < kHumanGoalCount; ++g)
    {
        xform& x = goals[g].m_X;
        Store(x.t, _mm_xor_ps(Load(x.t), negateX));
        const __m128 q = _mm_xor_ps(Load(x.q), reflect);
        Store(x.q, QuatMul(q, g < 2 ? footCorrection : handCorrection));
    }
    Store(pose.m_RootX.t, _mm_xor_ps(Load(pose.m_RootX.t), negateX));
    Store(pose.m_RootX.q, _mm_xor_ps(Load(pose.m_RootX.q), reflect));

    for (int i = 0; i < kHandMuscleCount; ++i)
        std::swap(pose.m_LeftHandPose.m_DoFArray[i], pose.m_RightHandPose.m_DoFArray[i]);
    for (float4& t : pose.m_TDoFArray)
        t.x = -t.x;
    // Entries 3 and 4 are the upper legs, 5 and 6 the shoulders, in the row order of
    // ApplyTranslationDoFs.
    std::swap(pose.m_TDoFArray[3], pose.m_TDoFArray[4]);
    std::swap(pose.m_TDoFArray[5], pose.m_TDoFArray[6]);
}

void HumanPoseClearForBlend(HumanPose& pose)
{
    ForEachTransform([](int, xform& x) {
        Store(x.t, kZero);
        Store(x.q, kZero);
        // Neither HumanPoseBlendAccumulate nor HumanPoseBlendFinish writes the scale, so the
        // blended pose ends up with this one.
        Store(x.s, kOne);
    }, pose);
    ForEachValue(nullptr, [](float& d) { d = 0; }, pose);
}

void HumanPoseBlendAccumulate(HumanPose& accumulator, const HumanPose& source, float weight)
{
    const __m128 w = _mm_set1_ps(weight);
    ForEachTransform([&](int, xform& a, const xform& s) {
        const __m128 aq = Load(a.q);
        Store(a.t, _mm_add_ps(Load(a.t), _mm_mul_ps(w, Load(s.t))));
        // q and −q are the same rotation, so each input is brought to the side of the running sum;
        // otherwise two nearly equal rotations could cancel. The sum stays unnormalised until
        // HumanPoseBlendFinish.
        Store(a.q, _mm_add_ps(aq, _mm_mul_ps(w, AlignSign(Load(s.q), aq))));
    }, accumulator, source);
    ForEachValue(nullptr, [&](float& a, const float& s) { a += weight * s; }, accumulator, source);
}

void HumanPoseBlendFinish(HumanPose& accumulator, const float* weightSum)
{
    // Weights adding up to 0.7 give the rotation 0.3 of identity, which matches the positions and
    // values, whose missing share counts as zero. A sum above 1 adds no identity, and nothing is
    // divided by it.
    float fill = 1.0f - *weightSum;
    fill = fill < 0.0f ? 0.0f : fill > 1.0f ? 1.0f : fill;
    const __m128 identity = _mm_set_ps(fill, 0, 0, 0);
    ForEachTransform([&](int, xform& x) { Store(x.q, Normalize(_mm_add_ps(Load(x.q), identity))); }, accumulator);
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    ResetUnselected(pose, mask);
}

void HumanPoseBlendOverride(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight)
{
    if (!(weight > 0.0f))
        return;
    // Full weight copies outright, so a weight above 1 does not overshoot the source.
    if (weight >= 1.0f)
    {
        ForEachTransform([&](int bit, xform& d, const xform& s) {
            if (HumanPoseMaskTest(mask, bit))
                d = s;
        }, destination, source);
        ForEachValue(&mask, [](float& d, const float& s) { d = s; }, destination, source);
        return;
    }
    const __m128 w = _mm_set1_ps(weight);
    ForEachTransform([&](int bit, xform& d, const xform& s) {
        if (!HumanPoseMaskTest(mask, bit))
            return;
        const __m128 dt = Load(d.t), dq = Load(d.q), ds = Load(d.s);
        const __m128 sq = AlignSign(Load(s.q), dq);
        Store(d.t, _mm_add_ps(dt, _mm_mul_ps(w, _mm_sub_ps(Load(s.t), dt))));
        Store(d.q, Normalize(_mm_add_ps(dq, _mm_mul_ps(w, _mm_sub_ps(sq, dq)))));
        Store(d.s, _mm_add_ps(ds, _mm_mul_ps(w, _mm_sub_ps(Load(s.s), ds))));
    }, destination, source);
    // At weight 0.25 a value of 2 and a source of 6 give 1.5 + 1.5 = 3.
    const float keep = 1.0f - weight;
    ForEachValue(&mask, [&](float& d, const float& s) { d = keep * d + weight * s; }, destination, source);
}

void HumanPoseBlendAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight)
{
    if (!(weight > 0.0f))
        return;
    const __m128 w = _mm_set1_ps(weight);
    ForEachTransform([&](int bit, xform& d, const xform& s) {
        if (!HumanPoseMaskTest(mask, bit))
            return;
        // The source acts as a difference, such as HumanPoseSub yields: its offset is scaled and
        // turned by the destination's rotation from before this update. The destination keeps its
        // scale, and a weight above 1 is not cut.
        const __m128 dq = Load(d.q);
        Store(d.t, _mm_add_ps(Load(d.t), Rotate(dq, _mm_mul_ps(_mm_mul_ps(w, Load(s.t)), Load(d.s)))));
        Store(d.q, Normalize(QuatMul(dq, WeightRotation(Load(s.q), weight))));
    }, destination, source);
    ForEachValue(&mask, [&](float& d, const float& s) { d += weight * s; }, destination, source);
}

void HumanPoseFoldMissingBones(const Human& human, HumanPose& pose)
{
    float* m = pose.m_DoFArray;
    // Clearing the slot after adding keeps a second call from counting it twice. The pose changes
    // in place, so ApplyHumanPoseToSkeleton passes its working copy.
    auto fold = [&](int to, int from, float factor) {
        m[to] += factor * m[from];
        m[from] = 0;
    };
    if (human.m_HumanBoneIndex[kNeck] < 0)
        for (int i = 0; i < 3; ++i)
            fold(9 + i, 6 + i, 1.0f);
    if (human.m_HumanBoneIndex[kChest] < 0)
        for (int i = 0; i < 3; ++i)
            fold(0 + i, 3 + i, 1.0f);
    if (human.m_HumanBoneIndex[kLeftShoulder] < 0)
    {
        // Only a fraction moves: 1 in slot 34 adds 0.15 to slot 36. The right side does the same
        // nine slots higher.
        fold(36, 34, 0.15f);
        fold(37, 35, 0.28125f);
    }
    if (human.m_HumanBoneIndex[kRightShoulder] < 0)
    {
        fold(45, 43, 0.15f);
        fold(46, 44, 0.28125f);
    }
}
} // namespace kinevo
