// The legacy component's blend: normalised weights over layers, the masked path for up to 32
// active states, the generic path beyond, and the additive pass after either.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Animation/Animation.h"
#include "Runtime/Core/Memory/ScopedTempBuffer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// A state whose weight is not above this takes no part in a blend, and a total no larger than this
// yields zero weights instead of a division by almost nothing.
constexpr float kBlendEpsilon = 0.0001f;
// A quaternion shorter than this has no usable direction left and is replaced by the identity.
constexpr float kNormalizeEpsilon = 0.00001f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr RotationOrder kEulerOrder = RotationOrder(4);

/// The value of a vector curve whose cached segment holds t, as the curve's own Evaluate finds it
/// on a cache hit; false when the curve would have to look for its segment.
inline bool EvaluateCachedVector(const Vector3AnimationCurve& curve, float t, Vector3f& value)
{
    const Vector3AnimationCurve::Cache& cache = curve.GetSegmentCache();
    // The segment is half open: a time equal to timeEnd belongs to the next one. Written as a
    // negated positive test, it also treats a NaN time as a miss. A curve with one key is left to
    // Evaluate.
    if (!(t >= cache.time && t < cache.timeEnd) || curve.GetKeyCount() == 1)
        return false;
    const float u = t - cache.time;
    const Vector3f* k = cache.coeff;
    // The cubic in Horner form, with k[0] as the highest coefficient and u counted from the start
    // of the segment. At u = 0 the value is k[3].
    value = Vector3f(k[3].x + u * (k[2].x + u * (k[1].x + u * k[0].x)),
                     k[3].y + u * (k[2].y + u * (k[1].y + u * k[0].y)),
                     k[3].z + u * (k[2].z + u * (k[1].z + u * k[0].z)));
    return true;
}

inline Vector3f EvaluateVector(const Vector3AnimationCurve& curve, float t)
{
    Vector3f value;
    return EvaluateCachedVector(curve, t, value) ? value : curve.Evaluate(t);
}

/// SumPositions through the curves' own Evaluate, which gives the same values for curves that hit.
__attribute__((noinline)) Vector3f SumPositionsUncached(uint32_t mask, const void* const* const* curvesOf, size_t t,
                                                        const float* times, const float* weights)
{
    Vector3f sum(0, 0, 0);
    // Clearing the lowest set bit visits the states in ascending order: a mask of binary 1010
    // gives j = 1, then j = 3. The order matches that of SumPositions, so the rounding of the sum
    // does too.
    for (uint32_t bits = mask; bits; bits &= bits - 1)
    {
        const int j = __builtin_ctz(bits);
        sum += static_cast<const Vector3Curve*>(curvesOf[j][t])->curve.Evaluate(times[j]) * weights[j];
    }
    return sum;
}

/// The weighted sum of the masked states' position curves of target t. The common case, every
/// curve's cache holding its time, makes no call, so the sum stays in registers; at the first
/// miss the sum starts over through SumPositionsUncached.
inline Vector3f SumPositions(uint32_t mask, const void* const* const* curvesOf, size_t t, const float* times,
                             const float* weights)
{
#if defined(__SSE2__)
    // x, y and z in three lanes at once: the same single-precision products and sums, in the
    // same order, as the scalar form below.
    static_assert(sizeof(Vector3f) == 3 * sizeof(float), "packed coefficients");
    __m128 sum = _mm_setzero_ps();
    for (uint32_t bits = mask; bits; bits &= bits - 1)
    {
        const int j = __builtin_ctz(bits);
        const Vector3AnimationCurve& curve = static_cast<const Vector3Curve*>(curvesOf[j][t])->curve;
        const Vector3AnimationCurve::Cache& cache = curve.GetSegmentCache();
        const float time = times[j];
        if (__builtin_expect(!(time >= cache.time && time < cache.timeEnd) || curve.GetKeyCount() == 1, 0))
            return SumPositionsUncached(mask, curvesOf, t, times, weights);
        // The four coefficients are twelve packed floats. Loading four at k, k + 3 and k + 6
        // brings the following coefficient's x into the fourth lane, which is computed along but
        // not returned.
        const float* k = &cache.coeff[0].x;
        const __m128 u = _mm_set1_ps(time - cache.time);
        // The last coefficient is read from one float earlier so as not to read past the cache.
        const __m128 last = _mm_loadu_ps(k + 8);
        // Floats 8 to 11 were loaded, so moving them down one lane puts 9, 10 and 11, the x, y and
        // z of coeff[3], into the first three lanes. The fourth repeats 11 and is ignored.
        const __m128 d = _mm_shuffle_ps(last, last, _MM_SHUFFLE(3, 3, 2, 1));
        __m128 v = _mm_add_ps(_mm_loadu_ps(k + 3), _mm_mul_ps(u, _mm_loadu_ps(k)));
        v = _mm_add_ps(_mm_loadu_ps(k + 6), _mm_mul_ps(u, v));
        v = _mm_add_ps(d, _mm_mul_ps(u, v));
        sum = _mm_add_ps(sum, _mm_mul_ps(v, _mm_set1_ps(weights[j])));
    }
    // _mm_store_ps requires a 16-byte aligned address.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, sum);
    return Vector3f(lanes[0], lanes[1], lanes[2]);
#else
    float x = 0, y = 0, z = 0;
    for (uint32_t bits = mask; bits; bits &= bits - 1)
    {
        const int j = __builtin_ctz(bits);
        Vector3f v;
        if (__builtin_expect(!EvaluateCachedVector(static_cast<const Vector3Curve*>(curvesOf[j][t])->curve,
                                                   times[j], v),
                             0))
            return SumPositionsUncached(mask, curvesOf, t, times, weights);
        const float w = weights[j];
        x += v.x * w;
        y += v.y * w;
        z += v.z * w;
    }
    return Vector3f(x, y, z);
#endif
}

