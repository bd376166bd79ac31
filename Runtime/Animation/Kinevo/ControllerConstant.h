/*
 * Declares plain records that nest through counted offset-pointer arrays, from a root with layers
 * and state machines down to conditions and blend-tree nodes, each with a Transfer template that
 * the serializers share. Control enters at TransferControllerBlob and descends through the
 * record-array helper, which picks at compile time whether to describe, size, write or read the
 * elements. The order of calls in a Transfer is the order of the streamed bytes, and
 * SafeBinaryReader matches stored fields by name, so both belong to the format. For older data,
 * state and node transfers end in conversions that need the fields already filled. The minimum
 * sizes and layout assertions must change with the fields.
 */
#pragma once
// The compiled state-machine controller: one read-only tree of blob records rooted at a
// ControllerConstant (layers, state machines, blend trees and the parameter tables), with
// its transfers and the conversions of older stored state and node data.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevo/BlobRecordTransfers.h"
#include "Runtime/Animation/Kinevo/BlobRoot.h"
#include "Runtime/Animation/Kinevo/KinevoMath.h"
#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Animation/Kinevo/ValueArray.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/MathTransfers.h"

namespace kinevo
{
/// Destinations below this are state indices; at or above it, selector nodes.
constexpr uint32_t kSelectorStateEncoding = 30000;
// All bits set, so as an unsigned number it also lies above kSelectorStateEncoding; code that
// sorts destinations has to rule it out before comparing ranges.
constexpr uint32_t kNoDestination = 0xFFFFFFFFu;
// Zero is an ordinary ID here, so the absence of one needs this separate value; new blend-tree
// nodes start with it in both event fields.
constexpr uint32_t kNoBlendEvent = 0xFFFFFFFFu;
// Doubles as the mark of an inner node: IsLeaf compares the clip ID with this value and looks at
// nothing else.
constexpr uint32_t kNoClip = 0xFFFFFFFFu;
constexpr int32_t kLayerBlendingAdditive = 1;

// The sentinel test is needed because 0xFFFFFFFF is also at or above 30000. So 29999 gives false
// (a state), 30000 gives true (the first selector) and kNoDestination gives false.
inline bool IsSelectorDestination(uint32_t destination)
{
    return destination != kNoDestination && destination >= kSelectorStateEncoding;
}
// Valid only after IsSelectorDestination returned true: 30002 gives selector 2, while a plain
// state index such as 5 would wrap round to 4294937301. The result is not checked against the
// number of selectors.
inline uint32_t SelectorIndex(uint32_t destination)
{
    return destination - kSelectorStateEncoding;
}

/// Stream bytes a referenced record takes at the least (its arrays empty): stored counts of
/// such records are checked against it before anything is allocated.
template <class T, class = void>
struct BlobRecordMinimumSize
{
    // Four bytes is the count of one empty array, the least a record made of a single array can
    // stream. A record with more fields should declare kMinimumStreamedSize, or the check on its
    // stored count becomes looser than it could be.
    static constexpr size_t value = 4;
};
// Chosen when T declares kMinimumStreamedSize; for other types std::void_t fails to substitute and
// the general template above applies. Misspelling the constant in a record therefore compiles and
// silently falls back to four bytes.
template <class T>
struct BlobRecordMinimumSize<T, std::void_t<decltype(T::kMinimumStreamedSize)>>
{
    // This has to be a true lower bound. If it were larger than the smallest real record, valid
    // data near the end of a stream would be refused and its array left empty.
    static constexpr size_t value = T::kMinimumStreamedSize;
};

/// A blob array of offset pointers, each to a record of its own; missing records are made
/// as the array is read or written.
template <class TransferFunction, class T>
void TransferOffsetPtrRecordArray(TransferFunction& transfer, OffsetPtr<OffsetPtr<T>>& data, uint32_t& count,
                                  const char* name)
{
    // The branch is picked at compile time, and a transfer type without one stops the build at the
    // last assertion. PPtrRemapper returns without visiting the elements, so object references put
    // into such a record would not be remapped.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerator>)
    {
        // A type tree describes the shape and not the contents, so one empty element stands for
        // the whole array, and the nested records are described by recursion through it.
        transfer.BeginTransfer(name, "vector", nullptr, 0);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, 0);
        OffsetPtr<T> element;
        TransferOffsetPtrRecord(transfer, element, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else if constexpr (kIsStreamedWriter<TransferFunction>)
    {
        // A null array is written as count 0 whatever the count field says, so the loop below
        // never indexes a null pointer and the reader gets a count that matches the records
        // following it.
        uint32_t stored = data.IsNull() ? 0 : count;
        transfer.TransferBasicData(stored);
        OffsetPtr<T>* elements = data.Get();
        for (uint32_t i = 0; i < stored; ++i)
            TransferOffsetPtrRecord(transfer, elements[i], "data");
    }
    else if constexpr (kIsStreamedReader<TransferFunction>)
    {
        // Read into a local so that the count field never holds a number that has no elements
        // behind it, even when the checks below refuse the array.
        uint32_t stored = 0;
        transfer.TransferBasicData(stored);
        // The allocator supplies the memory for the pointer array; without one the array can only
        // be left empty.
        memory::Allocator* allocator = transfer.GetBlobAllocator();
        // Refuses a count that the remaining bytes cannot hold before memory is reserved for it.
        // For transitions, at 44 bytes or more each, a stored count of 1000 needs at least 44000
        // readable bytes.
        if (!allocator ||
            !transfer.GetCachedReader().CheckReadable(size_t(stored) * BlobRecordMinimumSize<T>::value))
        {
            // Count and pointer are cleared together, so loops over the array run zero times. The
            // stream position stays just after the stored count, and the caller goes on to its
            // next field from there.
            count = 0;
            data.Set(nullptr);
            return;
        }
        ResizeOffsetPtrArray(data, count, stored, *allocator);
        OffsetPtr<T>* elements = data.Get();
        // Runs over the count that the resize left rather than the stored number, so the loop and
        // the array it fills go by the same field.
        for (uint32_t i = 0; i < count; ++i)
            TransferOffsetPtrRecord(transfer, elements[i], "data");
    }
    else if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
        TransferOffsetPtrArraySafe(transfer, data, count, name, 4,
                                   [&](OffsetPtr<T>& element) { TransferOffsetPtrRecord(transfer, element, "data"); });
    else if constexpr (std::is_same_v<TransferFunction, BlobSize>)
    {
        // Sizes only what lies inside the owning record, the count and one offset. The pointer
        // array and the records go into blocks of their own and are not part of the owner's size.
        transfer.Transfer(count, "size");
        transfer.AddOffset();
    }
    else if constexpr (std::is_same_v<TransferFunction, RelativeBlobWriter>)
    {
        // The pointer array in a block of its own, then each record after it in order.
        transfer.Transfer(count, "size");
        OffsetPtr<T>* elements = data.Get();
        RelativePointerRecord record;
        // An array with a count but no pointer, or a pointer but no count, is treated as null: no
        // block is opened for it, and the return below comes before PushBlock, so pushes and pops
        // stay balanced.
        const bool nonNull = elements && count;
        transfer.TransferRelativePointer(nonNull, record, alignof(OffsetPtr<T>));
        if (!nonNull)
            return;
        // The size uses the offset size of the blob being written, which need not be that of the
        // running program: three records with 8-byte offsets take a block of 24 bytes.
        transfer.PushBlock(size_t(count) * transfer.GetOffsetSize(), elements, alignof(OffsetPtr<T>));
        for (uint32_t i = 0; i < count; ++i)
            TransferOffsetPtrRecord(transfer, elements[i], "data");
        // Closes the pointer array's block only after all its records are written, so that the
        // owning record's next field continues where its own block left off.
        transfer.PopBlock();
    }
    else
        static_assert(sizeof(TransferFunction) == 0, "no such transfer of record arrays");
}

// ---- Layers --------------------------------------------------------------------------------

struct HumanPoseMask
{
    // The three words give 96 mask bits, streamed as 12 bytes in this order with no padding.
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;

    static const char* GetTypeString() { return "HumanPoseMask"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(word0, "word0");
        transfer.Transfer(word1, "word1");
        transfer.Transfer(word2, "word2");
    }
};
static_assert(sizeof(HumanPoseMask) == 12, "HumanPoseMask layout");

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0;

    // Two four-byte fields with no array and no padding, so stored and in-memory sizes agree; a
    // new field changes both this and the assertion below.
    static constexpr size_t kStreamedSize = 8;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_PathHash, "m_PathHash");
        transfer.Transfer(m_Weight, "m_Weight");
    }
};
static_assert(sizeof(SkeletonMaskElement) == 8 && alignof(SkeletonMaskElement) == 4, "SkeletonMaskElement layout");

struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;

    static const char* GetTypeString() { return "SkeletonMask"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_Data, m_Count, "m_Data");
    }
};
static_assert(sizeof(SkeletonMask) == 16 && alignof(SkeletonMask) == 8, "SkeletonMask layout");

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    // A single record behind a pointer and not an array, so it has no count beside it; an empty
    // mask still streams its own four-byte element count.
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;

    // Two indices (8), the body mask (12), the count of an empty skeleton mask (4), binding, mode
    // and weight (12), and two flags padded to four make 40.
    static constexpr size_t kMinimumStreamedSize = 40;
    static const char* GetTypeString() { return "LayerConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
        transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        transfer.Transfer(m_BodyMask, "m_BodyMask");
        TransferOffsetPtrRecord(transfer, m_SkeletonMask, "m_SkeletonMask");
        transfer.Transfer(m_Binding, "m_Binding");
        // The cast is part of the stored field name, odd as it looks. Tidying the string would
        // stop SafeBinaryReader from finding the value in existing data.
        transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        transfer.Transfer(m_IKPass, "m_IKPass");
        transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        transfer.Align();
    }
};
static_assert(sizeof(LayerConstant) == 48 && alignof(LayerConstant) == 8, "LayerConstant layout");

// ---- State machines ------------------------------------------------------------------------

