/*
 * Tests the memory that animation data is built in, the counted arrays placed in it, and the
 * tables that map curve names to indices. ChainedAllocator is checked through its block list and
 * through the bytes it takes from the animation heap, InPlaceAllocator against exact addresses in
 * a caller's buffer, and KinevoAllocator by counting heap allocations. The array tests draw their
 * elements from a ChainedAllocator, which has to outlive the arrays because the data lies in its
 * blocks. The name tests hash strings here and look the hashes up, and the final one does so from
 * two threads at once.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "Runtime/Animation/Kinevo/BlobTransfers.h"
#include "Runtime/Animation/Kinevo/HumanCurveNames.h"
#include "Runtime/Animation/Kinevo/KinevoMemory.h"
#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"

using kinevo::memory::ChainedAllocator;
using kinevo::memory::InPlaceAllocator;
using kinevo::memory::KinevoAllocator;

namespace
{
// Hashes the characters without the terminating zero, the form in which the tables store their
// names.
uint32_t Crc(const char* text)
{
    return CRC32End(UpdateCRC32(CRC32Begin(), text, std::strlen(text)));
}

// Tests the whole range, not just its start. A piece that ends exactly at the block's capacity
// counts as inside. The block must not be null.
bool InBlock(const ChainedAllocator::Block* block, const void* p, size_t size)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return b >= block->data && b + size <= block->data + block->capacity;
}

// The count and the pointer belong together: resizing and transferring take both, so that neither
// changes without the other.
struct FloatArray
{
    uint32_t count = 0;
    kinevo::OffsetPtr<float> data;
};
} // namespace

TEST(ChainedAllocator, FirstAllocationMakesOneDefaultBlock)
{
    ChainedAllocator allocator;
    // Reserving nothing must not create a block; the first real allocation does, with the default
    // capacity of 4096.
    allocator.Reserve(0);
    EXPECT_EQ(allocator.GetHead(), nullptr);
    void* p = allocator.Allocate(1936, 16);
    ASSERT_NE(allocator.GetHead(), nullptr);
    EXPECT_EQ(allocator.GetHead(), allocator.GetTail());
    EXPECT_EQ(allocator.GetHead()->capacity, 4096u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(allocator.GetHead()->data) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_TRUE(InBlock(allocator.GetHead(), p, 1936));
}

TEST(ChainedAllocator, OversizedRequestChainsABlockThatHoldsIt)
{
    // The animation heap is shared with whatever else is alive in the process, so the test
    // compares against a starting count and size instead of fixed totals.
    BaseAllocator* heap = GetMemoryManager().GetAllocator(kMemAnimation);
    const uint32_t blocksBefore = heap->GetAllocationCount();
    const size_t bytesBefore = heap->GetUsedBytes();
    {
        ChainedAllocator allocator;
        allocator.Allocate(16, 16);
        const size_t oneBlock = heap->GetUsedBytes() - bytesBefore;
        // Too big for a default block, so the new one holds 5000 + 15 = 5015 bytes. The extra 15
        // let the piece be aligned to 16 wherever the block's data begins.
        void* p = allocator.Allocate(5000, 16);
        const ChainedAllocator::Block* head = allocator.GetHead();
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->capacity, 4096u);
        ASSERT_EQ(head->next, allocator.GetTail());
        EXPECT_EQ(allocator.GetTail()->capacity, 5015u);
        // Header and alignment slack: 39 bytes beyond the room, as with the first block.
        EXPECT_EQ(oneBlock, 4096u + 39u);
        // The second block costs its capacity plus the same overhead as the first: 5015 + 39 =
        // 5054.
        EXPECT_EQ(heap->GetUsedBytes() - bytesBefore, 4096u + 39u + 5054u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_TRUE(InBlock(allocator.GetTail(), p, 5000));
        std::memset(p, 0x5A, 5000);
        EXPECT_EQ(heap->GetAllocationCount(), blocksBefore + 2);
    }
    // Leaving the scope destroyed the allocator, which has to hand both blocks back.
    EXPECT_EQ(heap->GetAllocationCount(), blocksBefore);
    EXPECT_EQ(heap->GetUsedBytes(), bytesBefore);
}

TEST(ChainedAllocator, ReserveMakesTheNextBlobItsOwnBlock)
{
    ChainedAllocator allocator;
    // More than the 4096 default, so this first block is sized for the request and has next to no
    // room left over.
    allocator.Allocate(5000, 4);

    // A reserve lands the next blob in a fresh block of its own.
    allocator.Reserve(100);
    // A reserve on a chain that already has blocks uses the default as its minimum: 100 becomes
    // 4096. On an empty allocator the next test expects the exact size instead.
    EXPECT_EQ(allocator.GetTail()->capacity, 4096u);
    void* q = allocator.Allocate(100, 16);
    EXPECT_TRUE(InBlock(allocator.GetTail(), q, 100));
    allocator.Reset();
    EXPECT_EQ(allocator.GetHead(), nullptr);
}

TEST(ChainedAllocator, ReserveOnAnEmptyAllocatorTakesExactlyTheSize)
{
    ChainedAllocator allocator;
    allocator.Reserve(2500);
    ASSERT_NE(allocator.GetHead(), nullptr);
    EXPECT_EQ(allocator.GetHead()->capacity, 2500u);
    // Even with 15 bytes of alignment padding, 2415 bytes fit into the reserved 2500, so no second
    // block may appear.
    void* p = allocator.Allocate(2400, 16);
    EXPECT_TRUE(InBlock(allocator.GetHead(), p, 2400));
    EXPECT_EQ(allocator.GetHead()->next, nullptr);
}

TEST(ChainedAllocator, RefusesSizesThatWouldWrap)
{
    ChainedAllocator allocator;
    // Adding 15 bytes of padding to SIZE_MAX - 8 would wrap around to 6, and a tiny block would
    // then seem large enough. The request has to fail before that sum is used.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 8, 16), nullptr);
    allocator.Reserve(SIZE_MAX);
    EXPECT_EQ(allocator.GetHead()->next, nullptr);
}

TEST(InPlaceAllocator, ServesAlignedPiecesUpToTheExactEnd)
{
    // The buffer is itself aligned to 16, so no padding is inserted and the expected addresses are
    // exact.
    alignas(16) uint8_t buffer[64];
    InPlaceAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(allocator.Allocate(48, 16), buffer);
    EXPECT_EQ(allocator.Allocate(17, 1), nullptr);
    // The refused 17 bytes must not move the cursor, or the 16 bytes that do fit would be lost to
    // the next request.
    EXPECT_EQ(allocator.GetCurrent(), buffer + 48);
    EXPECT_EQ(allocator.Allocate(16, 16), buffer + 48);
    EXPECT_EQ(allocator.GetCurrent(), buffer + 64);
    // A request for nothing succeeds even when the buffer is full and returns the end position,
    // which must not be read or written.
    EXPECT_EQ(allocator.Allocate(0, 1), buffer + 64);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
    // Adding this size to the cursor would wrap to just before it, so a check on the sum alone
    // would let the request through.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX, 1), nullptr);
}

TEST(KinevoAllocator, EveryPieceIsAHeapAllocationUnderItsLabel)
{
    BaseAllocator* heap = GetMemoryManager().GetAllocator(kMemAnimation);
    const uint32_t before = heap->GetAllocationCount();
    KinevoAllocator allocator;
    EXPECT_EQ(allocator.GetLabel(), kMemAnimation);
    // Pieces are not pooled: each raises the heap's count by one and has to be given back on its
    // own, in contrast to the chained allocator's blocks.
    void* a = allocator.Allocate(40, 16);
    void* b = allocator.Allocate(100, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    EXPECT_EQ(heap->GetAllocationCount(), before + 2);
    allocator.Deallocate(a);
    allocator.Deallocate(b);
    allocator.Deallocate(nullptr);
    EXPECT_EQ(heap->GetAllocationCount(), before);
}

TEST(OffsetPtrArray, ResizeZeroIsNullAndElementsAreZeroed)
{
    ChainedAllocator allocator;
    FloatArray array;
    kinevo::ResizeOffsetPtrArray(array.data, array.count, 3, allocator);
    ASSERT_FALSE(array.data.IsNull());
    EXPECT_EQ(array.count, 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(array.data[i], 0.0f);
    kinevo::ResizeOffsetPtrArray(array.data, array.count, 0, allocator);
    EXPECT_TRUE(array.data.IsNull());
    // A null array is stored as offset 0, so both views of it are checked.
    EXPECT_EQ(array.data.GetOffset(), 0);
}

TEST(OffsetPtrArray, StreamsRoundTripAndRefuseCountsBeyondTheBytesLeft)
{
    ChainedAllocator allocator;
    FloatArray source;
    kinevo::ResizeOffsetPtrArray(source.data, source.count, 4, allocator);
    for (uint32_t i = 0; i < 4; ++i)
        source.data[i] = float(i) + 0.5f;

    dynamic_array<uint8_t> bytes =
        WriteStreamed([&](StreamedBinaryWriter& w) { kinevo::TransferOffsetPtrArray(w, source.data, source.count, "data"); });
    // The stream is a 4-byte count followed by four 4-byte floats.
    ASSERT_EQ(bytes.size(), 4u + 16u);

    FloatArray read;
    ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        // Must be set before the transfer, because the reader takes the memory for the array's
        // elements from this allocator.
        r.SetBlobAllocator(&allocator);
        kinevo::TransferOffsetPtrArray(r, read.data, read.count, "data");
    });
    ASSERT_EQ(read.count, 4u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(read.data[i], float(i) + 0.5f);

    // A count the object cannot hold allocates nothing.
    const uint32_t huge = 0x40000000u;
    // Overwrites just the leading count and leaves the 16 data bytes. 0x40000000 floats need 2^32
    // bytes, which is 0 in 32-bit arithmetic, so the count has to be refused against the bytes
    // left.
    std::memcpy(bytes.data(), &huge, 4);
    ChainedAllocator untouched;
    ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        r.SetBlobAllocator(&untouched);
        kinevo::TransferOffsetPtrArray(r, read.data, read.count, "data");
    });
    // The array still held four elements from the first read; a refused count must empty it
    // instead of leaving stale data behind.
    EXPECT_EQ(read.count, 0u);
    EXPECT_TRUE(read.data.IsNull());
    EXPECT_EQ(untouched.GetHead(), nullptr);
}

TEST(KinevoNames, HumanCurveAndBuiltinTables)
{
    EXPECT_EQ(kinevo::GetBuiltinNameID(43), Crc("GravityWeight"));
    // The indices run in groups: 0 to 13 motion and root, 14 to 41 the four goals with seven
    // curves each, 42 to 93 the body muscles, 94 to 133 the fingers, and 134 to 154 three axes for
    // each of seven translation bones. The checks sit at the group edges, where a wrong group size
    // shows first.
    EXPECT_EQ(kinevo::FindHumanCurveIndex(Crc("RootQ.w")), 13);
    EXPECT_EQ(kinevo::FindHumanCurveIndex(Crc("MotionT.x")), 0);
    EXPECT_EQ(kinevo::FindHumanCurveIndex(Crc("LeftFootT.x")), 14);
    EXPECT_EQ(kinevo::FindHumanCurveIndex(Crc("RightHandQ.w")), 41);
    EXPECT_EQ(kinevo::FindHumanCurveIndex(Crc("Spine Front-Back")), 42);
    EXPECT_EQ(kinevo::FindHumanCurveIndex(Crc("LeftHand.Thumb.1 Stretched")), 94);
    EXPECT_EQ(kinevo::FindHumanCurveIndex(Crc("RightHand.Little.3 Stretched")), 133);
    EXPECT_EQ(kinevo::FindHumanCurveIndex(Crc("RightShoulderTDOF.z")), 154);
    EXPECT_EQ(kinevo::FindHumanCurveIndex(Crc("NoSuchCurve")), -1);
    EXPECT_STREQ(kinevo::GetHumanCurveName(134), "SpineTDOF.x");
    EXPECT_STREQ(kinevo::GetBuiltinNames()[102].name, "DynamicCurve");
    EXPECT_EQ(kinevo::GetBindingTypeNameHash(92), Crc("PositionX"));
    EXPECT_STREQ(kinevo::GetHumanCurveName(94), "LeftHand.Thumb.1 Stretched");
    EXPECT_STREQ(kinevo::GetHumanCurveName(154), "RightShoulderTDOF.z");
    EXPECT_STREQ(kinevo::GetHumanCurveName(41), "RightHandQ.w");

    // Seven bones can carry a translation, so indices 0 to 6 map to a bone. One past the end, a
    // negative index and a far larger one all answer -1.
    const struct
    {
        int32_t index, bone;
    } tdof[] = {{0, 7}, {1, 8}, {2, 9}, {3, 1}, {4, 2}, {5, 11}, {6, 12}, {7, -1}, {-1, -1}, {1000, -1}};
    for (const auto& c : tdof)
        EXPECT_EQ(kinevo::GetTDoFBoneIndex(c.index), c.bone) << c.index;
    EXPECT_STREQ(kinevo::GetBoneName(kinevo::GetTDoFBoneIndex(0)), "Spine");
    EXPECT_STREQ(kinevo::GetFingerName(4), "Little");
    EXPECT_STREQ(kinevo::GetPhalangeName(1), "Intermediate");
    EXPECT_STREQ(kinevo::GetFingerDoFName(1), "Spread");
    EXPECT_STREQ(kinevo::GetMuscleName(51), "Right Hand In-Out");
}

TEST(KinevoNames, FirstUseFromTwoThreadsBuildsBothTablesOnce)
{
    // A fresh process, so that these are the run's first calls.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process, and its exit code is the one result that comes back: 0
    // when both threads got the right answers.
    EXPECT_EXIT(
        {
            uint32_t ids[2] = {};
            int32_t indices[2] = {};
            std::thread other([&] {
                // Each thread writes its own array slots, so the results need no lock, and join
                // comes before they are read. The two threads may reach the table building at the
                // same moment, which is the case under test.
                ids[1] = kinevo::GetBuiltinNameID(43);
                indices[1] = kinevo::FindHumanCurveIndex(Crc("RootQ.w"));
            });
            ids[0] = kinevo::GetBuiltinNameID(43);
            indices[0] = kinevo::FindHumanCurveIndex(Crc("RootQ.w"));
            other.join();
            const bool ok = ids[0] == Crc("GravityWeight") && ids[1] == ids[0] && indices[0] == 13 && indices[1] == 13;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