// Weighted rotations can cancel out to nearly zero length, where dividing by the length would give
// infinities or NaN.
Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    return length < kNormalizeEpsilon ? Quaternionf::Identity() : q * (1.0f / length);
}

Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees)
{
    return EulerToQuaternion(degrees * kDegreesToRadians, kEulerOrder);
}

// Whatever is not kLegacyRotation is read as an Euler curve in degrees, so callers must pass one
// of the two rotation kinds.
Quaternionf SampleRotation(uint32_t kind, const void* curve, float time)
{
    if (kind == kLegacyRotation)
        return static_cast<const QuaternionCurve*>(curve)->curve.Evaluate(time);
    return EulerDegreesToQuaternion(static_cast<const Vector3Curve*>(curve)->curve.Evaluate(time));
}

// The rotation at the first key, from which BlendAdditive measures its change. The curve must have
// at least one key.
Quaternionf FirstRotation(uint32_t kind, const void* curve)
{
    if (kind == kLegacyRotation)
        return static_cast<const QuaternionCurve*>(curve)->curve.GetKey(0).value;
    return EulerDegreesToQuaternion(static_cast<const Vector3Curve*>(curve)->curve.GetKey(0).value);
}

/// A state that adds to this sample under the given blend mode (0 blends, 1 adds).
bool Blends(const AnimationState& state, int blendMode)
{
    return state.GetClip() && state.GetEnabled() && state.GetWeight() > kBlendEpsilon &&
           state.GetBlendMode() == blendMode;
}

// These kinds reach their object through WriteLegacyCurveValue and need its AwakeAfterLoad
// afterwards. Transform kinds are written straight to their address and go without it.
bool NeedsAwake(uint32_t kind)
{
    return kind == kLegacyFloat || kind == kLegacyBool || kind == kLegacyCustom;
}

/// Runs the target's awake once per run of consecutive curves on one object.
class AwakeRun
{
public:
    // The last run has no following target to end it, so it is flushed when the blend function
    // leaves its scope.
    ~AwakeRun() { Flush(); }
    void Touch(Object* target)
    {
        // Targets on objects A, A, B, A lead to three calls, for A, B and A again. The call for an
        // object comes after the whole run has been written, so it sees all of the run's values.
        if (target != m_Pending)
            Flush();
        m_Pending = target;
    }
    void Flush()
    {
        if (m_Pending)
            m_Pending->AwakeAfterLoad(0);
        m_Pending = nullptr;
    }

private:
    // The object written to but not yet awoken, or null when no call is due.
    Object* m_Pending = nullptr;
};

/// Accumulates one target's weighted samples and writes the result.
struct Accumulator
{
    Vector3f vector = Vector3f(0, 0, 0);
    // Starts at zero and not at the identity, because it is a plain weighted sum that gets its
    // unit length in Write.
    Quaternionf rotation = Quaternionf(0, 0, 0, 0);
    float value = 0;

