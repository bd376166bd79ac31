/*
 * Bakes the editable curves of an AnimationClip into its muscle clip constant. BuildMuscleClip
 * finds the time range, makes a CurveGroup of each curve that has keys, and moves the varying
 * groups ahead of the constant ones. That order numbers what follows: the bindings, streamed keys,
 * constant values, human curve indices, value array and start and stop values share one curve
 * sequence, so none can be reordered alone. WriteStreamedClipData packs the varying curves' keys
 * into words, and the stored size is measured at the end.
 */
#include "Tools/AnimatorBuilder/ClipBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Kinevo/HumanClipMotion.h"
#include "Runtime/Animation/Kinevo/HumanCurveNames.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Tools/AnimatorBuilder/BlobSizing.h"

namespace animatorbuilder
{
namespace
{
// The float's bit pattern, copied rather than cast to keep within the aliasing rules. Comparing
// words is stricter than comparing floats: 0 and -0 differ.
uint32_t Word(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

/// A humanoid clip's body and feet at its start, and its start pose relative to its stop:
/// the loop seam and the stop transforms are made of them.
void SetHumanStartAndDelta(kinevo::ClipMuscleConstant& constant, const std::vector<float>& startValues,
                           const std::vector<float>& stopValues)
{
    // A clip in which no human curve was bound has no index of 0 or more, and keeps its default
    // start and delta.
    if (std::none_of(std::begin(constant.m_IndexArray), std::end(constant.m_IndexArray),
                     [](int32_t curve) { return curve >= 0; }))
        return;
    kinevo::HumanPose start, stop;
    kinevo::HumanPoseReset(start);
    kinevo::HumanPoseReset(stop);
    // Both value lists must be in the clip's curve order, because the poses are picked out of them
    // through the constant's index array.
    kinevo::HumanPoseFromValues(constant, startValues.data(), uint32_t(startValues.size()), start);
    kinevo::HumanPoseFromValues(constant, stopValues.data(), uint32_t(stopValues.size()), stop);
    constant.m_StartX = start.m_RootX;
    constant.m_LeftFootStartX = start.m_GoalArray[0].m_X;
    constant.m_RightFootStartX = start.m_GoalArray[1].m_X;
    kinevo::HumanPoseSub(constant.m_DeltaPose, start, stop);
}

uint32_t Hash(const char* text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

// This overload and the next let MakeGroup treat float and vector curves alike; a float has a
// single component, so the index is ignored.
float Component(float v, int)
{
    return v;
}

float Component(const Vector3f& v, int i)
{
    return v[i];
}

/// One curve group: its binding and, per component, the keys as stream segments.
struct CurveGroup
{
    // Starts out true and is cleared by the first key that differs in any component, which sends
    // the whole group to the streamed clip.
    GenericBinding binding;
    uint32_t valueID = 0; ///< its values' m_ID: the path of a transform, else the attribute's hash
    bool constant = true;
    std::vector<float> values;                      ///< the constant's values, one per component
    std::vector<std::vector<StreamedKey>> segments; ///< per component, curve index still unset
    std::vector<float> startValues, stopValues;
};

// The curve needs at least one key, since key 0 is read unconditionally; BuildMuscleClip skips
// empty curves. The start and stop are the clip's, not the curve's.
template <class T>
CurveGroup MakeGroup(const AnimationCurveTpl<T>& curve, int components, const GenericBinding& binding,
                     float start, float stop)
{
    CurveGroup group;
    group.binding = binding;
    const int n = curve.GetKeyCount();
    for (int c = 0; c < components; ++c)
    {
        // Each key is compared with the first by its bits. With keys (0, 1, 0) and (0, 2, 0) only
        // y changes, yet all three components are streamed, which keeps a vector's curves next to
        // each other.
        const float first = Component(curve.GetKey(0).value, c);
        for (int i = 1; i < n; ++i)
            if (Word(Component(curve.GetKey(i).value, c)) != Word(first))
                group.constant = false;
        group.values.push_back(first);
        // The clip's range can reach beyond this curve's own keys when another curve starts
        // earlier or ends later, so these times may lie outside them.
        group.startValues.push_back(Component(curve.EvaluateClamped(start), c));
        group.stopValues.push_back(Component(curve.EvaluateClamped(stop), c));
    }
    group.segments.resize(size_t(components));
    for (int c = 0; c < components; ++c)
    {
        // A curve of n keys gives n + 1 records per component: one that holds the first value
        // before the first key, n - 1 cubics, and one that holds the last value. Three keys give
        // four records.
        std::vector<StreamedKey>& keys = group.segments[size_t(c)];
        // Earlier than any time sampled, yet finite: at -inf the zero coefficients would
        // meet an infinite distance and give NaN.
        StreamedKey before;
        before.time = -std::numeric_limits<float>::max();
        // Coefficient 3 is the constant term, so a record with only this one set holds its value.
        before.coefficients[3] = Component(curve.GetKey(0).value, c);
        keys.push_back(before);
        for (int i = 0; i < n; ++i)
        {
            StreamedKey key;
            key.time = curve.GetKey(i).time;
            if (i + 1 < n)
            {
                // The curve's own cubic of the segment, as its clamped evaluation caches it.
                curve.EvaluateClamped(0.5f * (key.time + curve.GetKey(i + 1).time));
                // Valid only after the evaluation above, whose midpoint time lies inside this
                // segment and makes the curve cache its cubic. Reading the cache first would give
                // the coefficients of whatever was evaluated before.
                const typename AnimationCurveTpl<T>::Cache& cache = curve.GetClampCache();
                for (int k = 0; k < 4; ++k)
                    key.coefficients[k] = Component(cache.coeff[k], c);
            }
            else
                key.coefficients[3] = Component(curve.GetKey(i).value, c);
            keys.push_back(key);
        }
    }
    return group;
}

// Class 4 is what WriteValueArray later tests to tell transform curves from the rest. The custom
// type carries the rotation order of Euler curves and is 0 for the others.
GenericBinding TransformBinding(const EngineString& path, uint32_t channel, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = Hash(path.c_str());
    binding.attribute = channel;
    binding.classID = 4;
    binding.customType = customType;
    return binding;
}

// The built-in names of the binding types (their index in the built-in name table).
constexpr int32_t kPositionXName = 92, kScaleXName = 99, kDynamicCurveName = 102;
// Value kinds of a ValueConstant.
constexpr uint32_t kFloatValue = 1, kPositionValue = 6, kScaleValue = 8;

/// One value per curve, in the curves' order, as older layouts rebuild the bindings from them:
/// a position or a scale is three values from its X name on; every other curve (Euler
/// components, float properties, which those layouts cannot name) is a dynamic-curve value of
/// its own, so the bindings after it stay on their curves.
void WriteValueArray(const std::vector<CurveGroup>& groups, kinevo::Clip& baked,
                     kinevo::memory::ChainedAllocator& allocator)
{
    std::vector<kinevo::ValueConstant> values;
    // A running count for each value kind, indexed by the kind itself, hence the size of
    // kScaleValue + 1.
    uint32_t counts[kScaleValue + 1] = {};
    for (const CurveGroup& group : groups)
    {
        const bool transform = group.binding.classID == 4;
        const bool position = transform && group.binding.attribute == kPositionChannel;
        const bool scale = transform && group.binding.attribute == kScaleChannel;
        for (uint32_t c = 0; c < uint32_t(group.values.size()); ++c)
        {
            kinevo::ValueConstant value;
            value.m_ID = group.valueID;
            // The Y and Z names directly follow X in the table, so the component is added to the X
            // index: a scale's Y is 99 + 1 = 100. Dynamic curves share one name.
            value.m_TypeID = kinevo::GetBindingTypeNameHash(position ? kPositionXName + int32_t(c)
                                                            : scale  ? kScaleXName + int32_t(c)
                                                                     : kDynamicCurveName);
            value.m_Type = position ? kPositionValue : scale ? kScaleValue : kFloatValue;
            // Numbered within its kind, not over the whole array: a position followed by a float
            // curve gives indices 0, 1, 2 and then 0 again.
            value.m_Index = counts[value.m_Type]++;
            values.push_back(value);
        }
    }
    kinevo::ValueArrayConstant* array = kinevo::NewBlobRecord<kinevo::ValueArrayConstant>(allocator);
    baked.m_Binding.Set(array);
    kinevo::ResizeOffsetPtrArray(array->m_ValueArray, array->m_ValueArrayCount, uint32_t(values.size()), allocator);
    std::copy(values.begin(), values.end(), array->m_ValueArray.Get());
}

void WidenRange(float time, float& start, float& stop)
{
    start = std::min(start, time);
    stop = std::max(stop, time);
}
} // namespace

// Packs keys into frames: a time word, a key count, then for each key its curve index and
// coefficients. Two keys at time 0 and one at time 1, with four coefficients each, take 12 + 7
// words, and the closing frame 2 more, 21 in all. The input may be in any order of time and is
// left unchanged.
std::vector<uint32_t> WriteStreamedClipData(const std::vector<StreamedKey>& keys)
{
    std::vector<StreamedKey> sorted = keys;
    // The sort is stable so that keys of equal time keep the order in which they came, here that
    // of their curves.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StreamedKey& a, const StreamedKey& b) { return a.time < b.time; });
    std::vector<uint32_t> words;
    for (size_t i = 0; i < sorted.size();)
    {
        size_t end = i;
        while (end < sorted.size() && sorted[end].time == sorted[i].time)
            ++end;
        words.push_back(Word(sorted[i].time));
        words.push_back(uint32_t(end - i));
        for (; i < end; ++i)
        {
            words.push_back(sorted[i].curve);
            for (float k : sorted[i].coefficients)
                words.push_back(Word(k));
        }
    }
    // A closing frame at infinity with no keys: it comes after every finite time, so a search for
    // the next frame has somewhere to stop.
    words.push_back(Word(std::numeric_limits<float>::infinity()));
    words.push_back(0);
    return words;
}

void BuildMuscleClip(AnimationClip& clip, bool loop)
{
    clip.ClearMuscleClip();
    // An inverted range marks "no keys yet", and the first time seen replaces both ends.
    float start = std::numeric_limits<float>::infinity(), stop = -start;
    auto widen = [&](const auto& curve)
    {
        if (curve.GetKeyCount() > 0)
        {
            // Only the first and last key are looked at, which relies on the keys being in time
            // order.
            WidenRange(curve.GetKey(0).time, start, stop);
            WidenRange(curve.GetKey(curve.GetKeyCount() - 1).time, start, stop);
        }
    };
    for (const auto* curves : {&clip.m_PositionCurves, &clip.m_EulerCurves, &clip.m_ScaleCurves})
        for (const Vector3Curve& curve : *curves)
            widen(curve.curve);
    for (const FloatCurve& curve : clip.m_FloatCurves)
        widen(curve.curve);
    // Still inverted means that no curve has a key; such a clip gets the range 0 to 1.
    if (start > stop)
        start = 0, stop = 1;

    std::vector<CurveGroup> groups;
    const struct
    {
        const AnimationClip::Vector3Curves* curves;
        uint32_t channel;
    } vectors[] = {{&clip.m_PositionCurves, kPositionChannel},
                   {&clip.m_EulerCurves, kEulerChannel},
                   {&clip.m_ScaleCurves, kScaleChannel}};
    // Groups are made in the order positions, Euler angles, scales, floats, and the stable
    // partition below keeps that order within the varying and the constant ones.
    for (const auto& kind : vectors)
        for (const Vector3Curve& curve : *kind.curves)
            if (curve.curve.GetKeyCount() > 0)
            {
                // Euler curves store their rotation order offset by 10, so order 4 is written as
                // 14.
                const uint8_t order = kind.channel == kEulerChannel
                                          ? uint8_t(10 + int(curve.curve.GetRotationOrder()))
                                          : uint8_t(0);
                groups.push_back(MakeGroup(curve.curve, 3, TransformBinding(curve.path, kind.channel, order),
                                           start, stop));
                groups.back().valueID = groups.back().binding.path;
            }
    for (const FloatCurve& curve : clip.m_FloatCurves)
        if (curve.curve.GetKeyCount() > 0)
        {
            // The registry's own bindings: custom types, and muscles by their human curve index.
            GenericBinding binding;
            if (const AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
                registry->MakeBinding(curve.path.c_str(), curve.classID, curve.script.GetInstanceID(),
                                      curve.attribute.c_str(), false, binding);
            else
            {
                // Without a registry the binding is just the hashed names, the class and the
                // script, with no custom type set here.
                binding.path = Hash(curve.path.c_str());
                binding.attribute = Hash(curve.attribute.c_str());
                binding.classID = uint16_t(curve.classID);
                binding.script = curve.script;
            }
            groups.push_back(MakeGroup(curve.curve, 1, binding, start, stop));
            // Taken from the attribute's name even when the registry has put something else, such
            // as a muscle index, into the binding's attribute.
            groups.back().valueID = Hash(curve.attribute.c_str());
        }
    // Varying groups first: their curves are the streamed ones, the constants follow.
    std::stable_partition(groups.begin(), groups.end(), [](const CurveGroup& g) { return !g.constant; });

    kinevo::memory::ChainedAllocator& allocator = clip.GetBlobAllocator();
    kinevo::ClipMuscleConstant* constant = kinevo::CreateDefaultClipMuscleConstant(allocator);
    kinevo::Clip* baked = kinevo::NewBlobRecord<kinevo::Clip>(allocator);
    constant->m_Clip.Set(baked);
    constant->m_StartTime = start;
    constant->m_StopTime = stop;
    constant->m_LoopTime = loop;

    std::vector<StreamedKey> keys;
    std::vector<float> constants, startValues, stopValues;
    uint32_t streamed = 0;
    clip.m_ClipBindingConstant.genericBindings.clear();
    for (const CurveGroup& group : groups)
    {
        clip.m_ClipBindingConstant.genericBindings.push_back(group.binding);
        // Human curves reach the evaluation through the index array. The varying groups come
        // first, so the streamed count is final by the first constant.
        if (IsMuscleBinding(group.binding) &&
            group.binding.attribute < uint32_t(kinevo::ClipMuscleConstant::kIndexCount))
            constant->m_IndexArray[group.binding.attribute] =
                int32_t(streamed) + (group.constant ? int32_t(constants.size()) : 0);
        // Flattened one value per component, so position i in these lists is curve i of the clip.
        startValues.insert(startValues.end(), group.startValues.begin(), group.startValues.end());
        stopValues.insert(stopValues.end(), group.stopValues.begin(), group.stopValues.end());
        // Constants get no keys. Their curve numbers start after the streamed ones: with 5
        // streamed curves, the third constant is curve 7.
        if (group.constant)
        {
            constants.insert(constants.end(), group.values.begin(), group.values.end());
            continue;
        }
        for (const std::vector<StreamedKey>& component : group.segments)
        {
            for (StreamedKey key : component)
            {
                // The curve number is set on a copy of the key. Each component is a curve of its
                // own, so a vector group takes three numbers in a row.
                key.curve = streamed;
                keys.push_back(key);
            }
            ++streamed;
        }
    }
    // With nothing streamed the record keeps its defaults; otherwise it would hold just the
    // closing frame.
    if (streamed)
    {
        const std::vector<uint32_t> words = WriteStreamedClipData(keys);
        kinevo::ResizeOffsetPtrArray(baked->m_StreamedClip.data, baked->m_StreamedClip.dataCount,
                                     uint32_t(words.size()), allocator);
        std::copy(words.begin(), words.end(), baked->m_StreamedClip.data.Get());
        baked->m_StreamedClip.curveCount = streamed;
    }
    kinevo::ResizeOffsetPtrArray(baked->m_ConstantClip.data, baked->m_ConstantClip.dataCount,
                                 uint32_t(constants.size()), allocator);
    std::copy(constants.begin(), constants.end(), baked->m_ConstantClip.data.Get());
    WriteValueArray(groups, *baked, allocator);
    // One start and stop pair per curve, streamed and constant alike, in the same order.
    kinevo::ResizeOffsetPtrArray(constant->m_ValueArrayDelta, constant->m_ValueArrayDeltaCount,
                                 uint32_t(startValues.size()), allocator);
    for (size_t i = 0; i < startValues.size(); ++i)
        constant->m_ValueArrayDelta[i] = {startValues[i], stopValues[i]};
    // Comes after the loop because it needs the finished index array and both complete value
    // lists.
    SetHumanStartAndDelta(*constant, startValues, stopValues);

    clip.m_MuscleClip = constant;
    // Last, because it measures the constant as it stands: a record or array added afterwards
    // would be missing from the size. The allocator passed is the one that holds the constant, as
    // default records for its null pointers are taken from there.
    clip.m_MuscleClipSize = ComputeBlobSize(*constant, "m_MuscleClip", "m_MuscleClipSize", allocator);
}
} // namespace animatorbuilder
