#pragma once
// Bakes an AnimationClip's curves into its Kinevo muscle constant and bindings, and writes the
// key stream of streamed clip curves, for the sample data, the tests, the fuzz seeds and the
// benchmarks.
#include <cstdint>
#include <vector>

class AnimationClip;

namespace animatorbuilder
{
/// One cubic segment of a streamed curve from its time on: ((k1·d + k2)·d + k3)·d + k4.
struct StreamedKey
{
    uint32_t curve = 0;
    float time = 0;
    float coefficients[4] = {0, 0, 0, 0};
};

/// The stream of the keys: one frame per distinct time in ascending order (keys of one time
/// in the order given), then a closing frame at +inf without keys.
std::vector<uint32_t> WriteStreamedClipData(const std::vector<StreamedKey>& keys);

/// Transform channels of a transform binding's attribute.
enum TransformChannel : uint32_t
{
    kPositionChannel = 1,
    kRotationChannel = 2,
    kScaleChannel = 3,
    kEulerChannel = 4,
};

/// The clip's position, Euler, scale and float curves as its muscle constant (in the clip's
/// blob allocator) and "genericBindings": one binding per curve group, the groups whose keys
/// all hold one value after the others; the varying curves streamed (a frame at -inf with
/// each first value, one per key time with the segments' cubics, a closing frame at +inf),
/// the others constant; the clip's value array holds one value per curve in the same order, as
/// older layouts rebuild their bindings from it. Start and stop are the curves' key range.
/// Replaces an earlier bake.
void BuildMuscleClip(AnimationClip& clip, bool loop);
} // namespace animatorbuilder
