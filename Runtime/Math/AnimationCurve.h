#pragma once
// Keyframe curves of floats, vectors and quaternions: cubic Hermite segments evaluated through a
// one-segment polynomial cache. The float curve also wraps time before and after its keys.
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Math/Vector3.h"

template <class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    /// Every field 0; inline, so that growing a key array before a block read stays a fill.
    KeyframeTpl() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
    /// Both slopes 0.
    KeyframeTpl(float time, const T& value);

    /// Instantiated by the transfer kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

typedef KeyframeTpl<float> Keyframe;
static_assert(sizeof(KeyframeTpl<float>) == 16, "float keyframe layout");
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40, "vector keyframe layout");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52, "quaternion keyframe layout");

enum InternalWrapMode
{
    kInternalWrapPingPong = 0,
    kInternalWrapRepeat = 1,
    kInternalWrapClamp = 2,
};

template <class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> KeyframeType;
    typedef std::vector<KeyframeType, stl_allocator<KeyframeType, kMemAnimation>> KeyframeContainer;

    /// Polynomial of one segment: v(t) = d + t(c + t(b + t a)), t measured from `time`.
    struct Cache
    {
        int index;
        float time;
        float timeEnd;
        T coeff[4]; ///< a, b, c, d
    };

    AnimationCurveTpl();

    /// Cached evaluation with the pre- and post-wrap modes; 0 without keys.
    T Evaluate(float time) const;
    /// Evaluation clamped to the key range whatever the wrap modes; needs at least one key
    /// (without keys every component is 0).
    T EvaluateClamped(float time) const;

    /// (first key time, last key time), or (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;

    /// Inserts in time order; -1 and nothing added when a key has exactly that time.
    int AddKey(const KeyframeType& key);
    /// Removes the keys in [first, last).
    void EraseKeys(size_t first, size_t last);
    /// Removes keys whose time or value is infinite or NaN; callers run it after changing keys.
    void RemoveInvalidKeys();
    /// Times multiplied by factor and slopes divided by it.
    void ScaleTime(float factor);
    void ResetCaches() const;

    int GetKeyCount() const { return int(m_Curve.size()); }
    const KeyframeType& GetKey(int index) const { return m_Curve[index]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }
    /// Direct access for loaders; run ResetCaches and RemoveInvalidKeys after changing keys.
    KeyframeContainer& GetKeysForWriting() { return m_Curve; }

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode) { m_PreInfinity = mode; ResetCaches(); }
    void SetPostInfinity(int mode) { m_PostInfinity = mode; ResetCaches(); }
    RotationOrder GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(RotationOrder order) { m_RotationOrder = order; }

    /// The caches, exposed for tests and diagnostics.
    const Cache& GetSegmentCache() const { return m_Cache; }
    const Cache& GetClampCache() const { return m_ClampCache; }

    /// Instantiated by the transfer kinds.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    int FindSegment(float time, int hint, int& left, int& right) const;
    void CalculateCache(int left, int right, float timeOffset, Cache& cache) const;
    void SetConstantCache(float start, float end, const T& value, int index, Cache& cache) const;
    T EvaluateWithoutCache(float time) const;
    float WrapTime(float time) const;

    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int m_PreInfinity;
    int m_PostInfinity;
    RotationOrder m_RotationOrder;
};

typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> Vector3AnimationCurve;
typedef AnimationCurveTpl<Quaternionf> QuaternionAnimationCurve;

extern template struct KeyframeTpl<float>;
extern template struct KeyframeTpl<Vector3f>;
extern template struct KeyframeTpl<Quaternionf>;
extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
