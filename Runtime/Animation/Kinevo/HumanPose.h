#pragma once
// The humanoid pose as the animation graph carries it (root, four IK goals, look-at, two hands,
// 52 muscle values, 7 translation values) and the arithmetic every user of it shares. The
// operations touch the transform-and-value part: the root and goal transforms and the muscle,
// finger and translation values; look-at, goal weights and hints and the hands' grab fields
// are left alone unless an operation says otherwise.
#include <cstdint>

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Animation/Kinevo/Human.h"

namespace kinevo
{
inline constexpr int kHumanGoalCount = HumanPose::kGoalCount;
inline constexpr int kHumanTDoFCount = HumanPose::kTDoFCount;
static_assert(HumanPose::kDoFCount == kHumanMuscleCount && HandPose::kDoFCount == kHandMuscleCount,
              "pose value counts");

/// Bits of a HumanPoseMask: bit n is bit n % 32 of word n / 32.
enum HumanPoseMaskBit
{
    kMaskRootBit = 0,
    kMaskFirstMuscleBit = 1,   // muscle i is bit 1 + i
    kMaskFirstGoalBit = 53,    // goal g is bit 53 + g
    kMaskLeftHandBit = 57,
    kMaskRightHandBit = 58,
    kMaskFirstTDoFBit = 59,    // translation value i is bit 59 + i
    kMaskBitCount = 66,
};

inline bool HumanPoseMaskTest(const HumanPoseMask& mask, int bit)
{
    const uint32_t word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
    return (word >> (bit & 31)) & 1u;
}
inline void HumanPoseMaskSet(HumanPoseMask& mask, int bit, bool on)
{
    uint32_t& word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
    const uint32_t b = 1u << (bit & 31);
    word = on ? (word | b) : (word & ~b);
}
/// Words 0 and 1 all ones, word 2 = 3: every element of a pose.
HumanPoseMask FullHumanPoseMask();

/// Every field to rest: identities, zero values, look-at, goal weights, hints and hands too.
void HumanPoseReset(HumanPose& pose);
/// The grab transform identity, the finger values and the four hand scalars 0.
void HandPoseReset(HandPose& pose);
void HandPoseCopyFingerValues(const HandPose& source, HandPose& destination);

/// Root and goal transforms identity; muscle, finger and translation values 0.
void HumanPoseClear(HumanPose& pose);
enum HumanPoseCopyFlags
{
    kHumanPoseCopyValuesOnly = 1, // root and goal transforms not copied
};
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, uint32_t flags);
/// Selected elements copied, the others reset.
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
/// a composed with b. The destination may be a: everything is read before it is written.
void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
/// The difference of a from b.
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
void HumanPoseWeight(HumanPose& destination, const HumanPose& source, float weight);
/// Left and right exchanged, in place.
void HumanPoseMirror(HumanPose& pose);
/// An empty accumulator: zero rotations, so the first input sets the sign.
void HumanPoseClearForBlend(HumanPose& pose);
void HumanPoseBlendAccumulate(HumanPose& accumulator, const HumanPose& source, float weight);
/// The weight missing to 1 becomes an identity rotation.
void HumanPoseBlendFinish(HumanPose& accumulator, const float* weightSum);
/// Resets the elements the mask leaves out.
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
/// Nothing unless weight > 0 (a NaN weight does nothing).
void HumanPoseBlendOverride(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);
void HumanPoseBlendAdditive(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask, float weight);
/// The values of a missing neck, chest or shoulder move onto their neighbours.
void HumanPoseFoldMissingBones(const Human& human, HumanPose& pose);
} // namespace kinevo
