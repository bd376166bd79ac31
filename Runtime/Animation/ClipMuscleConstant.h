/*
 * Defines the nested records of a muscle clip and the Transfer templates that serialize them field
 * by field. ClipMuscleConstant is the outermost: it holds poses, times and flags by value and
 * reaches the curve data, the value deltas and the reference pose through offsets. Its Transfer
 * passes the nested records on in turn, and an array behind an offset travels together with its
 * count. The static asserts pin sizes and offsets, so an edit that moves an asserted field stops
 * the build.
 */
#pragma once
// The clip in the form the Kinevo animator evaluates: one blob of plain records reached
// through self-relative offsets, built offline and stored with the clip.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Kinevo/BlobRecordTransfers.h"
#include "Runtime/Animation/Kinevo/KinevoMath.h"
#include "Runtime/Animation/Kinevo/KinevoMemory.h"

namespace kinevo
{

// A transform with two weights, then a hint vector with its own weight. The alignment moves
// m_HintT from byte 56 to 64, and the last float ends at 84, so the size is rounded up to 96.
struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0;
    float m_WeightR = 0;
    alignas(16) float4 m_HintT;
    float m_HintWeightT = 0;

    static const char* GetTypeString() { return "HumanGoal"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};
static_assert(sizeof(HumanGoal) == 96 && offsetof(HumanGoal, m_WeightT) == 48 && offsetof(HumanGoal, m_HintT) == 64 &&
                  offsetof(HumanGoal, m_HintWeightT) == 80,
              "HumanGoal layout");

// Has no padding: 48 bytes of transform, 20 floats up to byte 128 and four more up to 144.
struct HandPose
{
    static constexpr int kDoFCount = 20;

    xform m_GrabX;
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0;
    float m_CloseOpen = 0;
    float m_InOut = 0;
    float m_Grab = 0;

    static const char* GetTypeString() { return "HandPose"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};
static_assert(sizeof(HandPose) == 144 && offsetof(HandPose, m_DoFArray) == 48 && offsetof(HandPose, m_Override) == 128 &&
                  offsetof(HandPose, m_Grab) == 140,
              "HandPose layout");

/// Its construction sets nothing beyond zeros: a default constant zero-fills its delta pose.
struct alignas(16) HumanPose
{
    static constexpr int kGoalCount = 4;
    static constexpr int kDoFCount = 52;
    static constexpr int kTDoFCount = 7;

    xform m_RootX;
    float4 m_LookAtPosition;
    float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount] = {};
    float4 m_TDoFArray[kTDoFCount];

    static const char* GetTypeString() { return "HumanPose"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        TransferStaticArray(transfer, m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferStaticArray(transfer, m_DoFArray, "m_DoFArray");
        TransferStaticArray(transfer, m_TDoFArray, "m_TDoFArray");
    }
};
// The goals take 4 * 96 = 384 bytes from 80 to 464, each hand 144, and the 52 floats 208 bytes
// from 752 to 960, already a multiple of 16 for the float4 array behind them. Changing an array
// length here also shifts the fields of ClipMuscleConstant, which starts with this record.
static_assert(sizeof(HumanPose) == 1072 && offsetof(HumanPose, m_LookAtPosition) == 48 &&
                  offsetof(HumanPose, m_LookAtWeight) == 64 && offsetof(HumanPose, m_GoalArray) == 80 &&
                  offsetof(HumanPose, m_LeftHandPose) == 464 && offsetof(HumanPose, m_RightHandPose) == 608 &&
                  offsetof(HumanPose, m_DoFArray) == 752 && offsetof(HumanPose, m_TDoFArray) == 960,
              "HumanPose layout");

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0;
    // A constructed record starts at 10 here, not 0, so it differs from a zero-filled one.
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_TypeID, "m_TypeID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};
static_assert(sizeof(ValueConstant) == 16, "ValueConstant layout");

struct ValueArrayConstant
{
    uint32_t m_ValueArrayCount = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The count has no transfer line of its own: it is passed along with the array and must
        // match the elements the offset reaches.
        TransferOffsetPtrArray(transfer, m_ValueArray, m_ValueArrayCount, "m_ValueArray");
    }
};
static_assert(sizeof(ValueArrayConstant) == 16 && offsetof(ValueArrayConstant, m_ValueArray) == 8,
              "ValueArrayConstant layout");

struct ValueDelta
{
    float m_Start = 0;
    float m_Stop = 0;

    static const char* GetTypeString() { return "ValueDelta"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};
static_assert(sizeof(ValueDelta) == 8, "ValueDelta layout");

// dataCount counts 32-bit words, not curves; curveCount is separate and is transferred after the
// data. With its trailing padding the record takes 24 bytes, which puts DenseClip at offset 24 in
// Clip.
struct StreamedClip
{
    uint32_t dataCount = 0;
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, data, dataCount, "data");
        transfer.Transfer(curveCount, "curveCount");
    }
};

// The transfer sizes the samples by m_SampleArrayCount, not by m_FrameCount times m_CurveCount, so
// changing the frame or curve count alone does not change how many floats are stored.
struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0;
    float m_BeginTime = 0;
    uint32_t m_SampleArrayCount = 0;
    OffsetPtr<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        TransferOffsetPtrArray(transfer, m_SampleArray, m_SampleArrayCount, "m_SampleArray");
    }
};

