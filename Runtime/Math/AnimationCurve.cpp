/*
 * Evaluates keyframe curves of floats, vectors and quaternions as cubic Hermite segments. A time
 * is wrapped where needed, FindSegment picks the two keys around it, and their cubic is stored as
 * four coefficients that later times in the same span reuse without a search. Evaluate and
 * EvaluateClamped keep separate caches and write them although they are const, so calls on one
 * curve from several threads need a lock. Keys must stay sorted by time for the searches, and
 * whatever changes them must reset both caches, as the editing methods here do.
 */
#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// Per-type component access, so one implementation serves floats, vectors and quaternions.
template <class T>
struct CurveValue;

template <>
struct CurveValue<float>
{
    enum { kCount = 1 };
    static float Zero() { return 0.0f; }
    static float& At(float& v, int) { return v; }
    static float At(const float& v, int) { return v; }
    static const bool kStepAllTogether = false;
};

template <>
struct CurveValue<Vector3f>
{
    enum { kCount = 3 };
    static Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
    static float& At(Vector3f& v, int i) { return v[i]; }
    static float At(const Vector3f& v, int i) { return v[i]; }
    // Axes step independently: x can hold its value while y and z go on interpolating.
    static const bool kStepAllTogether = false;
};

template <>
struct CurveValue<Quaternionf>
{
    enum { kCount = 4 };
    // All four components are zero, not the identity, because this serves as a zero slope or
    // coefficient. An empty quaternion curve returns it as well.
    static Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
    static float& At(Quaternionf& v, int i) { return v[i]; }
    static float At(const Quaternionf& v, int i) { return v[i]; }
    // A quaternion's components only make sense together: one stepped component steps all four.
    static const bool kStepAllTogether = true;
};

// A slope of positive infinity on either side of the segment marks the component as stepped;
// negative infinity does not.
template <class T>
bool IsStepped(const T& outSlope, const T& inSlope, int component)
{
    typedef CurveValue<T> V;
    return V::At(outSlope, component) == kInfinity || V::At(inSlope, component) == kInfinity;
}

template <class T>
bool AnyStepped(const T& outSlope, const T& inSlope)
{
    for (int i = 0; i < CurveValue<T>::kCount; ++i)
        if (IsStepped(outSlope, inSlope, i))
            return true;
    return false;
}

template <class T>
T EvaluateCache(const typename AnimationCurveTpl<T>::Cache& cache, float time)
{
    typedef CurveValue<T> V;
    // Time counts from the start of the cached span, which keeps the numbers small. The nested
    // form equals a*t^3 + b*t^2 + c*t + d.
    float t = time - cache.time;
    T r;
    for (int i = 0; i < V::kCount; ++i)
    {
        float a = V::At(cache.coeff[0], i), b = V::At(cache.coeff[1], i);
        float c = V::At(cache.coeff[2], i), d = V::At(cache.coeff[3], i);
        V::At(r, i) = d + t * (c + t * (b + t * a));
    }
    return r;
}

// The time repeated into [first, last); a zero-length range stays at first.
float RepeatTime(float t, float first, float last)
{
    float range = last - first;
    if (!(range > 0.0f))
        return first;
    // Using floor rather than truncation makes times before first wrap forward too. In the range 2
    // to 5, both 9 and 0 become 3.
    return first + ((t - first) - range * std::floor((t - first) / range));
}

float PingPongTime(float t, float first, float last)
{
    float range = last - first;
    if (!(range > 0.0f))
        return first;
    float c = t - first;
    // A round trip lasts two ranges, over which c2 runs from -range to range; folding it with fabs
    // gives the way up and the way back. In the range 0 to 2, time 3 gives c2 = 1 and returns 1.
    float c2 = c - 2.0f * range * std::floor(c / (2.0f * range)) - range;
    return first + (range - std::fabs(c2));
}
} // namespace

template <class T>
KeyframeTpl<T>::KeyframeTpl(float inTime, const T& inValue)
    : time(inTime), value(inValue), inSlope(CurveValue<T>::Zero()), outSlope(CurveValue<T>::Zero())
{
}