struct ConditionConstant
{
    uint32_t m_ConditionMode = 1;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0;
    float m_ExitTime = 0;

    // With no arrays and no flags the record has one fixed size, so both constants are 16. The
    // record-array check reads only kMinimumStreamedSize.
    static constexpr size_t kStreamedSize = 16;
    static constexpr size_t kMinimumStreamedSize = 16;
    static const char* GetTypeString() { return "ConditionConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(m_EventID, "m_EventID");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
    }
};
static_assert(sizeof(ConditionConstant) == 16 && alignof(ConditionConstant) == 4, "ConditionConstant layout");

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    // Holds a state index or an encoded selector, to be told apart with IsSelectorDestination. The
    // default 0 is the first state and not kNoDestination, so a new record already has a real
    // target.
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0;
    float m_TransitionOffset = 0;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;

    // One empty array count (4), seven four-byte fields (28), two flags padded to four, the
    // interruption source (4) and two more flags padded to four make 44.
    static constexpr size_t kMinimumStreamedSize = 44;
    static const char* GetTypeString() { return "TransitionConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrRecordArray(transfer, m_ConditionConstantArray, m_ConditionConstantCount,
                                     "m_ConditionConstantArray");
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_UserID, "m_UserID");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
        transfer.Transfer(m_HasExitTime, "m_HasExitTime");
        transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
        // Pads the two flag bytes to four so that the next integer starts on a four-byte boundary.
        // Without it every later field of the stream would be read two bytes early.
        transfer.Align();
        transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
        transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
        transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};
static_assert(sizeof(TransitionConstant) == 56 && alignof(TransitionConstant) == 8, "TransitionConstant layout");

struct SelectorTransitionConstant
{
    // Placed before the count so that the two four-byte fields fill the space ahead of the
    // eight-byte pointer. This keeps the record at 16 bytes with the destination at offset 0, as
    // the assertion demands.
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;

    static constexpr size_t kMinimumStreamedSize = 8;
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Destination, "m_Destination");
        TransferOffsetPtrRecordArray(transfer, m_ConditionConstantArray, m_ConditionConstantCount,
                                     "m_ConditionConstantArray");
    }
};
static_assert(sizeof(SelectorTransitionConstant) == 16 && offsetof(SelectorTransitionConstant, m_Destination) == 0,
              "SelectorTransitionConstant layout");

struct SelectorStateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;

    // Empty transition count (4), path ID (4) and one flag padded to four make 12.
    static constexpr size_t kMinimumStreamedSize = 12;
    static const char* GetTypeString() { return "SelectorStateConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrRecordArray(transfer, m_TransitionConstantArray, m_TransitionConstantCount,
                                     "m_TransitionConstantArray");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_IsEntry, "m_IsEntry");
        transfer.Align();
    }
};
static_assert(sizeof(SelectorStateConstant) == 24 && alignof(SelectorStateConstant) == 8,
              "SelectorStateConstant layout");

// ---- Blend trees ---------------------------------------------------------------------------

struct Blend1dDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;

    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_ChildThresholdArray, m_ChildCount, "m_ChildThresholdArray");
    }
};
static_assert(sizeof(Blend1dDataConstant) == 16, "Blend1dDataConstant layout");

struct MotionNeighborList
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_NeighborArray;

    // The list's count alone, for an empty neighbour array; a list with three neighbours streams
    // 16 bytes.
    static constexpr size_t kStreamedSize = 4;
    static const char* GetTypeString() { return "MotionNeighborList"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_NeighborArray, m_Count, "m_NeighborArray");
    }
};
static_assert(sizeof(MotionNeighborList) == 16 && alignof(MotionNeighborList) == 8, "MotionNeighborList layout");