// Carries no curve count or sample rate, just floats and how many there are.
struct ConstantClip
{
    uint32_t dataCount = 0;
    OffsetPtr<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, data, dataCount, "data");
    }
};

// Holds its three sub-clips by value, while their data and the binding table lie elsewhere, behind
// offsets. An offset is relative to its own address, so copying just these 80 bytes to another
// place would leave it pointing at the wrong data.
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        TransferOffsetPtrRecord(transfer, m_Binding, "m_Binding");
    }
};
// Also checks the three sub-clips, which have no asserts of their own. The sample array, for
// example, lies 24 bytes into DenseClip, which itself starts at 24, hence 48.
static_assert(sizeof(Clip) == 80 && alignof(Clip) == 8 && offsetof(Clip, m_StreamedClip.data) == 8 &&
                  offsetof(Clip, m_StreamedClip.curveCount) == 16 && offsetof(Clip, m_DenseClip) == 24 &&
                  offsetof(Clip, m_DenseClip.m_SampleArrayCount) == 40 &&
                  offsetof(Clip, m_DenseClip.m_SampleArray) == 48 && offsetof(Clip, m_ConstantClip) == 56 &&
                  offsetof(Clip, m_ConstantClip.data) == 64 && offsetof(Clip, m_Binding) == 72,
              "Clip layout");

// Its member initialisers do not make the default constant: the stop time and the indices start at
// 0 here, and InitializeDefaultClipMuscleConstant turns them into 1 and -1 and sets
// m_KeepOriginalPositionY.
struct alignas(16) ClipMuscleConstant
{
    static constexpr int kIndexCount = 155;

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float4 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0;
    float m_StopTime = 0;
    float m_OrientationOffsetY = 0;
    float m_Level = 0;
    float m_CycleOffset = 0;
    float m_AverageAngularSpeed = 0;
    // 155 entries of 4 bytes fill 1264 to 1884; the 4-byte count behind them brings the next
    // offset to 1888, a multiple of 8, without padding.
    int32_t m_IndexArray[kIndexCount] = {};
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    // Ten one-byte flags start here, at 1912 to 1921; the record is then padded to 1936, the next
    // multiple of 16.
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = false;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(ClipMuscleConstant) == 1936, "ClipMuscleConstant size");
static_assert(offsetof(ClipMuscleConstant, m_StartX) == 1072 && offsetof(ClipMuscleConstant, m_LeftFootStartX) == 1120 &&
                  offsetof(ClipMuscleConstant, m_RightFootStartX) == 1168 &&
                  offsetof(ClipMuscleConstant, m_AverageSpeed) == 1216 && offsetof(ClipMuscleConstant, m_Clip) == 1232 &&
                  offsetof(ClipMuscleConstant, m_StartTime) == 1240 && offsetof(ClipMuscleConstant, m_StopTime) == 1244 &&
                  offsetof(ClipMuscleConstant, m_OrientationOffsetY) == 1248 &&
                  offsetof(ClipMuscleConstant, m_Level) == 1252 && offsetof(ClipMuscleConstant, m_CycleOffset) == 1256 &&
                  offsetof(ClipMuscleConstant, m_AverageAngularSpeed) == 1260 &&
                  offsetof(ClipMuscleConstant, m_IndexArray) == 1264 &&
                  offsetof(ClipMuscleConstant, m_ValueArrayDeltaCount) == 1884 &&
                  offsetof(ClipMuscleConstant, m_ValueArrayDelta) == 1888 &&
                  offsetof(ClipMuscleConstant, m_ValueArrayReferencePoseCount) == 1896 &&
                  offsetof(ClipMuscleConstant, m_ValueArrayReferencePose) == 1904 &&
                  offsetof(ClipMuscleConstant, m_Mirror) == 1912 && offsetof(ClipMuscleConstant, m_HeightFromFeet) == 1921,
              "ClipMuscleConstant layout");

/// A default constant (stop time 1, identity start transforms, every index -1, only
/// "m_KeepOriginalPositionY" set) in the allocator.
ClipMuscleConstant* CreateDefaultClipMuscleConstant(memory::Allocator& allocator);
// Works in place and overwrites the whole record, offsets included; it frees nothing that they
// reached.
void InitializeDefaultClipMuscleConstant(ClipMuscleConstant& constant);

// Sets the stored form: the order of the calls and the names given. A field that changes its
// meaning needs a higher version and a conversion step like the one for m_LoopTime. Both count
// fields are handed over with their arrays.
template <class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
    TransferOffsetPtrRecord(transfer, m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    TransferStaticArray(transfer, m_IndexArray, "m_IndexArray");
    TransferOffsetPtrArray(transfer, m_ValueArrayDelta, m_ValueArrayDeltaCount, "m_ValueArrayDelta");
    TransferOffsetPtrArray(transfer, m_ValueArrayReferencePose, m_ValueArrayReferencePoseCount,
                           "m_ValueArrayReferencePose");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    // Has to come after both flags are transferred, or the value read would overwrite the result.
    // Version 1 data with m_LoopBlend true ends with m_LoopTime true, whatever was read for it.
    // The other transfer types do not compile this branch, so they need no IsVersionAtMost.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        if (transfer.IsVersionAtMost(1)) // the loop flag was the blend flag then
            m_LoopTime = m_LoopBlend;
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    // Ten single bytes do not end on a four-byte boundary, so the stream is aligned here before
    // whatever follows.
    transfer.Align();
}
} // namespace kinevo