template <class T>
AnimationCurveTpl<T>::AnimationCurveTpl()
    : m_PreInfinity(kInternalWrapClamp), m_PostInfinity(kInternalWrapClamp), m_RotationOrder(kOrderOrvexDefault)
{
    ResetCaches();
}

template <class T>
void AnimationCurveTpl<T>::ResetCaches() const
{
    // With both ends at infinity no time can satisfy the start <= t < end test, so the next
    // evaluation has to rebuild. Index 0 remains usable as a search hint.
    Cache* caches[2] = {&m_Cache, &m_ClampCache};
    for (Cache* c : caches)
    {
        c->index = 0;
        c->time = kInfinity;
        c->timeEnd = kInfinity;
        for (T& k : c->coeff)
            k = CurveValue<T>::Zero();
    }
}

template <class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // The inverted range leaves other ranges unchanged when it is merged with them by min and max.
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

// Finds the last key at or before the time, looking up to three keys either side of the hint
// before falling back to a binary search. The hint is the previously cached segment, so steady
// playback rarely needs the full search. With keys at 0, 1, 2 and 3 and hint 0, time 1.5 stops at
// the key at 2 and returns 1. The curve must not be empty.
template <class T>
int AnimationCurveTpl<T>::FindSegment(float time, int hint, int& left, int& right) const
{
    const int count = int(m_Curve.size());
    int found = -1;
    if (hint >= 0 && hint < count)
    {
        if (time > m_Curve[hint].time)
        {
            for (int k = hint + 1; k < count && k <= hint + 3; ++k)
                if (m_Curve[k].time > time)
                {
                    found = k - 1;
                    break;
                }
        }
        else
        {
            for (int k = hint; k >= 0 && k >= hint - 3; --k)
                if (m_Curve[k].time <= time)
                {
                    found = k;
                    break;
                }
        }
    }
    if (found < 0)
    {
        auto it = std::upper_bound(m_Curve.begin(), m_Curve.end(), time,
                                   [](float t, const KeyframeType& k) { return t < k.time; });
        // A time before every key (or NaN) still selects a real segment.
        found = std::max(int(it - m_Curve.begin()) - 1, 0);
    }
    left = found;
    // At or after the last key, left and right are the same key.
    right = std::min(found + 1, count - 1);
    return found;
}

template <class T>
void AnimationCurveTpl<T>::CalculateCache(int left, int right, float timeOffset, Cache& cache) const
{
    typedef CurveValue<T> V;
    const KeyframeType& l = m_Curve[left];
    const KeyframeType& r = m_Curve[right];
    cache.index = left;
    // The offset moves the segment to where the caller's unwrapped time lies. With keys at 0 and 2
    // repeating, time 5 wraps to 1 with offset 4, so the span is stored as 4 to 6 and later times
    // in it need no wrapping.
    cache.time = l.time + timeOffset;
    cache.timeEnd = r.time + timeOffset;

    float dx = r.time - l.time;
    // The floor keeps the divisions below finite when both keys are the same one, as when
    // EvaluateClamped is asked for exactly the last time.
    dx = std::max(dx, 0.0001f);
    const bool stepAll = V::kStepAllTogether && AnyStepped(l.outSlope, r.inSlope);
    for (int i = 0; i < V::kCount; ++i)
    {
        float dy = V::At(r.value, i) - V::At(l.value, i);
        float m1 = V::At(l.outSlope, i);
        float m2 = V::At(r.inSlope, i);
        float a, b, c, d = V::At(l.value, i);
        if (stepAll || IsStepped(l.outSlope, r.inSlope, i))
        {
            // With only d left, the component holds the left key's value until the next key.
            a = b = c = 0.0f;
        }
        else
        {
            // The cubic meets both key values and both slopes. For dx = 2, dy = 2 and flat slopes,
            // a = -0.5 and b = 1.5, which adds 1 at t = 1 and 2 at t = 2.
            float invDx2 = 1.0f / (dx * dx);
            a = invDx2 * (dx * m1 + dx * m2 - dy - dy) / dx;
            b = invDx2 * (dy + dy * 2.0f - dx * m1 - dx * m1 - dx * m2);
            c = m1;
        }
        V::At(cache.coeff[0], i) = a;
        V::At(cache.coeff[1], i) = b;
        V::At(cache.coeff[2], i) = c;
        V::At(cache.coeff[3], i) = d;
    }
}

