/*
 * Builds two tables that pair names with their CRC-32, one for the human curves and one for the
 * built-in names, and looks entries up by hash or index. Each table is filled once, on first use,
 * under its own once flag, and is only read after that, so lookups need no lock. The human names
 * are put together from the body's bone, muscle and finger name lists, at indices that match the
 * slot layout used to read a clip's pose. The plain name getters read those lists directly and
 * need no table.
 */
#include "Runtime/Animation/Kinevo/HumanCurveNames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Runtime/Animation/Kinevo/Human.h"
#include "Runtime/Core/Hash/CRC32.h"

namespace kinevo
{
namespace
{
// Indices into kHumanBoneNames, the first in goal order and the second in the order of the
// translation degrees of freedom. Reordering either renames curves and so changes their hashes.
const int kGoalBones[4] = {5, 6, 17, 18};
const int kTDoFBones[7] = {7, 8, 9, 1, 2, 11, 12};

// An entry's position is its index for GetBuiltinNameID, so inserting one shifts all that follow.
// The count has to match kBuiltinNameCount: a missing entry would be a null pointer and reach
// strlen.
const char* const kBuiltinNameTexts[kBuiltinNameCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W", "Result", "Min", "Max", "Value", "MinMin",
    "MinMax", "MaxMin", "MaxMax", "In", "Out", "RangeA", "RangeB", "RangeC", "RangeD", "RangeE", "WeightA",
    "WeightB", "WeightC", "WeightD", "WeightE", "OutA", "OutB", "OutC", "OutD", "OutE", "Num", "Den", "Rem",
    "DampTime", "DeltaTime", "PreviousValue", "GravityWeight", "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX",
    "RefWeight", "PivotWeight", "XI", "XO", "Condition", "StateTime", "StateSpeed", "StateExitTime",
    "DoTransition", "NextStateStartTime", "TransitionDuration", "TransitionOffset", "TransitionStartTime",
    "StateMachineWeight", "TransitionTime", "BlendWeight", "StateWeight", "StabilizeFeet", "RootX",
    "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR", "ComputeSource", "LookAt",
    "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ",
    "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT", "RootSpeedQ",
    "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX",
    "RightFootSafeX", "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ",
    "QuaternionW", "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve"};

// Keeps the curve index with its hash, since sorting by hash loses the original position.
struct HashPair
{
    uint32_t index;
    uint32_t hash;
};

// Static storage, so the pointers GetHumanCurveName returns stay valid for the rest of the
// program.
char s_HumanCurveNames[kHumanCurveCount][128];
HashPair s_HumanCurveHashes[kHumanCurveCount];
std::once_flag s_HumanCurveOnce;

BuiltinName s_BuiltinNames[kBuiltinNameCount];
std::once_flag s_BuiltinOnce;

uint32_t CRC32Of(const char* text)
{
    // The terminating zero is not part of the hash.
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

void SetName(int index, const char* a, const char* b = "", const char* c = "", const char* d = "")
{
    // Text beyond 127 characters would be cut off, and the hash would then cover the shortened
    // name.
    std::snprintf(s_HumanCurveNames[index], sizeof(s_HumanCurveNames[index]), "%s%s%s%s", a, b, c, d);
}

void BuildHumanCurveNames()
{
    const char* const fixed[14] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y",
                                   "MotionQ.z", "MotionQ.w", "RootT.x",   "RootT.y",   "RootT.z",
                                   "RootQ.x",   "RootQ.y",   "RootQ.z",   "RootQ.w"};
    for (int i = 0; i < 14; ++i)
        SetName(i, fixed[i]);
    const char* const axes[4] = {".x", ".y", ".z", ".w"};
    // Seven names per goal, three for T and four for Q. Goal 1 has T.y at 14 + 7 + 1 = 22, and
    // goal 3 ends with Q.w at 17 + 21 + 3 = 41, right before the muscles at 42.
    for (int g = 0; g < 4; ++g)
    {
        const char* bone = kHumanBoneNames[kGoalBones[g]];
        for (int a = 0; a < 3; ++a)
            SetName(14 + 7 * g + a, bone, "T", axes[a]);
        for (int a = 0; a < 4; ++a)
            SetName(17 + 7 * g + a, bone, "Q", axes[a]);
    }
    for (int m = 0; m < 52; ++m)
        SetName(42 + m, kHumanMuscleNames[m]);
    // Four values per finger, with the right hand 20 after the left: finger 2, value 3 is 94 + 8 +
    // 3 = 105 on the left and 125 on the right.
    for (int f = 0; f < 5; ++f)
        for (int d = 0; d < 4; ++d)
        {
            char tail[64];
            std::snprintf(tail, sizeof(tail), "%s.%s", kFingerNames[f], kFingerMuscleNames[d]);
            SetName(94 + 4 * f + d, "LeftHand.", tail);
            SetName(114 + 4 * f + d, "RightHand.", tail);
        }
    // The last triple ends at 134 + 18 + 2 = 154, which fills the table without a gap.
    for (int t = 0; t < 7; ++t)
        for (int a = 0; a < 3; ++a)
            SetName(134 + 3 * t + a, kHumanBoneNames[kTDoFBones[t]], "TDOF", axes[a]);
    // Runs after every name is set, as the hashes are taken from the finished texts.
    for (int i = 0; i < kHumanCurveCount; ++i)
        s_HumanCurveHashes[i] = {uint32_t(i), CRC32Of(s_HumanCurveNames[i])};
    // Stable, so names with equal hashes stay in index order and FindHumanCurveIndex returns the
    // lowest index.
    std::stable_sort(std::begin(s_HumanCurveHashes), std::end(s_HumanCurveHashes),
                     [](const HashPair& a, const HashPair& b) { return a.hash < b.hash; });
}
} // namespace

void InitHumanCurveNames()
{
    // A thread arriving during the build waits until it is finished, so no caller sees a
    // half-filled table.
    std::call_once(s_HumanCurveOnce, BuildHumanCurveNames);
}

int32_t FindHumanCurveIndex(uint32_t hash)
{
    InitHumanCurveNames();
    for (const HashPair& pair : s_HumanCurveHashes)
        if (pair.hash == hash)
            return int32_t(pair.index);
    return -1;
}

const char* GetHumanCurveName(int32_t index)
{
    InitHumanCurveNames();
    return s_HumanCurveNames[index];
}

const char* GetFingerName(int32_t finger)
{
    return kFingerNames[finger];
}

const char* GetPhalangeName(int32_t phalange)
{
    return kPhalanxNames[phalange];
}

const char* GetFingerDoFName(int32_t dof)
{
    return kFingerMuscleNames[dof];
}

const char* GetBoneName(int32_t bone)
{
    return kHumanBoneNames[bone];
}

const char* GetMuscleName(int32_t muscle)
{
    return kHumanMuscleNames[muscle];
}

int32_t GetTDoFBoneIndex(int32_t index)
{
    // Unsigned: negative indices are out of range too.
    return uint32_t(index) < 7 ? kTDoFBones[index] : -1;
}

const BuiltinName* GetBuiltinNames()
{
    std::call_once(s_BuiltinOnce, [] {
        for (BuiltinName& entry : s_BuiltinNames)
            entry = {0, nullptr};
        for (int i = 0; i < kBuiltinNameCount; ++i)
            s_BuiltinNames[i] = {CRC32Of(kBuiltinNameTexts[i]), kBuiltinNameTexts[i]};
    });
    return s_BuiltinNames;
}

uint32_t GetBuiltinNameID(int32_t index)
{
    return GetBuiltinNames()[index].hash;
}
} // namespace kinevo