    void Add(uint32_t kind, const void* curve, float time, float weight)
    {
        switch (kind)
        {
        case kLegacyPosition:
        case kLegacyScale:
            vector += EvaluateVector(static_cast<const Vector3Curve*>(curve)->curve, time) * weight;
            break;
        case kLegacyRotation:
        case kLegacyEulerRotation:
        {
            const Quaternionf q = SampleRotation(kind, curve, time);
            // q and -q are the same rotation. A sample pointing away from the sum so far is added
            // negated, since otherwise two nearly equal rotations of opposite sign would cancel
            // each other.
            rotation = rotation + (Dot(rotation, q) < 0 ? q * -weight : q * weight);
            break;
        }
        // All remaining kinds are cast to FloatCurve, so a bound curve of such a kind must be one.
        default:
            value += static_cast<const FloatCurve*>(curve)->curve.Evaluate(time) * weight;
            break;
        }
    }
    void Write(const LegacyCurveTarget& target, uint32_t kind, AwakeRun& awake) const
    {
        switch (kind)
        {
        case kLegacyPosition:
            *static_cast<Vector3f*>(target.targetAddress) = vector;
            break;
        case kLegacyScale:
            *static_cast<Vector3f*>(target.targetAddress) = vector;
            // The scale was written directly to memory, so the transform has to be asked
            // separately to update its scale kind.
            static_cast<Transform*>(target.targetObject)->UpdateScaleKind();
            break;
        case kLegacyRotation:
        case kLegacyEulerRotation:
            *static_cast<Quaternionf*>(target.targetAddress) = NormalizeOrIdentity(rotation);
            break;
        default:
            WriteLegacyCurveValue(target, value);
            if (NeedsAwake(kind))
                awake.Touch(target.targetObject);
            break;
        }
    }
};
} // namespace

// Turns raw weights into shares that sum to one, or are all zero, with earlier layers served
// first. A negative weight marks a state left out, and states of one layer must be adjacent. Take
// 0.25 on the first layer and 1 on the next: the first group has scale 1 and leaves 0.75, which
// becomes the scale of the second, so the shares are 0.25 and 0.75.
void CalculateLayerWeights(const float* weights, const int* layers, int count, float* out)
{
    // In the worst case each state opens its own group, so count entries are enough for both
    // buffers.
    ScopedTempBuffer groupBuffer(sizeof(int) * size_t(count));
    ScopedTempBuffer sumBuffer(sizeof(float) * size_t(count));
    int* group = static_cast<int*>(groupBuffer.Get());
    float* sums = static_cast<float*>(sumBuffer.Get());
    // Every layer change opens a group, also at a state left out: an empty group has no
    // weight and leaves what remains untouched.
    int groups = 0;
    for (int i = 0; i < count; ++i)
    {
        if (i == 0 || layers[i] != layers[i - 1])
            sums[groups++] = 0;
        group[i] = weights[i] < 0 ? -1 : groups - 1;
        if (weights[i] >= 0)
            sums[groups - 1] += weights[i];
    }
    float remaining = 1.0f;
    for (int g = 0; g < groups; ++g)
    {
        // Weights of one layer adding up to more than one are scaled down to fit: 1.5 and 0.5 have
        // divisor 2 and become 0.75 and 0.25 of what remains. A sum below one is not scaled up
        // here, which leaves the rest to later layers.
        const float divisor = std::max(sums[g], 1.0f);
        const float scale = divisor <= kBlendEpsilon ? 0.0f : remaining / divisor;
        // The clamp keeps an overfull layer from handing a negative remainder to the next.
        remaining = std::max(remaining - sums[g] * remaining, 0.0f);
        sums[g] = scale;
    }
    float total = 0;
    for (int i = 0; i < count; ++i)
    {
        out[i] = group[i] < 0 ? 0.0f : sums[group[i]] * weights[i];
        total += out[i];
    }
    // Whatever the layers left unused is spread in proportion: a lone state of weight 0.3 ends up
    // with share 1.
    const float factor = total <= kBlendEpsilon ? 0.0f : 1.0f / total;
    for (int i = 0; i < count; ++i)
        out[i] *= factor;
}

