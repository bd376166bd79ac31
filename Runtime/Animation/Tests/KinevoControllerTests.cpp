/*
 * Checks how controller constants are written to a stream, read back, sized, and upgraded from
 * older stored layouts. Most tests build a constant with the animatorbuilder helpers, write its
 * size and root with WriteControllerStream and read the pair through ReadControllerStream into an
 * allocator that keeps the records. ExpectSameController judges equality by writing both sides
 * again, so addresses play no part. Older data is imitated by local structs that write the former
 * field list and are read through their own type tree into the current record. Writing can fill
 * null records in the source, so the allocator handed to it matters as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "Runtime/Animation/Kinevo/ControllerConstant.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"

using namespace kinevo;
using kinevo::memory::ChainedAllocator;
using namespace animatorbuilder;

namespace
{
// Copies the four bytes because the offset need not be aligned for a uint32_t. The word is taken
// in native byte order, and the caller must make sure that at + 4 lies within the stream.
uint32_t StreamWord(const dynamic_array<uint8_t>& bytes, size_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

/// Reads the owner's pair from a stream; the allocator keeps what it reads.
template <class Reader>
bool ReadControllerStream(const dynamic_array<uint8_t>& bytes, ControllerConstant*& controller, uint32_t& size,
                          memory::Allocator& allocator)
{
    // The allocator is set before the transfer, because the root itself is created during it. When
    // the result is false, controller can already point at a partly read root.
    return ReadStreamed<Reader>(bytes, [&](Reader& r) {
        r.SetBlobAllocator(&allocator);
        TransferControllerBlob(controller, "m_Controller", size, "m_ControllerSize", r);
    });
}

/// Equal constants write equal streams: the writer visits every record and field.
void ExpectSameController(ControllerConstant* a, ControllerConstant* b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ChainedAllocator scratch;
    // Both sides are written with a stored size of 0, so the leading size word is equal and a
    // difference must come from the controllers themselves.
    const dynamic_array<uint8_t> left = WriteControllerStream(a, 0, scratch);
    const dynamic_array<uint8_t> right = WriteControllerStream(b, 0, scratch);
    // Lengths are asserted first, since memcmp reads the left length from both buffers.
    ASSERT_EQ(left.size(), right.size());
    EXPECT_EQ(std::memcmp(left.data(), right.data(), left.size()), 0);
}

// Part of the console message expected when a stored count cannot fit in the remaining stream.
const char* const kControllerCorrupted = "is corrupted! Remove it and launch orvex again!";
} // namespace

// Covers the smallest stream: what is written for a null pointer, how a stored size of 0 is read,
// and what a transfer that handles references does with the pair.
TEST(KinevoController, ANullControllerWritesAnEmptyRootAndReadsBackWithItsTables)
{
    ChainedAllocator allocator;
    ControllerConstant* controller = nullptr;
    // The pointer goes in by reference, and the writer creates an empty root for it so that the
    // stream has its full structure.
    const dynamic_array<uint8_t> bytes = WriteControllerStream(controller, 7, allocator);
    ASSERT_NE(controller, nullptr) << "the writer leaves the root it wrote";
    // Size, layer and machine counts, the parameter count, the six value counts.
    ASSERT_EQ(bytes.size(), 4u + 4u + 4u + 4u + 6u * 4u);
    EXPECT_EQ(StreamWord(bytes, 0), 7u);
    // Starts at 4 to skip the size word, which holds the 7 passed in above.
    for (size_t at = 4; at < bytes.size(); at += 4)
        EXPECT_EQ(StreamWord(bytes, at), 0u) << at;

    // Stored size 0: nothing is reserved, the first block is the default one.
    dynamic_array<uint8_t> zeroSized(bytes);
    // The size is the first word of the stream, so clearing four bytes changes nothing else.
    std::memset(zeroSized.data(), 0, 4);
    ChainedAllocator reader;
    ControllerConstant* read = nullptr;
    // Preset to 99 so that the 0 expected below must have come from the stream.
    uint32_t size = 99;
    ASSERT_TRUE(ReadControllerStream<StreamedBinaryReader>(zeroSized, read, size, reader));
    EXPECT_EQ(size, 0u);
    // With nothing reserved up front, the first block has the allocator's default capacity.
    EXPECT_EQ(reader.GetHead()->capacity, reader.GetBlockSize());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_LayerCount, 0u);
    // Both tables exist after reading, even though they are empty, so users of a loaded controller
    // can follow these pointers.
    ASSERT_FALSE(read->m_Values.IsNull());
    ASSERT_FALSE(read->m_DefaultValues.IsNull());
    EXPECT_EQ(read->m_Values->m_ValueArrayCount, 0u);
    EXPECT_EQ(read->m_DefaultValues->m_BoolCount + read->m_DefaultValues->m_ScaleCount, 0u);

    // The blob holds no references: the remapper leaves the pair alone.
    PPtrRemapper remapper(0, false);
    // A null pointer makes the check meaningful: a transfer that walked into the pair would create
    // a root, as the writer does above.
    ControllerConstant* untouched = nullptr;
    TransferControllerBlob(untouched, "m_Controller", size, "m_ControllerSize", remapper);
    EXPECT_EQ(untouched, nullptr);
}

// Checks exact byte positions in the stream, where alignment after one-byte values matters, and
// then the defaults of freshly constructed records.
TEST(KinevoController, ValueArrayAndTransitionStreamLayouts)
{
    ChainedAllocator allocator;
    ValueArray values;
    // The resize sets both the pointer and the count. Element 1 is not assigned below, so its 0 in
    // the stream shows that new elements start cleared.
    ResizeOffsetPtrArray(values.m_BoolValues, values.m_BoolCount, 3, allocator);
    ResizeOffsetPtrArray(values.m_IntValues, values.m_IntCount, 1, allocator);
    values.m_BoolValues[0] = true;
    values.m_BoolValues[2] = true;
    values.m_IntValues[0] = -5;
    const dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) { values.Transfer(w); });
    // Count 3, three bytes, one pad (the two aligns pad once), count 1, the int, four empty counts.
    ASSERT_EQ(bytes.size(), 4u + 3u + 1u + 4u + 4u + 16u);
    EXPECT_EQ(StreamWord(bytes, 0), 3u);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[6], 1);
    EXPECT_EQ(bytes[7], 0);
    EXPECT_EQ(StreamWord(bytes, 8), 1u);
    // The word is read unsigned and converted back, since the stored value is negative.
    EXPECT_EQ(int32_t(StreamWord(bytes, 12)), -5);

    TransitionConstant transition;
    uint32_t exitBits = 0;
    std::memcpy(&exitBits, &transition.m_ExitTime, 4);
    // The exit time is compared by its bits, which are those of the float nearest to 0.9, so the
    // check is exact.
    EXPECT_EQ(exitBits, 0x3F666666u);
    EXPECT_TRUE(transition.m_OrderedInterruption);
    const dynamic_array<uint8_t> t = WriteStreamed([&](StreamedBinaryWriter& w) { transition.Transfer(w); });
    // The exit time is at 28, two bools at 32 and 33 are padded to 36, a four-byte field follows,
    // and two more bools at 40 and 41 are padded to 44.
    EXPECT_EQ(t.size(), 44u);
    EXPECT_EQ(StreamWord(t, 28), exitBits);
    EXPECT_EQ(t[34], 0) << "pad after the two bools";
    // The mask keeps the two flag bytes and drops the padding. On a little-endian machine the
    // first flag is the low byte, so true followed by false reads as 1.
    EXPECT_EQ(StreamWord(t, 40) & 0xFFFFu, 1u) << "ordered interruption, not to self";

    StateConstant state;
    // Several defaults are not zero, so clearing the bytes of a record is no substitute for
    // constructing it.
    EXPECT_EQ(state.m_Speed, 1.0f);
    EXPECT_TRUE(state.m_IKOnFeet && state.m_WriteDefaultValues && !state.m_Loop);
    EXPECT_EQ(ConditionConstant().m_ConditionMode, 1u);
    EXPECT_EQ(BlendTreeNodeConstant().m_BlendEventID, kNoBlendEvent);
    EXPECT_FALSE(BlendTreeNodeConstant().IsLeaf());
    EXPECT_TRUE(LayerConstant().m_IKPass);
}

// A transition destination holds either a state index or a selector index in one number, and these
// cases sit on both sides of the boundary.
TEST(KinevoController, DestinationEncoding)
{
    struct Case
    {
        uint32_t destination;
        bool selector;
        uint32_t index;
    };
    // Values below 30000 are state indices and pass through unchanged; from 30000 on, the selector
    // index is the value minus 30000, so 30001 gives selector 1. The marker for no destination
    // must not be taken for a selector.
    const Case cases[] = {{0, false, 0}, {29999, false, 29999}, {30000, true, 0}, {30001, true, 1},
                          {kNoDestination, false, kNoDestination}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsSelectorDestination(c.destination), c.selector) << c.destination;
        // SelectorIndex is applied to selector destinations only, so the helper's result for other
        // values is not relied on.
        EXPECT_EQ(c.selector ? SelectorIndex(c.destination) : c.destination, c.index) << c.destination;
    }
}

// Checks what the builder derives from a description: shared state machines, motion sets, name
// hashes and the table that turns hashes back into names.
TEST(KinevoController, BuilderNamesIDsAndLaysOutLayers)
{
    ChainedAllocator allocator;
    const BuiltController built = BuildControllerConstant(TwoLayerSyncedController(), allocator);
    ControllerConstant& c = *built.constant;
    ASSERT_EQ(c.m_LayerCount, 2u);
    ASSERT_EQ(c.m_StateMachineCount, 1u);
    const LayerConstant& synced = *c.m_LayerArray[1];
    // The synced layer gets no state machine of its own: it points at machine 0 and selects motion
    // set 1 there.
    EXPECT_EQ(synced.m_StateMachineIndex, 0u);
    EXPECT_EQ(synced.m_StateMachineMotionSetIndex, 1u);
    EXPECT_EQ(synced.m_LayerBlendingMode, kLayerBlendingAdditive);
    EXPECT_EQ(synced.m_BodyMask.word2, 0x80000000u);
    const StateMachineConstant& machine = *c.m_StateMachineArray[0];
    EXPECT_EQ(machine.m_MotionSetCount, 2u);
    const StateConstant& idle = *machine.m_StateConstantArray[0];
    // This digit string is the usual check input for CRC-32, so the hash is tied to the standard
    // and not just compared with itself.
    EXPECT_EQ(StringToHash("123456789"), 0xCBF43926u) << "CRC-32 of the UTF-8 name";
    EXPECT_EQ(idle.m_NameID, StringToHash("Idle"));
    // The path hash is taken over the layer name, a dot and the state name, which keeps states of
    // the same name in different layers apart.
    EXPECT_EQ(idle.m_PathID, StringToHash("Base Layer.Idle"));
    EXPECT_EQ(built.tos.at(idle.m_TagID), "Calm");
    // Run plays nothing in the synced layer.
    const StateConstant& run = *machine.m_StateConstantArray[1];
    // There is one entry per motion set, and -1 marks a motion set in which the state has no blend
    // tree. Code must test for it before indexing the tree array.
    ASSERT_EQ(run.m_BlendTreeConstantIndexCount, 2u);
    EXPECT_EQ(run.m_BlendTreeConstantIndexArray[1], -1);
    const ConditionConstant& speed = *idle.m_TransitionConstantArray[0]->m_ConditionConstantArray[0];
    EXPECT_EQ(speed.m_EventID, StringToHash("Speed"));
    EXPECT_EQ(built.tos.at(speed.m_EventID), "Speed");
    EXPECT_EQ(machine.m_SelectorStateConstantCount, 1u);
    EXPECT_EQ(c.m_Values->m_ValueArrayCount, 4u);
    // The four parameters are spread over typed arrays: the trigger and the bool share the bool
    // array, which gives 2.
    EXPECT_EQ(c.m_DefaultValues->m_BoolCount, 2u);
    EXPECT_EQ(c.m_DefaultValues->m_IntValues[0], 3);
}

// Sends three controller shapes through the plain reader, the byte-swapping reader and the type
// tree reader, each of which has to give back the source.
TEST(KinevoController, BuilderControllersRoundTripPlainSwappedAndThroughTheirTypeTree)
{
    const ControllerDesc shapes[] = {TwoStateController(), BlendTreeController(), TwoLayerSyncedController()};
    for (const ControllerDesc& shape : shapes)
    {
        ChainedAllocator allocator;
        ControllerConstant* source = BuildControllerConstant(shape, allocator).constant;
        const dynamic_array<uint8_t> bytes = WriteControllerStream(source, 0, allocator);

        ControllerConstant* plain = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(ReadControllerStream<StreamedBinaryReader>(bytes, plain, size, allocator));
        ExpectSameController(source, plain);

        const dynamic_array<uint8_t> swappedBytes = WriteControllerStream(source, 0, allocator, true);
        // Makes sure that swapping really changed the bytes; otherwise the swapped read would
        // prove nothing. Swapping reorders bytes within a value and keeps the length, so one size
        // serves both buffers.
        ASSERT_NE(std::memcmp(swappedBytes.data(), bytes.data(), bytes.size()), 0);
        ControllerConstant* swapped = nullptr;
        ASSERT_TRUE(ReadControllerStream<SwappingStreamedBinaryReader>(swappedBytes, swapped, size, allocator));
        ExpectSameController(source, swapped);

        // The root's stream without the size word, read through the generated tree.
        TypeTree tree;
        // The tree is generated from the current type, so this pass uses the name-matching reader
        // on data whose layout has not changed.
        BuildTree(tree, *source);
        const dynamic_array<uint8_t> rootBytes = WriteStreamed([&](StreamedBinaryWriter& w) {
            w.SetBlobAllocator(&allocator);
            source->Transfer(w);
        });
        // This root lives on the stack, while the records below it come from the allocator.
        ControllerConstant safe;
        ASSERT_TRUE(ReadSafe(tree, rootBytes, safe, allocator));
        ExpectSameController(source, &safe);
    }
}

// Checks the generated tree, whose names, versions and flags are what ReadSafe goes by when it
// reads stored data.
TEST(KinevoController, TypeTreeNamesVersionsAndAligns)
{
    // An empty root is enough: the tree describes types and not contents, so element nodes exist
    // even for arrays of length 0.
    ControllerConstant root;
    TypeTree tree;
    BuildTree(tree, root);
    struct Expected
    {
        const char* path;
        const char* type;
        int version;
    };
    // In a path, Array.data is one array element, and a further data is the record its pointer
    // leads to. That is why the element of m_LayerArray is an OffsetPtr and the LayerConstant is
    // one step deeper.
    const Expected expected[] = {
        {"m_LayerArray.Array.data", "OffsetPtr", 1},
        {"m_LayerArray.Array.data.data", "LayerConstant", 1},
        {"m_LayerArray.Array.data.data.(int&)m_LayerBlendingMode", "int", 1},
        {"m_LayerArray.Array.data.data.m_BodyMask.word2", "unsigned int", 1},
        {"m_LayerArray.Array.data.data.m_SkeletonMask.data.m_Data.Array.data.m_Weight", "float", 1},
        {"m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data", "StateConstant", 3},
        {"m_StateMachineArray.Array.data.data.m_StateConstantArray.Array.data.data.m_BlendTreeConstantArray.Array."
         "data.data.m_NodeArray.Array.data.data",
         "BlendTreeNodeConstant", 2},
        {"m_Values.data.m_ValueArray.Array.data", "ValueConstant", 1},
        {"m_DefaultValues.data.m_BoolValues.Array.data", "bool", 1},
        {"m_DefaultValues.data.m_ScaleValues.Array.data", "float4", 1},
    };
    for (const Expected& e : expected)
    {
        const TypeTreeIterator it = FindChildByPath(tree.Root(), e.path);
        // A wrong path gives a null iterator, so the test stops here before the node is read.
        ASSERT_FALSE(it.IsNull()) << e.path;
        EXPECT_STREQ(it.TypeName(), e.type) << e.path;
        EXPECT_EQ(it.GetNode().m_Version, e.version) << e.path;
    }
    const TypeTreeIterator bools = FindChildByPath(tree.Root(), "m_DefaultValues.data.m_BoolValues");
    const TypeTreeIterator boolArray = FindChildByPath(tree.Root(), "m_DefaultValues.data.m_BoolValues.Array");
    // The align flag is needed on both the field and its inner array, because bools are one byte
    // each and the value after them must start on a four-byte boundary.
    EXPECT_NE(bools.GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
    EXPECT_NE(boolArray.GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
}

namespace
{
/// State data as older versions stored it: leaf infos, no index array.
struct OldStoredState
{
    // Has to be set before the tree is built and the data written, because Transfer records it in
    // both.
    int version = 1;
    uint32_t transitionCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> transitions;
    uint32_t treeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> trees;
    uint32_t leafCount = 0;
    OffsetPtr<LeafInfoConstant> leaves;
    uint32_t nameID = 42;
    float cycleOffset = 0.25f;

    // Uses the name of the current record, so that the reader treats the data as an older
    // StateConstant.
    static const char* GetTypeString() { return "StateConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version comes before the fields, as it belongs to the record as a whole.
        transfer.SetVersion(version);
        TransferOffsetPtrRecordArray(transfer, transitions, transitionCount, "m_TransitionConstantArray");
        TransferOffsetPtrRecordArray(transfer, trees, treeCount, "m_BlendTreeConstantArray");
        // Leaf infos are stored inline in one array, whereas transitions and trees are arrays of
        // pointers to records; this explains the different helper.
        TransferOffsetPtrArray(transfer, leaves, leafCount, "m_LeafInfoArray");
        transfer.Transfer(nameID, "m_NameID");
        transfer.Transfer(cycleOffset, "m_CycleOffset");
    }
};

/// Node data of version 1, thresholds on the node (also written as version 2 to show the
/// stray field is skipped there).
struct OldStoredNode
{
    // The test changes this number while the field list stays the same, so a difference in the
    // result can come only from the version.
    int version = 1;
    uint32_t blendType = 0;
    uint32_t thresholdCount = 0;
    OffsetPtr<float> thresholds;
    uint32_t clipID = kNoClip;

    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(blendType, "m_BlendType");
        // In this layout the thresholds belong to the node itself. The current record keeps them
        // in m_Blend1dData, where the upgrade has to move them.
        TransferOffsetPtrArray(transfer, thresholds, thresholdCount, "m_ChildThresholdArray");
        transfer.Transfer(clipID, "m_ClipID");
    }
};

// Writes an old layout and reads it as the current type. The tree comes from the stored object and
// must describe the same fields and version as the bytes. What is read goes into the allocator
// passed in, so current is valid only as long as that allocator.
template <class Stored, class Current>
bool ReadOld(Stored& stored, Current& current, memory::Allocator& allocator)
{
    TypeTree tree;
    BuildTree(tree, stored);
    const dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) {
        w.SetBlobAllocator(&allocator);
        stored.Transfer(w);
    });
    return ReadSafe(tree, bytes, current, allocator);
}
} // namespace

// Stores the same data under three versions. Version 1 loses its cycle offset on reading, versions
// 1 and 2 have their clip IDs replaced by indices, and version 3 is read as it stands.
TEST(KinevoController, OldStatesLoseTheirCycleOffsetAndRemapClipsThroughLeafInfos)
{
    for (const int version : {1, 2, 3})
    {
        ChainedAllocator allocator;
        OldStoredState stored;
        stored.version = version;
        BlendTreeConstant* tree =
            NewBlobRecord<BlendTreeConstant>(allocator); // nodes with clip IDs 9, 7 and 5
        ResizeOffsetPtrArray(tree->m_NodeArray, tree->m_NodeCount, 3, allocator);
        const uint32_t clips[] = {9, 7, 5};
        for (int n = 0; n < 3; ++n)
        {
            tree->m_NodeArray[n].Set(NewBlobRecord<BlendTreeNodeConstant>(allocator));
            tree->m_NodeArray[n]->m_ClipID = clips[n];
        }
        ResizeOffsetPtrArray(stored.trees, stored.treeCount, 1, allocator);
        stored.trees[0].Set(tree);
        ResizeOffsetPtrArray(stored.leaves, stored.leafCount, 2, allocator);
        ResizeOffsetPtrArray(stored.leaves[0].m_IDArray, stored.leaves[0].m_Count, 2, allocator);
        // The first leaf info lists clips 7 and 9 and keeps its index offset at the default.
        stored.leaves[0].m_IDArray[0] = 7;
        stored.leaves[0].m_IDArray[1] = 9;
        ResizeOffsetPtrArray(stored.leaves[1].m_IDArray, stored.leaves[1].m_Count, 1, allocator);
        stored.leaves[1].m_IDArray[0] = 9;
        // With this offset, position 0 of the second leaf info stands for index 2.
        stored.leaves[1].m_IndexOffset = 2;

        StateConstant state;
        ASSERT_TRUE(ReadOld(stored, state, allocator)) << version;
        EXPECT_EQ(state.m_NameID, 42u);
        EXPECT_EQ(state.m_CycleOffset, version == 1 ? 0.0f : 0.25f) << version;
        ASSERT_EQ(state.m_BlendTreeConstantCount, 1u);
        const BlendTreeConstant& read = *state.m_BlendTreeConstantArray[0];
        // In versions 1 and 2 a clip ID becomes the index offset plus its position in a leaf info.
        // Clip 7 gives 0 + 0 = 0. Clip 9 is in both leaf infos, as 0 + 1 = 1 and as 2 + 0 = 2, and
        // the later one counts. Clip 5 is in neither and stays 5.
        const uint32_t expected[3] = {version <= 2 ? 2u : 9u, version <= 2 ? 0u : 7u, 5u};
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(read.m_NodeArray[n]->m_ClipID, expected[n]) << version << " node " << n;
        if (version <= 2)
        {
            // One entry per leaf info, each a real element: tree 0, then none.
            ASSERT_EQ(state.m_BlendTreeConstantIndexCount, 2u);
            EXPECT_EQ(state.m_BlendTreeConstantIndexArray[0], 0);
            EXPECT_EQ(state.m_BlendTreeConstantIndexArray[1], -1);
        }
        else
            EXPECT_EQ(state.m_BlendTreeConstantIndexCount, 0u);
    }
}

// The same node is stored as version 1, where the thresholds must be moved, and as version 2,
// where the field of that name must be ignored.
TEST(KinevoController, VersionOneNodesMoveTheirThresholdsIntoTheOneDimensionalData)
{
    for (const int version : {1, 2})
    {
        ChainedAllocator allocator;
        OldStoredNode stored;
        stored.version = version;
        ResizeOffsetPtrArray(stored.thresholds, stored.thresholdCount, 3, allocator);
        stored.thresholds[0] = 0;
        stored.thresholds[1] = 0.5f;
        stored.thresholds[2] = 1;
        stored.clipID = 4;
        BlendTreeNodeConstant node;
        ASSERT_TRUE(ReadOld(stored, node, allocator));
        EXPECT_EQ(node.m_ClipID, 4u);
        // The record for one-dimensional data is present in both cases, so the count inside it,
        // not a null pointer, shows whether thresholds were moved.
        ASSERT_FALSE(node.m_Blend1dData.IsNull());
        if (version == 1)
        {
            // Asserted before the array is indexed; the middle threshold differs from both end
            // values and from a cleared element.
            ASSERT_EQ(node.m_Blend1dData->m_ChildCount, 3u);
            EXPECT_EQ(node.m_Blend1dData->m_ChildThresholdArray[1], 0.5f);
        }
        else
            EXPECT_EQ(node.m_Blend1dData->m_ChildCount, 0u) << "the stray field is skipped";
    }
}

// Sizing writes the controller, and the writer fills its null records: they must come from the
// controller's own allocator, or the next write reads freed memory.
TEST(KinevoController, SizingFillsNullRecordsFromTheControllersAllocator)
{
    ChainedAllocator building;
    ControllerConstant* source = BuildControllerConstant(TwoStateController(), building).constant;
    // Takes away a table that the builder had made, so that sizing meets a null record.
    source->m_DefaultValues.Set(nullptr);
    // Sizing gets the same allocator that holds the controller. The table it creates stays
    // attached to the source and must live as long as the source does.
    const uint32_t size = ComputeControllerSize(*source, building);
    ASSERT_FALSE(source->m_DefaultValues.IsNull());
    const dynamic_array<uint8_t> bytes = WriteControllerStream(source, size, building);
    // The default block size of 64 bytes is far too small for a controller, so the read depends on
    // the stored size or on further blocks.
    ChainedAllocator reader(64);
    ControllerConstant* read = nullptr;
    uint32_t readSize = 0;
    ASSERT_TRUE(ReadControllerStream<StreamedBinaryReader>(bytes, read, readSize, reader));
    ExpectSameController(source, read);
}

// Ties the computed size to what a read really takes from the allocator: the exact figure fills
// one block, and eight bytes less overflow into another.
TEST(KinevoController, ComputedSizeMakesExactlyOneBlockAndAnUndersizedOneCostsASecond)
{
    const ControllerDesc shapes[] = {TwoStateController(), BlendTreeController(), TwoLayerSyncedController()};
    for (const ControllerDesc& shape : shapes)
    {
        ChainedAllocator building;
        ControllerConstant* source = BuildControllerConstant(shape, building).constant;
        const uint32_t size = ComputeControllerSize(*source, building);
        // The root record alone takes 48 bytes, so a controller with content must need more.
        ASSERT_GT(size, 48u);
        // The second value is eight bytes short, so not everything fits in the reserved block. The
        // read must still succeed, because the stored size guides the reservation and does not
        // limit the data.
        for (const uint32_t stored : {size, size - 8})
        {
            const dynamic_array<uint8_t> bytes = WriteControllerStream(source, stored, building);
            // With default blocks of 64 bytes, one block large enough can only come from reserving
            // the stored size.
            ChainedAllocator reader(64);
            ControllerConstant* read = nullptr;
            uint32_t readSize = 0;
            ASSERT_TRUE(ReadControllerStream<StreamedBinaryReader>(bytes, read, readSize, reader));
            EXPECT_EQ(readSize, stored);
            ExpectSameController(source, read);
            if (stored == size)
            {
                // Head and tail are the same block, so there is just one, and its used bytes equal
                // the computed size, with neither slack nor shortage.
                EXPECT_EQ(reader.GetHead(), reader.GetTail());
                EXPECT_EQ(reader.GetUsedInTail(), size);
            }
            else
                EXPECT_NE(reader.GetHead(), reader.GetTail());
        }
    }
}

// Covers streams that end too early, a count larger than the data, and a stored size far larger
// than needed.
TEST(KinevoController, TruncatedStreamsAndCountsPastTheEndFailCleanly)
{
    ChainedAllocator building;
    ControllerConstant* source = BuildControllerConstant(TwoLayerSyncedController(), building).constant;
    const dynamic_array<uint8_t> bytes = WriteControllerStream(source, 0, building);
    // Tries each length from 0 to one byte short of the full stream, so the end falls inside every
    // field once.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        dynamic_array<uint8_t> truncated(kMemTempAlloc);
        truncated.assign(bytes.begin(), bytes.begin() + cut);
        ChainedAllocator allocator;
        ControllerConstant* read = nullptr;
        uint32_t size = 0;
        ConsoleCapture console;
        EXPECT_FALSE(ReadControllerStream<StreamedBinaryReader>(truncated, read, size, allocator)) << cut;
        EXPECT_NE(read, nullptr) << "a root is always made";
    }
    // The layer count claims far more layers than bytes remain: refused before allocation.
    dynamic_array<uint8_t> hostile(bytes);
    // Offset 4 is the layer count, directly after the size word.
    const uint32_t huge = 0x7FFFFFFFu;
    std::memcpy(hostile.data() + 4, &huge, 4);
    ChainedAllocator allocator(64);
    ControllerConstant* read = nullptr;
    uint32_t size = 0;
    ConsoleCapture console;
    EXPECT_FALSE(ReadControllerStream<StreamedBinaryReader>(hostile, read, size, allocator));
    ASSERT_NE(read, nullptr);
    // After a refused count the array must be left empty and not keep the claimed number, or a
    // later loop over the layers would run off a null array.
    EXPECT_EQ(read->m_LayerCount, 0u);
    EXPECT_TRUE(read->m_LayerArray.IsNull());
    EXPECT_GE(console.Count(kControllerCorrupted), 1u);

    // A stored size no stream of this length could need is no reason for a huge block.
    dynamic_array<uint8_t> oversized(bytes);
    // This claims almost 4 GiB, while the stream itself is left unchanged.
    const uint32_t claimed = 0xFFFFFFF0u;
    std::memcpy(oversized.data(), &claimed, 4);
    ChainedAllocator small(64);
    ControllerConstant* fine = nullptr;
    // The read succeeds and hands back the size as stored; it is a hint for the reservation and
    // not part of the controller's validity.
    ASSERT_TRUE(ReadControllerStream<StreamedBinaryReader>(oversized, fine, size, small));
    EXPECT_EQ(size, claimed);
    // Walks the whole chain, because an oversized reservation could be in any block. Each one must
    // stay below 1 MiB.
    for (const ChainedAllocator::Block* block = small.GetHead(); block; block = block->next)
        EXPECT_LT(block->capacity, 1u << 20);
    ExpectSameController(source, fine);
}

namespace
{
// An allocator that notes the size and alignment of each request and passes it on to a
// ChainedAllocator. Deallocate does nothing, because the memory belongs to the chain, so the
// records stay usable as long as the log exists.
class RequestLog final : public memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        requests.push_back({size, alignment});
        return chain.Allocate(size, alignment);
    }
    void Deallocate(void*) override {}

    ChainedAllocator chain;
    std::vector<std::pair<size_t, size_t>> requests;
};
} // namespace

// Fixes the order, size and alignment of the reader's allocations, which follow the order of the
// fields in the stream. Changing the size of a record or the order of its fields shows up here.
TEST(KinevoController, ReadersCreateRecordsAtTheirSizesAndAlignmentsInStreamOrder)
{
    ChainedAllocator building;
    ControllerConstant* source = BuildControllerConstant(TwoStateController(), building).constant;
    const dynamic_array<uint8_t> bytes = WriteControllerStream(source, 0, building);
    RequestLog log;
    ControllerConstant* read = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(ReadControllerStream<StreamedBinaryReader>(bytes, read, size, log));
    // Root, layer list, layer, its mask and two mask elements, machine list, machine, its
    // two states, the first state's transition list, transition, its two conditions.
    const std::pair<size_t, size_t> expected[] = {{48, 8}, {8, 8},  {48, 8}, {16, 8}, {16, 4}, {8, 8}, {56, 8},
                                                  {16, 8}, {88, 8}, {8, 8},  {56, 8}, {16, 8}, {16, 4}, {16, 4}};
    // Just the beginning and the end of the sequence are compared. This check keeps the loop
    // within the log and also makes sure that the subtraction for the tail below cannot wrap.
    ASSERT_GE(log.requests.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(log.requests[i], expected[i]) << i;
    // The tail: value table 16/8 with four 16/4 entries, value array 96/8, two bools 1/1, one
    // int and one float 4/4.
    const std::pair<size_t, size_t> tail[] = {{16, 8}, {64, 4}, {96, 8}, {2, 1}, {4, 4}, {4, 4}};
    // Counts back from the end, so the number of requests in the middle does not matter.
    const size_t first = log.requests.size() - std::size(tail);
    for (size_t i = 0; i < std::size(tail); ++i)
        EXPECT_EQ(log.requests[first + i], tail[i]) << i;
}
