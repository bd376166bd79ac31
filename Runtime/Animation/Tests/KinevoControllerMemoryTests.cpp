/*
 * Checks the per-instance records of an animation controller: how memory, workspace and input are
 * created from a controller constant, and how the memory is written as one blob. The tests build a
 * constant into a ChainedAllocator, create the records from it and read their fields directly. For
 * the blob, a changed memory is written by WriteMemoryBlob, its bytes are copied elsewhere, and
 * ExpectSameMemory compares the copy in place with the source. Records made from a KinevoAllocator
 * are handed back through the matching destroy call with that same allocator. The last two tests
 * load a layer list stored under a former name and pin the field offsets of the constants.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinevo/ControllerMemory.h"
#include "Runtime/Animation/Kinevo/StateMachine.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

using namespace kinevo;
using kinevo::memory::ChainedAllocator;
using kinevo::memory::KinevoAllocator;
using namespace animatorbuilder;

namespace
{
// Expects the state right after creation. With motionSets at 0 the weight array has to be null and
// the loop reads nothing; otherwise there is one zero weight per motion set.
void ExpectInitialStateMachine(const StateMachineMemory& m, uint32_t motionSets, uint32_t defaultState)
{
    EXPECT_EQ(m.m_MotionSetCount, motionSets);
    EXPECT_EQ(m.m_MotionSetAutoWeightArray.IsNull(), motionSets == 0);
    for (uint32_t k = 0; k < motionSets; ++k)
        EXPECT_EQ(m.m_MotionSetAutoWeightArray[k], 0.0f);
    EXPECT_EQ(m.m_CurrentStateIndex, defaultState);
    EXPECT_EQ(m.m_NextStateIndex, 0u);
    EXPECT_EQ(m.m_ExitStateIndex, 0u);
    // All ones in both fields stands for no transition. Zero could not serve, because 0 is the
    // index of a real transition, as the blob test below uses it.
    EXPECT_EQ(m.m_TransitionIndex, 0xFFFFFFFFu);
    EXPECT_EQ(m.m_TransitionSourceStateIndex, 0xFFFFFFFFu);
    EXPECT_EQ(m.m_TransitionType, 1u);
    // The twelve times, the five flags and the completion flag after them are all zero.
    const uint8_t* rest = reinterpret_cast<const uint8_t*>(&m.m_CurrentStatePreviousTime);
    // The bound is inclusive so that the completion flag is covered too. The scan goes by address,
    // so it depends on these fields being declared in one run, and padding between them must be
    // zero as well. The printed number is the byte distance from m_CurrentStatePreviousTime, which
    // identifies the failing field.
    for (const uint8_t* p = rest; p <= reinterpret_cast<const uint8_t*>(&m.m_TransitionCompleted); ++p)
        EXPECT_EQ(*p, 0u) << (p - rest);
}

// Size 0 counts as equal without calling memcmp, because the pointers of empty arrays can be null
// and memcmp needs valid pointers even for a length of 0.
bool SameBytes(const void* a, const void* b, size_t size)
{
    return size == 0 || std::memcmp(a, b, size) == 0;
}

/// Every field of two memories, their state machines and their parameters.
void ExpectSameMemory(const ControllerMemory& a, const ControllerMemory& b)
{
    // The counts are asserted before the loops because both memories are indexed with the counts
    // of a. A failed ASSERT leaves just this helper, and the calling test carries on.
    ASSERT_EQ(a.m_StateMachineCount, b.m_StateMachineCount);
    ASSERT_EQ(a.m_LayerCount, b.m_LayerCount);
    EXPECT_EQ(a.m_FirstEval, b.m_FirstEval);
    EXPECT_EQ(a.m_InPlayback, b.m_InPlayback);
    for (uint32_t i = 0; i < a.m_LayerCount; ++i)
        EXPECT_EQ(a.m_LayerWeights[i], b.m_LayerWeights[i]);
    for (uint32_t i = 0; i < a.m_StateMachineCount; ++i)
    {
        const StateMachineMemory& x = *a.m_StateMachineMemory[i];
        const StateMachineMemory& y = *b.m_StateMachineMemory[i];
        // The weight arrays sit outside the records, so they are compared element by element; the
        // byte comparison below covers what is stored inline.
        ASSERT_EQ(x.m_MotionSetCount, y.m_MotionSetCount);
        for (uint32_t k = 0; k < x.m_MotionSetCount; ++k)
            EXPECT_EQ(x.m_MotionSetAutoWeightArray[k], y.m_MotionSetAutoWeightArray[k]);
        // From the current state index to the last stored flag, byte for byte.
        const size_t from = offsetof(StateMachineMemory, m_CurrentStateIndex);
        // The range ends before m_TransitionCompleted, since that flag does not go into the blob:
        // a source with the flag set still has to match a copy where it is false. Comparing bytes
        // also means that floats must agree bit for bit.
        const size_t to = offsetof(StateMachineMemory, m_TransitionCompleted);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&x) + from,
                              reinterpret_cast<const uint8_t*>(&y) + from, to - from),
                  0)
            << i;
    }
    const ValueArray& v = *a.m_Values;
    const ValueArray& w = *b.m_Values;
    ASSERT_EQ(v.m_BoolCount, w.m_BoolCount);
    ASSERT_EQ(v.m_IntCount, w.m_IntCount);
    ASSERT_EQ(v.m_FloatCount, w.m_FloatCount);
    ASSERT_EQ(v.m_PositionCount, w.m_PositionCount);
    // A bool takes one byte, so its count is already the byte size, while ints and floats take
    // four bytes each.
    EXPECT_TRUE(SameBytes(v.m_BoolValues.Get(), w.m_BoolValues.Get(), v.m_BoolCount));
    EXPECT_TRUE(SameBytes(v.m_IntValues.Get(), w.m_IntValues.Get(), v.m_IntCount * 4));
    EXPECT_TRUE(SameBytes(v.m_FloatValues.Get(), w.m_FloatValues.Get(), v.m_FloatCount * 4));
    // The position counts are known to be equal here, so the pointer in the second memory must be
    // null exactly when that count is 0.
    EXPECT_EQ(w.m_PositionValues.IsNull(), v.m_PositionCount == 0);
}

// Writes the memory and everything it points to into one contiguous image. A block depth of 0
// afterwards shows that each nested block opened on the way was closed again. The check is an
// EXPECT because ASSERT macros cannot be used in a function that returns a value.
RelativeBlobWriter::Buffer WriteMemoryBlob(ControllerMemory& memory)
{
    RelativeBlobWriter::Buffer image;
    RelativeBlobWriter writer(0, image, -2);
    writer.Transfer(memory, "data");
    EXPECT_EQ(writer.GetBlockDepth(), 0u);
    return image;
}
} // namespace

// Runs the same checks on two kinds of empty controller, so creation has to cope with null
// parameter tables as well as with tables of length 0.
TEST(KinevoControllerMemory, AnEmptyControllerGivesEmptyRecords)
{
    KinevoAllocator allocator;
    ChainedAllocator blobs;
    // A bare constant (no parameter tables at all) and one built with empty tables.
    ControllerConstant bare;
    BuiltController built = BuildControllerConstant(ControllerDesc{}, blobs);
    // Both entries are cast to one pointer type, since a braced list in a range-for needs a single
    // element type.
    for (const ControllerConstant* controller : {static_cast<const ControllerConstant*>(&bare), static_cast<const ControllerConstant*>(built.constant)})
    {
        ControllerMemory* memory = CreateControllerMemory(*controller, allocator);
        EXPECT_EQ(memory->m_StateMachineCount, 0u);
        EXPECT_EQ(memory->m_LayerCount, 0u);
        EXPECT_TRUE(memory->m_StateMachineMemory.IsNull());
        EXPECT_TRUE(memory->m_LayerWeights.IsNull());
        // The value array record exists even without parameters, unlike the other arrays, which
        // stay null. The ASSERT protects the dereference that follows.
        ASSERT_FALSE(memory->m_Values.IsNull());
        EXPECT_EQ(memory->m_Values->m_BoolCount + memory->m_Values->m_FloatCount + memory->m_Values->m_ScaleCount, 0u);
        EXPECT_EQ(memory->m_FirstEval, 0u);
        EXPECT_FALSE(memory->m_InPlayback);

        ControllerWorkspace* workspace = CreateControllerWorkspace(*controller, allocator);
        EXPECT_EQ(workspace->m_StateMachineCount, 0u);
        // A count of 0 has to give null pointers here, not zero-length allocations.
        EXPECT_EQ(workspace->m_StateMachineWorkspace, nullptr);
        EXPECT_EQ(workspace->m_StateMachineOutput, nullptr);
        EXPECT_EQ(workspace->m_TriggerResetFlags, nullptr);
        EXPECT_EQ(workspace->m_MotionSetWeights, nullptr);
        EXPECT_FALSE(workspace->m_IKOnFeet);

        ControllerInput* input = CreateControllerInput(*controller, allocator);
        // Speed is the one input checked here whose default is not zero: 1 means an untouched
        // input plays at normal rate.
        EXPECT_EQ(input->m_Speed, 1.0f);
        EXPECT_EQ(input->m_GotoStateRequests, nullptr);

        // The empty memory's blob is the record alone.
        RelativeBlobWriter::Buffer image = WriteMemoryBlob(*memory);
        // The value array is part of the sum because it is created even when there are no
        // parameters. Null arrays add no bytes, and no padding is expected between the two
        // records.
        EXPECT_EQ(image.size(), sizeof(ControllerMemory) + sizeof(ValueArray));

        // The records go back in the reverse order of their creation, each through its own destroy
        // call and with the allocator that made it.
        DestroyControllerInput(input, allocator);
        DestroyControllerWorkspace(workspace, allocator);
        DestroyControllerMemory(memory, allocator);
    }
    // Null has to be accepted by all three destroy calls.
    DestroyControllerInput(nullptr, allocator);
    DestroyControllerWorkspace(nullptr, allocator);
    DestroyControllerMemory(nullptr, allocator);
}

// Follows the defaults of a two-layer controller into fresh records. The description is changed
// before building so that the expected values differ from plain zeros.
TEST(KinevoControllerMemory, AFreshControllerStartsFromItsDefaults)
{
    KinevoAllocator allocator;
    ChainedAllocator blobs;
    ControllerDesc description = TwoLayerSyncedController();
    // Run is state 1, so the state index check below can tell a copied default from a zero-filled
    // field.
    description.layers[0].defaultState = "Run";
    description.layers[0].weight = 0.75f; // the playable gives layer 0 weight 1 anyway; memory keeps the default
    const ControllerConstant& controller = *BuildControllerConstant(description, blobs).constant;
    ASSERT_EQ(controller.m_LayerCount, 2u);
    // The second layer is synced to the first, so the two layers share one state machine, which
    // then has two motion sets.
    ASSERT_EQ(controller.m_StateMachineCount, 1u);

    ControllerMemory* memory = CreateControllerMemory(controller, allocator);
    ASSERT_EQ(memory->m_LayerCount, 2u);
    EXPECT_EQ(memory->m_LayerWeights[0], 0.75f);
    EXPECT_EQ(memory->m_LayerWeights[1], 0.5f);
    ASSERT_EQ(memory->m_StateMachineCount, 1u);
    ExpectInitialStateMachine(*memory->m_StateMachineMemory[0], 2, 1);

    // Speed 0.5 (float), Jump (trigger), Grounded true (bool), Lives 3 (int).
    const ValueArray& values = *memory->m_Values;
    // Triggers are stored as bools, so the four parameters split into two bools, one float and one
    // int.
    ASSERT_EQ(values.m_BoolCount, 2u);
    ASSERT_EQ(values.m_FloatCount, 1u);
    ASSERT_EQ(values.m_IntCount, 1u);
    EXPECT_EQ(values.m_FloatValues[0], 0.5f);
    EXPECT_EQ(values.m_IntValues[0], 3);
    // The lookup takes two steps: the name hash gives the position in the parameter table, and
    // that entry's m_Index gives the slot in the array of its own type. The table has four entries
    // but there are just two bool slots, so the table position must not be used as a slot.
    const uint32_t jump = FindValueIndex(controller.m_Values.Get(), StringToHash("Jump"));
    const uint32_t grounded = FindValueIndex(controller.m_Values.Get(), StringToHash("Grounded"));
    EXPECT_FALSE(values.m_BoolValues[controller.m_Values->m_ValueArray[jump].m_Index]);
    EXPECT_TRUE(values.m_BoolValues[controller.m_Values->m_ValueArray[grounded].m_Index]);
    // The memory needs storage of its own, because writing a parameter through a shared pointer
    // would change the defaults in the constant.
    EXPECT_NE(values.m_FloatValues.Get(), controller.m_DefaultValues->m_FloatValues.Get()) << "a copy of its own";

    ControllerWorkspace* workspace = CreateControllerWorkspace(controller, allocator);
    ASSERT_EQ(workspace->m_StateMachineCount, 1u);
    ASSERT_NE(workspace->m_TriggerResetFlags, nullptr);
    // There is one reset flag per bool slot, two here, and both start cleared.
    EXPECT_FALSE(workspace->m_TriggerResetFlags[0] || workspace->m_TriggerResetFlags[1]);
    ASSERT_NE(workspace->m_MotionSetWeights, nullptr);
    EXPECT_EQ(workspace->m_MotionSetWeights[1], 0.0f);
    const StateMachineOutput& output = *workspace->m_StateMachineOutput[0];
    EXPECT_FALSE(output.m_IKOnFeet || output.m_Interrupted);
    EXPECT_EQ(output.m_CurrentStateMessages, 128);
    EXPECT_EQ(output.m_NextStateMessages, 128);
    EXPECT_EQ(output.m_MotionSetPlayables, nullptr);
    const StateMachineWorkspace& machine = *workspace->m_StateMachineWorkspace[0];
    // Creation leaves these two pointers unset, even though the controller workspace already owns
    // a flag array at this point.
    EXPECT_EQ(machine.m_Values, nullptr);
    EXPECT_EQ(machine.m_TriggerResetFlags, nullptr);
    ASSERT_EQ(machine.m_MotionSetWorkspace->m_MotionSetCount, 2u);
    // Single-clip states only: the scratch exists per motion set, with nothing to hold.
    for (uint32_t k = 0; k < 2; ++k)
    {
        EXPECT_EQ(machine.m_MotionSetWorkspace->m_BlendTreeInputs[k]->m_Values, nullptr);
        // The output buffer is sized from the largest blend tree of the state machine, the same
        // figure for each motion set, so any state of the machine fits in it.
        EXPECT_EQ(machine.m_MotionSetWorkspace->m_BlendTreeOutputs[k]->m_LeafCapacity,
                  GetLargestBlendTreeNodeCount(*controller.m_StateMachineArray[0]));
        EXPECT_NE(machine.m_MotionSetWorkspace->m_BlendTreeWorkspaces[k], nullptr);
    }

    ControllerInput* input = CreateControllerInput(controller, allocator);
    EXPECT_EQ(input->m_Speed, 1.0f);
    // There are two requests to match the two layers, although the layers share a single state
    // machine.
    ASSERT_NE(input->m_GotoStateRequests, nullptr);
    for (uint32_t i = 0; i < 2; ++i)
    {
        const GotoStateRequest& r = input->m_GotoStateRequests[i];
        EXPECT_TRUE(r.m_StateID == 0 && r.m_NormalizedTime == 0 && r.m_TransitionDuration == 0 &&
                    r.m_TransitionTime == 0 && r.m_TimeOffset == 0 && !r.m_FixedDuration);
    }
    DestroyControllerInput(input, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
}

// Uses a controller with real blend trees, where the scratch buffers must have room, and with
// float parameters only, where no trigger flags are needed.
TEST(KinevoControllerMemory, BlendTreeScratchIsSizedByTheLargestTreeAndNoBoolsMeansNoFlags)
{
    KinevoAllocator allocator;
    ChainedAllocator blobs;
    const ControllerConstant& controller = *BuildControllerConstant(BlendTreeController(), blobs).constant;
    const uint32_t nodes = GetLargestBlendTreeNodeCount(*controller.m_StateMachineArray[0]);
    EXPECT_EQ(nodes, 4u) << "the 1D and simple-directional trees: a root and three children";

    ControllerWorkspace* workspace = CreateControllerWorkspace(controller, allocator);
    // The flag array depends on the bool count, so a controller without bools or triggers gets a
    // null pointer and code using the flags has to allow for that.
    EXPECT_EQ(workspace->m_TriggerResetFlags, nullptr) << "only floats";
    const MotionSetWorkspace& sets = *workspace->m_StateMachineWorkspace[0]->m_MotionSetWorkspace;
    ASSERT_EQ(sets.m_MotionSetCount, 1u);
    const BlendTreeOutput& output = *sets.m_BlendTreeOutputs[0];
    // Capacity counts nodes and not leaves: the largest tree has one root and three children,
    // giving 4 although at most 3 of those are leaves. The ASSERT keeps the loop below within the
    // array.
    ASSERT_EQ(output.m_LeafCapacity, 4u);
    EXPECT_EQ(output.m_Duration, 0.0f);
    for (uint32_t i = 0; i < 4; ++i)
    {
        const BlendTreeLeaf& leaf = output.m_Leaves[i];
        // The speed factor starts at 1 while the other fields of a leaf start at zero or false.
        EXPECT_TRUE(leaf.m_Weight == 0 && leaf.m_ClipIndex == 0 && leaf.m_SpeedFactor == 1 && !leaf.m_Mirror &&
                    leaf.m_CycleOffset == 0 && leaf.m_LeafNumber == 0);
    }
    const BlendTreeWorkspace& scratch = *sets.m_BlendTreeWorkspaces[0];
    ASSERT_TRUE(scratch.m_NodeWeights && scratch.m_ChildWeights && scratch.m_NeighborIndices &&
                scratch.m_ChildVectors);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(scratch.m_NodeWeights[i] == 0 && scratch.m_ChildWeights[i] == 0 && scratch.m_NeighborIndices[i] == 0);
    // Index 3 is the last of the four slots, so this write touches the far end of the array.
    scratch.m_ChildVectors[3] = Vector2f(1, 2); // room for every node
    DestroyControllerWorkspace(workspace, allocator);
}

// Writes a changed memory as a blob and uses the copied bytes in place at two addresses. That
// works only if the pointers in the image are relative to their own position, since no fix-up step
// runs after the copy.
TEST(KinevoControllerMemory, TheBlobIsOneRelocatableRecord)
{
    // One allocator holds both the constant and the memory, so there are no destroy calls at the
    // end of this test.
    ChainedAllocator allocator;
    const ControllerConstant& controller = *BuildControllerConstant(TwoLayerSyncedController(), allocator).constant;
    ControllerMemory* memory = CreateControllerMemory(controller, allocator);
    // The size in the blob has to equal sizeof, because the image is later reinterpreted directly
    // as these structs.
    EXPECT_EQ(BlobSize::Of(*memory, 8), sizeof(ControllerMemory));
    EXPECT_EQ(BlobSize::Of(*memory->m_StateMachineMemory[0], 8), sizeof(StateMachineMemory));

    // A memory in mid-transition, with its parameters changed.
    StateMachineMemory& machine = *memory->m_StateMachineMemory[0];
    // The values set on this state machine differ from those of a fresh one, so a field lost in
    // writing cannot pass by matching its default. The transition index, for instance, goes from
    // all ones to 0.
    machine.m_MotionSetAutoWeightArray[1] = 0.25f;
    machine.m_NextStateIndex = 1;
    machine.m_TransitionIndex = 0;
    machine.m_TransitionTime = 0.4f;
    machine.m_InTransition = true;
    machine.m_FixedTransition = true;
    // Set on purpose although the blob leaves it out; the check on the copy below expects false.
    machine.m_TransitionCompleted = true;
    memory->m_LayerWeights[1] = 0.125f;
    memory->m_FirstEval = 1;
    memory->m_InPlayback = true;
    memory->m_Values->m_FloatValues[0] = 7.5f;
    memory->m_Values->m_BoolValues[1] = false;

    const RelativeBlobWriter::Buffer image = WriteMemoryBlob(*memory);
    // The record, the pointer array and one state machine, its two weights, the layer
    // weights, the value array and its arrays.
    EXPECT_GE(image.size(), 48u + 8u + 96u + 8u + 8u + 96u);

    // Bytes copied to two other 16-byte aligned places read back as the same memory.
    std::vector<uint8_t> storage(image.size() + 64 + 16);
    // The shift of 48 is a multiple of 16, so the second place keeps the alignment. The second
    // copy overwrites the first, and the checks for each are finished within its own pass.
    for (const size_t shift : {size_t(0), size_t(48)})
    {
        // Adding 15 and clearing the low four bits rounds up to a multiple of 16: an address
        // ending in 0x08 becomes 0x17 and then 0x10.
        uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 15) & ~uintptr_t(15)) + shift;
        std::memcpy(at, image.data(), image.size());
        ControllerMemory& copy = *reinterpret_cast<ControllerMemory*>(at);
        ExpectSameMemory(*memory, copy);
        EXPECT_FALSE(copy.m_StateMachineMemory[0]->m_TransitionCompleted) << "never stored";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.m_Values->m_PositionValues.Get()) % 16, 0u);
        const uint8_t* lo = at;
        const uint8_t* hi = at + image.size();
        const uint8_t* weights = reinterpret_cast<const uint8_t*>(copy.m_LayerWeights.Get());
        // A pointer still leading to the source memory would read the right values but fall
        // outside the copied range, which the value comparison alone would not show.
        EXPECT_TRUE(weights >= lo && weights < hi) << "inside the copy";
        // The copy writes the same blob again.
        const RelativeBlobWriter::Buffer again = WriteMemoryBlob(copy);
        ASSERT_EQ(again.size(), image.size());
        EXPECT_EQ(std::memcmp(again.data(), image.data(), image.size()), 0);
    }
}

namespace
{
/// The controller constant as older files stored it.
struct OlderControllerConstant : ControllerConstant
{
    // The type name is that of the current record, so the stored tree presents itself as a
    // ControllerConstant. Transfer hides the inherited one and is picked by the static type, so
    // the object must be used as OlderControllerConstant when it is written.
    static const char* GetTypeString() { return "ControllerConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This is the former field name; the reader has to bring its content into m_LayerArray.
        TransferOffsetPtrRecordArray(transfer, m_LayerArray, m_LayerCount, "m_HumanLayerArray");
        TransferOffsetPtrRecordArray(transfer, m_StateMachineArray, m_StateMachineCount, "m_StateMachineArray");
        TransferOffsetPtrRecord(transfer, m_Values, "m_Values");
        TransferOffsetPtrRecord(transfer, m_DefaultValues, "m_DefaultValues");
    }
};
} // namespace

TEST(KinevoControllerMemory, FormerLayerFieldNamesLoadIntoTheCurrentOnes)
{
    // The renames must be registered before the read, which matches stored names against current
    // ones. Without them the stored layer list would find no field to go to.
    RegisterControllerConstantRenames();
    ChainedAllocator allocator;
    const ControllerConstant& built = *BuildControllerConstant(TwoLayerSyncedController(), allocator).constant;
    OlderControllerConstant old;
    old.m_LayerCount = built.m_LayerCount;
    // The old record points at the records of the built controller and copies nothing, so the
    // allocator above has to outlive it.
    old.m_LayerArray.Set(built.m_LayerArray.Get());
    old.m_StateMachineCount = built.m_StateMachineCount;
    old.m_StateMachineArray.Set(built.m_StateMachineArray.Get());
    old.m_Values.Set(built.m_Values.Get());
    old.m_DefaultValues.Set(built.m_DefaultValues.Get());

    TypeTree tree(kMemTempAlloc);
    // The tree is built from the old type, so it carries the old names; ReadSafe uses it to
    // interpret the bytes.
    BuildTree(tree, old);
    const dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) {
        // Writing can create records in place of null ones, so the writer needs an allocator.
        w.SetBlobAllocator(&allocator);
        old.Transfer(w);
    });
    ChainedAllocator into;
    ControllerConstant read;
    ASSERT_TRUE(ReadSafe(tree, bytes, read, into));
    ASSERT_EQ(read.m_LayerCount, 2u);
    // Values from inside the second layer show that its content was loaded and not merely the
    // count.
    EXPECT_EQ(read.m_LayerArray[1]->m_DefaultWeight, 0.5f);
    EXPECT_EQ(read.m_LayerArray[1]->m_LayerBlendingMode, kLayerBlendingAdditive);
    EXPECT_EQ(read.m_StateMachineCount, 1u);
    EXPECT_EQ(read.m_Values->m_ValueArrayCount, 4u);
}

// Pins byte offsets for 64-bit layouts. Adding, removing or reordering a field in one of these
// records shifts the numbers and has to be matched by whatever reads them by offset.
TEST(KinevoControllerMemory, TheCoreContractRecordsHaveTheirListedFieldOrder)
{
    // The records the core reads, at the offsets their field lists give.
    EXPECT_EQ(offsetof(ValueConstant, m_ID), 0u);
    EXPECT_EQ(offsetof(ValueConstant, m_TypeID), 4u);
    EXPECT_EQ(offsetof(ValueConstant, m_Type), 8u);
    EXPECT_EQ(offsetof(ValueConstant, m_Index), 12u);
    // A four-byte count at 0 is followed by four bytes of padding, because the eight-byte offset
    // pointer needs an offset divisible by 8. The same pattern repeats in the records below.
    EXPECT_EQ(offsetof(ValueArrayConstant, m_ValueArrayCount), 0u);
    EXPECT_EQ(offsetof(ValueArrayConstant, m_ValueArray), 8u);
    EXPECT_EQ(offsetof(ValueArray, m_BoolValues), 8u);
    EXPECT_EQ(offsetof(ValueArray, m_IntCount), 16u);
    // The six count and pointer pairs take 16 bytes each, so the pointer of the last pair is at 5
    // * 16 + 8 = 88.
    EXPECT_EQ(offsetof(ValueArray, m_ScaleValues), 88u);
    EXPECT_EQ(offsetof(ControllerConstant, m_LayerArray), 8u);
    EXPECT_EQ(offsetof(ControllerConstant, m_StateMachineCount), 16u);
    EXPECT_EQ(offsetof(ControllerConstant, m_StateMachineArray), 24u);
    EXPECT_EQ(offsetof(ControllerConstant, m_Values), 32u);
    EXPECT_EQ(offsetof(ControllerConstant, m_DefaultValues), 40u);
    // For the layer record the checks fix the relative order of the fields, not their exact
    // offsets.
    EXPECT_LT(offsetof(LayerConstant, m_StateMachineIndex), offsetof(LayerConstant, m_StateMachineMotionSetIndex));
    EXPECT_LT(offsetof(LayerConstant, m_StateMachineMotionSetIndex), offsetof(LayerConstant, m_BodyMask));
    EXPECT_LT(offsetof(LayerConstant, m_BodyMask), offsetof(LayerConstant, m_LayerBlendingMode));
    EXPECT_LT(offsetof(LayerConstant, m_LayerBlendingMode), offsetof(LayerConstant, m_DefaultWeight));
    EXPECT_LT(offsetof(LayerConstant, m_DefaultWeight), offsetof(LayerConstant, m_SyncedLayerAffectsTiming));
    EXPECT_EQ(offsetof(StateMachineConstant, m_StateConstantArray), 8u);
    EXPECT_EQ(offsetof(StateMachineConstant, m_AnyStateTransitionConstantArray), 24u);
    EXPECT_EQ(offsetof(StateMachineConstant, m_SelectorStateConstantArray), 40u);
    // Three pairs of 16 bytes come first, so the two plain words follow at 48 and 52.
    EXPECT_EQ(offsetof(StateMachineConstant, m_DefaultState), 48u);
    EXPECT_EQ(offsetof(StateMachineConstant, m_MotionSetCount), 52u);
    EXPECT_EQ(offsetof(BlendTreeConstant, m_NodeArray), 8u);
    EXPECT_EQ(offsetof(BlendTreeNodeConstant, m_BlendEventYID), 8u);
    EXPECT_EQ(offsetof(BlendTreeNodeConstant, m_ChildIndices), 16u);
    EXPECT_EQ(offsetof(BlendTreeNodeConstant, m_BlendDirectData), 40u);
    EXPECT_EQ(offsetof(BlendTreeNodeConstant, m_ClipID), 48u);
    EXPECT_EQ(offsetof(BlendTreeNodeConstant, m_Mirror), 60u);
    EXPECT_EQ(offsetof(StateConstant, m_BlendTreeConstantIndexArray), 24u);
    EXPECT_EQ(offsetof(StateConstant, m_BlendTreeConstantArray), 40u);
    EXPECT_EQ(offsetof(StateConstant, m_NameID), 48u);
    EXPECT_EQ(offsetof(StateConstant, m_CycleOffsetParamID), 72u);
    EXPECT_EQ(offsetof(StateConstant, m_Speed), 76u);
    // One-byte flags fill 84 to 87, which ends the record at 88 bytes.
    EXPECT_EQ(offsetof(StateConstant, m_IKOnFeet), 84u);
    EXPECT_EQ(offsetof(StateConstant, m_Mirror), 87u);
    EXPECT_EQ(offsetof(TransitionConstant, m_DestinationState), 16u);
    EXPECT_EQ(offsetof(TransitionConstant, m_TransitionDuration), 32u);
    EXPECT_EQ(offsetof(TransitionConstant, m_HasExitTime), 44u);
    EXPECT_EQ(offsetof(TransitionConstant, m_InterruptionSource), 48u);
    // This is the second of two one-byte flags after the interruption source at 48; the record is
    // then padded to 56.
    EXPECT_EQ(offsetof(TransitionConstant, m_CanTransitionToSelf), 53u);
    EXPECT_EQ(offsetof(ConditionConstant, m_ConditionMode), 0u);
    EXPECT_EQ(offsetof(ConditionConstant, m_EventThreshold), 8u);
    EXPECT_EQ(offsetof(ConditionConstant, m_ExitTime), 12u);
    EXPECT_EQ(offsetof(SelectorStateConstant, m_FullPathID), 16u);
    EXPECT_EQ(offsetof(SelectorStateConstant, m_IsEntry), 20u);
    EXPECT_EQ(offsetof(SelectorTransitionConstant, m_Destination), 0u);
    EXPECT_EQ(offsetof(SelectorTransitionConstant, m_ConditionConstantArray), 8u);
    EXPECT_EQ(offsetof(Blend1dDataConstant, m_ChildThresholdArray), 8u);
    EXPECT_EQ(offsetof(Blend2dDataConstant, m_ChildMagnitudeArray), 24u);
    EXPECT_EQ(offsetof(Blend2dDataConstant, m_ChildNeighborListArray), 72u);
    EXPECT_EQ(offsetof(BlendDirectDataConstant, m_NormalizedBlendValues), 16u);
}