// Collects the states that blend and notes for each target which of them have a curve for it. Bit
// j of activeMask stands for m_ActiveStates[j]. Returns false as soon as one state more than
// kMaxActiveStates blends, which is the case BlendGeneric can handle.
bool Animation::RebuildActiveStates()
{
    int count = 0;
    bool changed = false;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* state = m_States[i];
        if (!Blends(*state, 0))
            continue;
        if (count == kMaxActiveStates)
            return false;
        changed = changed || m_ActiveStates[count] != state;
        m_ActiveStates[count++] = state;
    }
    // A list that merely lost states at its end shows no differing entry, so the count is compared
    // as well. Changed weights alone do not alter the masks.
    if (!changed && count == m_ActiveStateCount)
        return true;
    m_ActiveStateCount = count;
    for (size_t t = 0; t < m_BoundCurves.size(); ++t)
    {
        uint32_t mask = 0;
        for (int j = 0; j < count; ++j)
        {
            const std::vector<const void*>& curves = m_ActiveStates[j]->GetCurves();
            // A state's curve list can be shorter than the list of targets, and a null entry means
            // it has no curve for this one.
            if (t < curves.size() && curves[t])
                mask |= 1u << j;
        }
        m_BoundCurves[t].activeMask = mask;
    }
    return true;
}

// Needs a RebuildActiveStates that returned true beforehand, as it reads the active list and the
// masks made there. Layers, times and curve arrays are fetched once per state, so the loop over
// targets can work on local arrays.
void Animation::BlendOptimized()
{
    const int count = m_ActiveStateCount;
    float raw[kMaxActiveStates];
    int layers[kMaxActiveStates];
    float weights[kMaxActiveStates];
    float times[kMaxActiveStates];
    const void* const* curvesOf[kMaxActiveStates];
    for (int j = 0; j < count; ++j)
    {
        layers[j] = m_ActiveStates[j]->GetLayer();
        times[j] = m_ActiveStates[j]->GetWrappedTime();
        curvesOf[j] = m_ActiveStates[j]->GetCurves().data();
    }
    // Empty masks are skipped before the comparison, so zero cannot match and the first target
    // that gets there computes the weights.
    uint32_t previousMask = 0;
    AwakeRun awake;
    for (size_t t = 0; t < m_BoundCurves.size(); ++t)
    {
        const LegacyCurveTarget& target = m_BoundCurves[t];
        const uint32_t kind = target.kind & kLegacyKindMask;
        const uint32_t mask = target.activeMask;
        if (kind == kLegacyUnbound || mask == 0)
            continue;
        if (mask != previousMask)
        {
            // A state without a curve for this target is marked -1, so its weight goes to the
            // states that do have one. Following targets with the same mask reuse the result.
            for (int j = 0; j < count; ++j)
                raw[j] = (mask & (1u << j)) ? m_ActiveStates[j]->GetWeight() : -1.0f;
            CalculateLayerWeights(raw, layers, count, weights);
            previousMask = mask;
        }
        // Tells BlendAdditive to add to the value written here instead of starting from the bind
        // pose.
        m_WrittenThisSample[t] = 1;
        if (kind == kLegacyPosition)
        {
            // Most curves move a transform: summed without the general accumulator.
            *static_cast<Vector3f*>(target.targetAddress) = SumPositions(mask, curvesOf, t, times, weights);
            continue;
        }
        Accumulator sum;
        for (uint32_t bits = mask; bits; bits &= bits - 1)
        {
            const int j = __builtin_ctz(bits);
            sum.Add(kind, curvesOf[j][t], times[j], weights[j]);
        }
        sum.Write(target, kind, awake);
    }
}

// Has no limit on the number of states because it uses no masks: it tests every state and computes
// the weights anew for each bound target. States that take no part stay in the arrays with -1, so
// index j matches m_States throughout.
void Animation::BlendGeneric()
{
    const size_t count = m_States.size();
    ScopedTempBuffer rawBuffer(sizeof(float) * count);
    ScopedTempBuffer layerBuffer(sizeof(int) * count);
    ScopedTempBuffer weightBuffer(sizeof(float) * count);
    float* raw = static_cast<float*>(rawBuffer.Get());
    int* layers = static_cast<int*>(layerBuffer.Get());
    float* weights = static_cast<float*>(weightBuffer.Get());
    for (size_t j = 0; j < count; ++j)
        layers[j] = m_States[j]->GetLayer();
    AwakeRun awake;
    for (size_t t = 0; t < m_BoundCurves.size(); ++t)
    {
        const LegacyCurveTarget& target = m_BoundCurves[t];
        const uint32_t kind = target.kind & kLegacyKindMask;
        if (kind == kLegacyUnbound)
            continue;
        for (size_t j = 0; j < count; ++j)
        {
            const AnimationState& state = *m_States[j];
            const std::vector<const void*>& curves = m_States[j]->GetCurves();
            const bool takesPart = Blends(state, 0) && t < curves.size() && curves[t];
            raw[j] = takesPart ? state.GetWeight() : -1.0f;
        }
        CalculateLayerWeights(raw, layers, int(count), weights);
        Accumulator sum;
        bool contributed = false;
        for (size_t j = 0; j < count; ++j)
        {
            // A non-negative raw weight also proves that the curve exists, so the lookup below
            // needs no second test. If no state is left, the target keeps its value and stays
            // unmarked.
            if (raw[j] < 0 || weights[j] <= kBlendEpsilon)
                continue;
            sum.Add(kind, m_States[j]->GetCurves()[t], m_States[j]->GetWrappedTime(), weights[j]);
            contributed = true;
        }
        if (!contributed)
            continue;
        sum.Write(target, kind, awake);
        m_WrittenThisSample[t] = 1;
    }
}