template <class T>
void AnimationCurveTpl<T>::SetConstantCache(float start, float end, const T& value, int index, Cache& cache) const
{
    // The index matters even for a constant span, since the next FindSegment starts from it.
    cache.index = index;
    cache.time = start;
    cache.timeEnd = end;
    cache.coeff[0] = cache.coeff[1] = cache.coeff[2] = CurveValue<T>::Zero();
    cache.coeff[3] = value;
}

template <class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    // Needs at least one key. A time within the range, both ends included, comes back unchanged,
    // so the wrap modes act only outside it.
    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    int mode;
    if (t < first)
        mode = m_PreInfinity;
    else if (t > last)
        mode = m_PostInfinity;
    else
        return t;
    if (mode == kInternalWrapClamp)
        return t < first ? first : last;
    if (mode == kInternalWrapPingPong)
        return PingPongTime(t, first, last);
    return RepeatTime(t, first, last);
}

template <class T>
T AnimationCurveTpl<T>::EvaluateWithoutCache(float time) const
{
    typedef CurveValue<T> V;
    float t = WrapTime(time);
    int left, right;
    FindSegment(t, m_Cache.index, left, right);
    const KeyframeType& l = m_Curve[left];
    const KeyframeType& r = m_Curve[right];

    float dx = r.time - l.time;
    // If both keys coincide in time, u and scale stay 0 and the blend below reduces to the left
    // key's value.
    float u = 0.0f, scale = 0.0f;
    if (dx != 0.0f)
    {
        u = (t - l.time) / dx;
        scale = dx;
    }
    const float u2 = u * u, u3 = u2 * u;
    const bool stepAll = V::kStepAllTogether && AnyStepped(l.outSlope, r.inSlope);
    T result;
    for (int i = 0; i < V::kCount; ++i)
    {
        if (stepAll || IsStepped(l.outSlope, r.inSlope, i))
        {
            V::At(result, i) = V::At(l.value, i);
            continue;
        }
        // Slopes are per unit of time while u runs from 0 to 1, so they are scaled by the segment
        // length. At u = 0.5 both key values weigh 0.5.
        float m0 = scale * V::At(l.outSlope, i);
        float m1 = scale * V::At(r.inSlope, i);
        V::At(result, i) = V::At(r.value, i) * (3.0f * u2 - 2.0f * u3) + m1 * (u3 - u2) +
                           m0 * (u + (u3 - 2.0f * u2)) + V::At(l.value, i) * (2.0f * u3 - 3.0f * u2 + 1.0f);
    }
    return result;
}

template <class T>
T AnimationCurveTpl<T>::Evaluate(float t) const
{
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    // The end is exclusive, so a time on a key belongs to the segment that starts there. Testing
    // the cache before the empty curve works because a reset cache matches nothing.
    if (t >= m_Cache.time && t < m_Cache.timeEnd)
        return EvaluateCache<T>(m_Cache, t);
    if (m_Curve.empty())
        return CurveValue<T>::Zero();

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    const float wrapped = RepeatTime(t, first, last);
    int left, right;
    // The last key's own time already counts as outside. With keys at 0 and 2 and repeat, time 2
    // therefore gives the value at 0, whereas EvaluateClamped gives the value at 2.
    if (t >= last)
    {
        if (m_PostInfinity == kInternalWrapRepeat)
        {
            // Rounding in RepeatTime can land slightly outside the keys, so the result is held
            // within them.
            float s = std::min(std::max(first, wrapped), last);
            FindSegment(s, m_Cache.index, left, right);
            CalculateCache(left, right, t - s, m_Cache);
        }
        else if (m_PostInfinity == kInternalWrapClamp)
        {
            SetConstantCache(last, kInfinity, m_Curve.back().value, int(m_Curve.size()) - 1, m_Cache);
        }
        else
        {
            // A mirrored time can run backwards, which shifting a cached segment cannot express.
            // It is evaluated directly and the cache stays as it was.
            return EvaluateWithoutCache(t);
        }
    }
    else if (t < first)
    {
        if (m_PreInfinity == kInternalWrapRepeat)
        {
            FindSegment(wrapped, m_Cache.index, left, right);
            CalculateCache(left, right, t - wrapped, m_Cache);
        }
        else if (m_PreInfinity == kInternalWrapClamp)
        {
            // The span starts 1000 before the requested time, so nearby earlier times hit the
            // cache too: t = -5 with first = 0 covers -1005 up to 0.
            SetConstantCache(t - 1000.0f, first, m_Curve.front().value, 0, m_Cache);
        }
        else
        {
            return EvaluateWithoutCache(t);
        }
    }
    else
    {
        FindSegment(t, m_Cache.index, left, right);
        CalculateCache(left, right, 0.0f, m_Cache);
    }
    return EvaluateCache<T>(m_Cache, t);
}

