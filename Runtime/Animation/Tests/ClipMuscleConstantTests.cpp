/*
 * Checks that a muscle constant survives being written to a stream and read back, and that its
 * type tree has the expected shape. The stream tests build a default constant, write it with
 * Transfer and read the bytes into a second constant through ReadConstant. Some checks patch or
 * read the raw bytes at fixed offsets, so a change to the order or size of the transferred fields
 * needs new values for those offsets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Runtime/Serialize/TypeTree.h"

using namespace kinevo;

namespace
{
// Stream position of "m_IndexArray"'s count in a constant whose blob arrays are empty.
constexpr size_t kIndexCountPosition = 1232;
// The 155 indices end at 1232 + 4 + 155 * 4 = 1856, which leaves 20 bytes for the fields after
// them.
constexpr size_t kDefaultConstantBytes = 1876;

// Reads into a constant that already holds the defaults. The allocator is set before Transfer
// because the clip, the binding and their arrays need memory during the read, and it must outlive
// the returned pointer.
template <class Reader>
ClipMuscleConstant* ReadConstant(const dynamic_array<uint8_t>& bytes, memory::ChainedAllocator& allocator)
{
    ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(allocator);
    ReadStreamed<Reader>(bytes, [&](Reader& r) {
        r.SetBlobAllocator(&allocator);
        constant->Transfer(r);
    });
    return constant;
}
} // namespace

TEST(ClipMuscleConstant, DefaultWritesAndReadsBackWithItsRecords)
{
    memory::ChainedAllocator allocator;
    ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(allocator);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(constant) % 16, 0u);
    dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) {
        w.SetBlobAllocator(&allocator);
        constant->Transfer(w);
    });
    // A fatal check, because the fixed offset used below means nothing if the size differs.
    ASSERT_EQ(bytes.size(), kDefaultConstantBytes);
    // Writing created the missing clip and binding records.
    ASSERT_FALSE(constant->m_Clip.IsNull());
    ASSERT_FALSE(constant->m_Clip->m_Binding.IsNull());

    uint32_t indexCount;
    std::memcpy(&indexCount, bytes.data() + kIndexCountPosition, 4);
    EXPECT_EQ(indexCount, 155u);

    memory::ChainedAllocator readAllocator;
    ClipMuscleConstant* read = ReadConstant<StreamedBinaryReader>(bytes, readAllocator);
    EXPECT_EQ(read->m_StopTime, 1.0f);
    EXPECT_EQ(read->m_StartX.q.w, 1.0f);
    EXPECT_EQ(read->m_LeftFootStartX.s.x, 1.0f);
    for (int32_t index : read->m_IndexArray)
        EXPECT_EQ(index, -1);
    EXPECT_TRUE(read->m_KeepOriginalPositionY);
    EXPECT_FALSE(read->m_LoopTime);
    EXPECT_TRUE(read->m_ValueArrayDelta.IsNull());
    ASSERT_FALSE(read->m_Clip.IsNull());
    EXPECT_EQ(read->m_Clip->m_StreamedClip.dataCount, 0u);
    EXPECT_TRUE(read->m_Clip->m_StreamedClip.data.IsNull());
    EXPECT_EQ(read->m_Clip->m_Binding->m_ValueArrayCount, 0u);
}

TEST(ClipMuscleConstant, BlobArraysAndBindingRoundTripInBothByteOrders)
{
    memory::ChainedAllocator allocator;
    ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(allocator);
    Clip* clip = NewBlobRecord<Clip>(allocator);
    constant->m_Clip.Set(clip);
    ResizeOffsetPtrArray(clip->m_StreamedClip.data, clip->m_StreamedClip.dataCount, 3, allocator);
    // Four different bytes make a wrong byte order visible: reversed, the value would read
    // 0xD4C3B2A1.
    clip->m_StreamedClip.data[2] = 0xA1B2C3D4u;
    ResizeOffsetPtrArray(clip->m_ConstantClip.data, clip->m_ConstantClip.dataCount, 2, allocator);
    clip->m_ConstantClip.data[1] = 2.5f;
    ValueArrayConstant* binding = NewBlobRecord<ValueArrayConstant>(allocator);
    clip->m_Binding.Set(binding);
    ResizeOffsetPtrArray(binding->m_ValueArray, binding->m_ValueArrayCount, 2, allocator);
    // Resized entries start from their defaults. Entry 1 gets only a new m_ID, so its type of 10
    // after the read shows that the default went through the stream too.
    EXPECT_EQ(binding->m_ValueArray[0].m_Type, 10u);
    binding->m_ValueArray[1].m_ID = 77;
    ResizeOffsetPtrArray(constant->m_ValueArrayDelta, constant->m_ValueArrayDeltaCount, 1, allocator);
    constant->m_ValueArrayDelta[0] = {0.25f, 0.75f};
    constant->m_DeltaPose.m_GoalArray[3].m_HintWeightT = 9.0f;
    constant->m_LoopTime = true;

    // The clip and binding records are already set here, so the writer has none to create and is
    // given no blob allocator.
    dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) { constant->Transfer(w); });
    memory::ChainedAllocator readAllocator;
    ClipMuscleConstant* read = ReadConstant<StreamedBinaryReader>(bytes, readAllocator);
    ASSERT_EQ(read->m_Clip->m_StreamedClip.dataCount, 3u);
    EXPECT_EQ(read->m_Clip->m_StreamedClip.data[2], 0xA1B2C3D4u);
    EXPECT_EQ(read->m_Clip->m_ConstantClip.data[1], 2.5f);
    ASSERT_EQ(read->m_Clip->m_Binding->m_ValueArrayCount, 2u);
    EXPECT_EQ(read->m_Clip->m_Binding->m_ValueArray[1].m_ID, 77u);
    EXPECT_EQ(read->m_Clip->m_Binding->m_ValueArray[1].m_Type, 10u);
    EXPECT_EQ(read->m_ValueArrayDelta[0].m_Stop, 0.75f);
    EXPECT_EQ(read->m_DeltaPose.m_GoalArray[3].m_HintWeightT, 9.0f);
    EXPECT_TRUE(read->m_LoopTime);

    // Swap every 4-byte word (the stream holds only 4-byte values and single-byte flags).
    dynamic_array<uint8_t> swapped(bytes);
    // The flags lie in the last 12 bytes; single bytes have no byte order, so the swap stops
    // before them.
    const size_t flags = bytes.size() - 12;
    for (size_t i = 0; i + 4 <= flags; i += 4)
        std::swap(swapped[i], swapped[i + 3]), std::swap(swapped[i + 1], swapped[i + 2]);
    memory::ChainedAllocator swappedAllocator;
    ClipMuscleConstant* big = ReadConstant<SwappingStreamedBinaryReader>(swapped, swappedAllocator);
    EXPECT_EQ(big->m_Clip->m_StreamedClip.data[2], 0xA1B2C3D4u);
    EXPECT_EQ(big->m_ValueArrayDelta[0].m_Start, 0.25f);
    EXPECT_EQ(big->m_Clip->m_Binding->m_ValueArray[1].m_ID, 77u);
    EXPECT_EQ(big->m_StopTime, 1.0f);
}

TEST(ClipMuscleConstant, FixedCapacityCountsAboveCapacityAreCutAndTheSurplusSkipped)
{
    memory::ChainedAllocator allocator;
    ClipMuscleConstant* constant = CreateDefaultClipMuscleConstant(allocator);
    // Each entry holds its own position, so a shifted or overwritten one shows. The surplus values
    // start at 1000 and cannot be mistaken for these.
    for (int i = 0; i < ClipMuscleConstant::kIndexCount; ++i)
        constant->m_IndexArray[i] = i;
    dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) {
        w.SetBlobAllocator(&allocator);
        constant->Transfer(w);
    });
    // 200 stored indices: 45 extra entries after the 155.
    const uint32_t stored = 200;
    // This changes only the count. The 45 entries it promises are inserted at 1856, or the reader
    // would take the following fields for indices.
    std::memcpy(bytes.data() + kIndexCountPosition, &stored, 4);
    const size_t insertAt = kIndexCountPosition + 4 + 155 * 4;
    dynamic_array<uint8_t> grown(kMemTempAlloc);
    // The grown buffer starts uninitialised; the head, the surplus and the tail must fill it
    // without a gap: 1856 + 180 + 20 = 2056 bytes.
    grown.resize_uninitialized(bytes.size() + 45 * 4);
    std::memcpy(grown.data(), bytes.data(), insertAt);
    for (int i = 0; i < 45; ++i)
    {
        const int32_t extra = 1000 + i;
        std::memcpy(grown.data() + insertAt + 4 * i, &extra, 4);
    }
    std::memcpy(grown.data() + insertAt + 45 * 4, bytes.data() + insertAt, bytes.size() - insertAt);

    memory::ChainedAllocator readAllocator;
    ClipMuscleConstant* read = ReadConstant<StreamedBinaryReader>(grown, readAllocator);
    for (int i = 0; i < ClipMuscleConstant::kIndexCount; ++i)
        EXPECT_EQ(read->m_IndexArray[i], i);
    EXPECT_TRUE(read->m_KeepOriginalPositionY); // the fields after the surplus still line up
    EXPECT_EQ(read->m_ValueArrayDeltaCount, 0u);
}

TEST(ClipMuscleConstant, TypeTreeDeclaresVersionTwoStaticVectorsAndOffsetPointers)
{
    TypeTree tree;
    ClipMuscleConstant constant;
    TypeTreeGenerator generator(tree, 0);
    // The Begin and End calls bracket the transfer so that the fields become children of one root
    // node, which also receives the version.
    generator.BeginTransfer("Base", "ClipMuscleConstant", &constant, 0);
    constant.Transfer(generator);
    generator.EndTransfer();
    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 2);
    struct Expected
    {
        const char* path;
        const char* type;
    };
    // In these paths "data" after an offset pointer steps to its target, and "Array.data" names an
    // array's element. In m_StreamedClip.data.Array.data the first "data" is the field of that
    // name.
    const Expected expected[] = {
        {"m_IndexArray", "staticvector"},
        {"m_DeltaPose.m_GoalArray", "staticvector"},
        {"m_DeltaPose.m_TDoFArray.Array.data", "float4"},
        {"m_Clip", "OffsetPtr"},
        {"m_Clip.data.m_Binding.data.m_ValueArray.Array.data", "ValueConstant"},
        {"m_Clip.data.m_StreamedClip.data.Array.data", "unsigned int"},
        {"m_ValueArrayDelta.Array.data", "ValueDelta"},
        {"m_HeightFromFeet", "bool"},
    };
    for (const Expected& e : expected)
    {
        const TypeTreeIterator it = FindChildByPath(root, e.path);
        // Fatal, because the type name cannot be read from a null iterator.
        ASSERT_FALSE(it.IsNull()) << e.path;
        EXPECT_STREQ(it.TypeName(), e.type) << e.path;
    }
    EXPECT_NE(FindChildByPath(root, "m_HeightFromFeet").GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
}