// Must run after one of the blending passes, since it builds on their values and on
// m_WrittenThisSample. Rotations are multiplied in the order of m_States, so that order affects
// the result.
void Animation::BlendAdditive()
{
    bool any = false;
    for (const AnimationState* state : m_States)
        any = any || Blends(*state, 1);
    if (!any)
        return;
    for (size_t t = 0; t < m_BoundCurves.size(); ++t)
    {
        const LegacyCurveTarget& target = m_BoundCurves[t];
        const uint32_t kind = target.kind & kLegacyKindMask;
        // Limits additive states to transform values. The range test relies on the position, scale
        // and rotation kinds being consecutive enumerators.
        if (kind < kLegacyPosition || kind > kLegacyEulerRotation)
            continue;
        // What no blending state wrote starts from its bound pose, so that it does not drift.
        const float* pose = &m_BindPose[t * 4];
        // The bind pose has four floats per target: x, y and z for a position or scale, all four
        // for a rotation.
        const bool fromPose = !m_WrittenThisSample[t];
        Vector3f vector = fromPose ? Vector3f(pose[0], pose[1], pose[2]) : *static_cast<Vector3f*>(target.targetAddress);
        Quaternionf rotation = fromPose ? Quaternionf(pose[0], pose[1], pose[2], pose[3])
                                        : *static_cast<Quaternionf*>(target.targetAddress);
        bool touched = false;
        for (AnimationState* state : m_States)
        {
            const std::vector<const void*>& curves = state->GetCurves();
            if (!(Blends(*state, 1) && t < curves.size() && curves[t]))
                continue;
            // Additive weights are clamped to 0 to 1 but not shared out by CalculateLayerWeights,
            // so two states of weight 1 both add their full change.
            const float w = std::min(std::max(state->GetWeight(), 0.0f), 1.0f);
            const void* curve = curves[t];
            const float time = state->GetWrappedTime();
            touched = true;
            if (kind == kLegacyPosition || kind == kLegacyScale)
            {
                const Vector3AnimationCurve& c = static_cast<const Vector3Curve*>(curve)->curve;
                // Adds the change since the first key, not the value itself: a curve that starts
                // at 2 and is now at 5 adds 1.5 at weight 0.5.
                vector += (c.Evaluate(time) - c.GetKey(0).value) * w;
                continue;
            }
            // The change in the frame of the first key: the first rotation times this delta gives
            // the current one.
            Quaternionf delta = Conjugate(FirstRotation(kind, curve)) * SampleRotation(kind, curve, time);
            // With w not negative, the interpolation from the identity below takes the shorter way
            // round.
            if (delta.w < 0)
                delta = -delta;
            // A normalised linear step from the identity towards delta: w = 0 gives (0, 0, 0, 1),
            // w = 1 gives delta itself.
            delta = NormalizeOrIdentity(Quaternionf(w * delta.x, w * delta.y, w * delta.z, w * (delta.w - 1) + 1));
            rotation = rotation * delta;
        }
        if (!touched)
            continue;
        if (kind == kLegacyPosition || kind == kLegacyScale)
        {
            *static_cast<Vector3f*>(target.targetAddress) = vector;
            if (kind == kLegacyScale)
                static_cast<Transform*>(target.targetObject)->UpdateScaleKind();
        }
        else
            *static_cast<Quaternionf*>(target.targetAddress) = NormalizeOrIdentity(rotation);
    }
}