template <class T>
T AnimationCurveTpl<T>::EvaluateClamped(float t) const
{
    if (m_Curve.size() == 1)
        return m_Curve[0].value;
    if (t >= m_ClampCache.time && t < m_ClampCache.timeEnd)
        return EvaluateCache<T>(m_ClampCache, t);
    if (m_Curve.empty())
        return CurveValue<T>::Zero();

    const float first = m_Curve.front().time;
    const float last = m_Curve.back().time;
    if (t > last)
    {
        SetConstantCache(last, kInfinity, m_Curve.back().value, int(m_Curve.size()) - 1, m_ClampCache);
    }
    else if (t < first)
    {
        SetConstantCache(t - 1000.0f, first, m_Curve.front().value, 0, m_ClampCache);
    }
    else
    {
        int left, right;
        FindSegment(t, m_ClampCache.index, left, right);
        // At exactly the last key this span has zero length and never matches again, but its d
        // still gives the last key's value for this call.
        CalculateCache(left, right, 0.0f, m_ClampCache);
    }
    return EvaluateCache<T>(m_ClampCache, t);
}

// Inserts the key in time order and returns its index, or -1 with the keys unchanged if one has
// exactly that time. Adding time 2 to keys at 0, 1 and 3 returns 2.
template <class T>
int AnimationCurveTpl<T>::AddKey(const KeyframeType& key)
{
    ResetCaches();
    auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                               [](const KeyframeType& k, float t) { return k.time < t; });
    if (it != m_Curve.end() && it->time == key.time)
        return -1;
    it = m_Curve.insert(it, key);
    return int(it - m_Curve.begin());
}

template <class T>
void AnimationCurveTpl<T>::EraseKeys(size_t first, size_t last)
{
    ResetCaches();
    // The range is half-open and cut to the curve's size: with five keys, (3, 10) removes keys 3
    // and 4, and a range that is empty after the cut removes none.
    last = std::min(last, m_Curve.size());
    if (first >= last)
        return;
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
}

// Drops keys whose time or value is NaN or infinite. Slopes are left out of the test because an
// infinite one is the mark of a stepped segment.
template <class T>
void AnimationCurveTpl<T>::RemoveInvalidKeys()
{
    auto invalid = [](const KeyframeType& k) {
        if (!std::isfinite(k.time))
            return true;
        for (int i = 0; i < CurveValue<T>::kCount; ++i)
            if (!std::isfinite(CurveValue<T>::At(k.value, i)))
                return true;
        return false;
    };
    m_Curve.erase(std::remove_if(m_Curve.begin(), m_Curve.end(), invalid), m_Curve.end());
    ResetCaches();
}

// Slopes are value per time, so they are divided as the times are multiplied: a factor of 2 halves
// them and keeps the shape. The factor must be positive, since zero would divide by zero and a
// negative one would reverse the key order.
template <class T>
void AnimationCurveTpl<T>::ScaleTime(float factor)
{
    typedef CurveValue<T> V;
    for (KeyframeType& k : m_Curve)
    {
        k.time *= factor;
        for (int i = 0; i < V::kCount; ++i)
        {
            V::At(k.inSlope, i) /= factor;
            V::At(k.outSlope, i) /= factor;
        }
    }
    ResetCaches();
}

// The template bodies are in this source file, so other files can link only against the types
// instantiated here. A further type needs its own CurveValue as well as lines here.
template struct KeyframeTpl<float>;
template struct KeyframeTpl<Vector3f>;
template struct KeyframeTpl<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