struct Blend2dDataConstant
{
    // Each of the five arrays carries its own count and is streamed separately, so a loop over one
    // should be bounded by that array's count and not by another's.
    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<Vector2f> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2f> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;

    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_ChildPositionArray, m_ChildPositionCount, "m_ChildPositionArray");
        TransferOffsetPtrArray(transfer, m_ChildMagnitudeArray, m_ChildMagnitudeCount, "m_ChildMagnitudeArray");
        TransferOffsetPtrArray(transfer, m_ChildPairVectorArray, m_ChildPairVectorCount, "m_ChildPairVectorArray");
        TransferOffsetPtrArray(transfer, m_ChildPairAvgMagInvArray, m_ChildPairAvgMagInvCount,
                               "m_ChildPairAvgMagInvArray");
        TransferOffsetPtrArray(transfer, m_ChildNeighborListArray, m_ChildNeighborListCount,
                               "m_ChildNeighborListArray");
    }
};
static_assert(sizeof(Blend2dDataConstant) == 80, "Blend2dDataConstant layout");

struct BlendDirectDataConstant
{
    uint32_t m_ChildBlendEventIDCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;

    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_ChildBlendEventIDArray, m_ChildBlendEventIDCount,
                               "m_ChildBlendEventIDArray");
        transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
        // One flag byte is padded to four, which is why an empty record of this kind still streams
        // eight bytes, a share that the node's minimum size includes.
        transfer.Align();
    }
};
static_assert(sizeof(BlendDirectDataConstant) == 24, "BlendDirectDataConstant layout");

struct BlendTreeNodeConstant;
/// Version-1 nodes kept their thresholds on the node: they move into the 1D data.
void ConvertOldBlendTreeNode(BlendTreeNodeConstant& node, SafeBinaryReader& transfer);

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = 0;
    uint32_t m_BlendEventID = kNoBlendEvent;
    uint32_t m_BlendEventYID = kNoBlendEvent;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    // In state data before version 3 this is a stored ID, which ConvertOldState replaces with a
    // clip position; after loading, code can treat it as a position.
    uint32_t m_ClipID = kNoClip;
    float m_Duration = 0;
    float m_CycleOffset = 0;
    bool m_Mirror = false;

    bool IsLeaf() const { return m_ClipID != kNoClip; }

    // Three leading fields (12), the child count (4), the 1D data's count (4), the 2D data's five
    // counts (20), the direct data's count and padded flag (8), clip ID, duration and cycle offset
    // (12) and the padded mirror flag (4) make 64.
    static constexpr size_t kMinimumStreamedSize = 64;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // ConvertOldBlendTreeNode acts on version 1 only, so a further format change needs a new
        // number here and a look at that test.
        transfer.SetVersion(2);
        transfer.Transfer(m_BlendType, "m_BlendType");
        transfer.Transfer(m_BlendEventID, "m_BlendEventID");
        transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
        TransferOffsetPtrArray(transfer, m_ChildIndices, m_ChildCount, "m_ChildIndices");
        TransferOffsetPtrRecord(transfer, m_Blend1dData, "m_Blend1dData");
        TransferOffsetPtrRecord(transfer, m_Blend2dData, "m_Blend2dData");
        TransferOffsetPtrRecord(transfer, m_BlendDirectData, "m_BlendDirectData");
        transfer.Transfer(m_ClipID, "m_ClipID");
        transfer.Transfer(m_Duration, "m_Duration");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        // Runs after the fields because it fetches the old node-level thresholds by name and puts
        // them into the 1D data, creating that record if it is null. Done earlier, the normal
        // transfer of m_Blend1dData could replace the result.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            ConvertOldBlendTreeNode(*this, transfer);
    }
};
static_assert(sizeof(BlendTreeNodeConstant) == 64 && alignof(BlendTreeNodeConstant) == 8,
              "BlendTreeNodeConstant layout");

struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    static constexpr size_t kMinimumStreamedSize = 4;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrRecordArray(transfer, m_NodeArray, m_NodeCount, "m_NodeArray");
    }
};
static_assert(sizeof(BlendTreeConstant) == 16, "BlendTreeConstant layout");

/// Old stored states only: maps the clip IDs of their nodes to clip positions.
struct LeafInfoConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_IDArray;
    // Added to the position of a match in m_IDArray. With IDs 70 and 71 and an offset of 4, a node
    // that stored clip ID 71 ends with 4 + 1 = 5.
    uint32_t m_IndexOffset = 0;

    static constexpr size_t kStreamedSize = 8;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_IDArray, m_Count, "m_IDArray");
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }
};
static_assert(sizeof(LeafInfoConstant) == 24 && alignof(LeafInfoConstant) == 8, "LeafInfoConstant layout");

