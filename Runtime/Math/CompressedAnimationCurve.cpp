/*
 * Packs the keys of a quaternion curve into three bit vectors and rebuilds them. Times become
 * differences between whole hundredths, which the reader sums up again. Slopes form one flat
 * array: four in-slope floats per key, then, if stored, a second block with the out-slopes. No
 * flag records which layout was used; the reader infers it from the ratio of slope count to key
 * count.
 */
#include "Runtime/Math/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kSlopeBits = 6;
}

void CompressedAnimationCurve::FromQuaternionCurve(const QuaternionCurve& source)
{
    const QuaternionAnimationCurve::KeyframeContainer& keys = source.curve.GetKeys();
    const int count = int(keys.size());

    // Times as hundredths from the earliest of 0 and the first key; negative times come
    // back shifted to start at 0.
    float shift = 0.0f;
    for (const auto& key : keys)
        shift = std::min(shift, key.time);
    dynamic_array<uint32_t> deltas(kMemTempAlloc);
    deltas.resize_uninitialized(size_t(count));
    uint32_t previous = 0;
    for (int i = 0; i < count; ++i)
    {
        const float hundredths = (keys[i].time - shift) * 100.0f;
        // Nearest hundredth: truncating would turn 0.29 (28.99999 in floats) into 0.28.
        const uint32_t u = hundredths > 0.0f ? uint32_t(hundredths + 0.5f) : 0u;
        // Keys at -0.5, 0 and 0.29 give hundredths 0, 50 and 79, so deltas 0, 50 and 29. Keys must
        // be in ascending time order, or the unsigned difference wraps to a huge number.
        deltas[i] = u - previous;
        previous = u;
    }
    m_Times.Pack(deltas.data(), count);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(count));
    // Out-slopes are stored only when some in-slope is not a number; otherwise the
    // in-slopes serve as out-slopes too.
    bool sameSlopes = true;
    for (int i = 0; i < count; ++i)
    {
        values[i] = keys[i].value;
        for (int c = 0; c < 4; ++c)
            sameSlopes = sameSlopes && !std::isnan(keys[i].inSlope[c]);
    }
    m_Values.Pack(values.data(), count);

    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(size_t(count) * (sameSlopes ? 4 : 8));
    for (int i = 0; i < count; ++i)
    {
        for (int c = 0; c < 4; ++c)
        {
            slopes[size_t(i) * 4 + c] = keys[i].inSlope[c];
            if (!sameSlopes)
                slopes[size_t(count + i) * 4 + c] = keys[i].outSlope[c];
        }
    }
    m_Slopes.Pack(slopes.data(), 1, sizeof(float), int(slopes.size()), kSlopeBits, false);

    m_PreInfinity = source.curve.GetPreInfinity();
    m_PostInfinity = source.curve.GetPostInfinity();
    m_Path = source.path;
}

void CompressedAnimationCurve::ToQuaternionCurve(QuaternionCurve& destination) const
{
    QuaternionAnimationCurve::KeyframeContainer& keys = destination.curve.GetKeysForWriting();
    const uint32_t count = m_Times.Count();
    const uint32_t slopeCount = m_Slopes.Count();
    // Integer division drops a remainder, so the product is compared as well: 3 keys with 14
    // slopes give 4 per key, but 12 is not 14.
    const uint64_t perKey = count ? uint64_t(slopeCount) / count : 0;
    const bool consistent = m_Times.IsConsistent() && m_Values.IsConsistent() && m_Slopes.IsConsistent() &&
                            m_Values.Count() == count && uint64_t(slopeCount) == perKey * count &&
                            (perKey == 4 || perKey == 8);
    // Cleared before the check, so inconsistent data leaves no old keys behind; wrap modes and
    // path are still copied.
    keys.clear();
    if (consistent && count)
    {
        keys.resize(count);
        dynamic_array<uint32_t> deltas(kMemTempAlloc);
        deltas.resize_uninitialized(count);
        m_Times.Unpack(deltas.data());
        dynamic_array<Quaternionf> values(kMemTempAlloc);
        values.resize_uninitialized(count);
        m_Values.Unpack(values.data());
        dynamic_array<float> slopes(kMemTempAlloc);
        slopes.resize_uninitialized(slopeCount);
        m_Slopes.Unpack(slopes.data(), 1, sizeof(float));

        const bool separateOut = perKey == 8;
        uint32_t sum = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Summing integers and scaling once per key keeps rounding errors from accumulating
            // along the curve.
            sum += deltas[i];
            keys[i].time = float(double(sum) * 0.01);
            keys[i].value = values[i];
            for (int c = 0; c < 4; ++c)
            {
                keys[i].inSlope[c] = slopes[size_t(i) * 4 + c];
                // Out-slopes start after all in-slopes: with 3 keys, those of key 1 begin at (3 +
                // 1) * 4 = 16.
                keys[i].outSlope[c] = separateOut ? slopes[size_t(count + i) * 4 + c] : keys[i].inSlope[c];
            }
        }
    }
    // The setters also reset the curve's caches, which could still describe segments of the
    // replaced keys.
    destination.curve.SetPreInfinity(m_PreInfinity);
    destination.curve.SetPostInfinity(m_PostInfinity);
    destination.path = m_Path;
}