struct StateConstant;
/// Older stored states: no cycle offset before version 2; before version 3 node clip IDs
/// go through the stored leaf infos, and the index array gets the elements it promises.
void ConvertOldState(StateConstant& state, SafeBinaryReader& transfer, bool storedIndexArray);

struct StateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    uint32_t m_BlendTreeConstantIndexCount = 0;
    // Signed because -1 marks an entry without a blend tree. For old data with three leaf infos
    // and two blend trees, the conversion fills it with 0, 1, -1.
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeConstantCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1;
    float m_CycleOffset = 0;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    // Three empty array counts (12), seven IDs (28), speed and cycle offset (8) and four flags (4)
    // make 52; the flags already fill their four bytes, so the final alignment adds nothing.
    static constexpr size_t kMinimumStreamedSize = 52;
    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // ConvertOldState tests for version 1 and for versions up to 2, so raising this number
        // must leave the meaning of those tests intact.
        transfer.SetVersion(3);
        TransferOffsetPtrRecordArray(transfer, m_TransitionConstantArray, m_TransitionConstantCount,
                                     "m_TransitionConstantArray");
        TransferOffsetPtrArray(transfer, m_BlendTreeConstantIndexArray, m_BlendTreeConstantIndexCount,
                               "m_BlendTreeConstantIndexArray");
        bool storedIndexArray = true;
        // Must come straight after the index array, because the answer concerns the last property
        // read and the next transfer would replace it. Other transfers keep true and never
        // convert.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            storedIndexArray = transfer.DidReadLastProperty();
        TransferOffsetPtrRecordArray(transfer, m_BlendTreeConstantArray, m_BlendTreeConstantCount,
                                     "m_BlendTreeConstantArray");
        transfer.Transfer(m_NameID, "m_NameID");
        transfer.Transfer(m_PathID, "m_PathID");
        transfer.Transfer(m_FullPathID, "m_FullPathID");
        transfer.Transfer(m_TagID, "m_TagID");
        transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(m_Loop, "m_Loop");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
        // Comes last because it rewrites clip IDs inside blend trees that must already be loaded,
        // and sizes the index array from the stored leaf infos. The flag keeps it from overwriting
        // an index array that the data did contain.
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            ConvertOldState(*this, transfer, storedIndexArray);
    }
};
static_assert(sizeof(StateConstant) == 88 && alignof(StateConstant) == 8, "StateConstant layout");

struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;

    // Three empty array counts and two four-byte fields; the states, transitions and selectors
    // themselves are checked against their own minimum sizes when their arrays are read.
    static constexpr size_t kMinimumStreamedSize = 20;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrRecordArray(transfer, m_StateConstantArray, m_StateConstantCount, "m_StateConstantArray");
        TransferOffsetPtrRecordArray(transfer, m_AnyStateTransitionConstantArray, m_AnyStateTransitionConstantCount,
                                     "m_AnyStateTransitionConstantArray");
        TransferOffsetPtrRecordArray(transfer, m_SelectorStateConstantArray, m_SelectorStateConstantCount,
                                     "m_SelectorStateConstantArray");
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
    }
};
static_assert(sizeof(StateMachineConstant) == 56 && alignof(StateMachineConstant) == 8,
              "StateMachineConstant layout");

// ---- The root ------------------------------------------------------------------------------

struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    // This and the default values are single records behind pointers, so no count in the root
    // tells their size; each carries its own.
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;

    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrRecordArray(transfer, m_LayerArray, m_LayerCount, "m_LayerArray");
        TransferOffsetPtrRecordArray(transfer, m_StateMachineArray, m_StateMachineCount, "m_StateMachineArray");
        TransferOffsetPtrRecord(transfer, m_Values, "m_Values");
        TransferOffsetPtrRecord(transfer, m_DefaultValues, "m_DefaultValues");
    }
};
static_assert(sizeof(ControllerConstant) == 48 && alignof(ControllerConstant) == 8, "ControllerConstant layout");

/// The owner's pair of a controller blob.
template <class TransferFunction>
void TransferControllerBlob(ControllerConstant*& controller, const char* name, uint32_t& size, const char* sizeName,
                            TransferFunction& transfer)
{
    // The pointer and the size are both passed by reference, so a read can replace the pair
    // together; callers should not keep an older copy of either across this call.
    TransferBlobRoot(controller, name, size, sizeName, transfer);
}
} // namespace kinevo
