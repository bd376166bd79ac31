/*
 * Exercises the skeleton and pose records: how they are allocated, streamed, read back, copied and
 * composed. The serialization tests write a record to bytes, then read it plainly, byte-swapped,
 * or through a stored type tree, and compare the result with the source. The pose tests run
 * whole-skeleton and single-chain conversions between local and global space and check one against
 * the other. The last tests write flat images whose bytes are used directly as the record.
 * MakeSkeleton supplies the four-node skeleton shared by much of this, and CountingAllocator shows
 * what was requested and released.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Kinevo/BlobRecordTransfers.h"
#include "Runtime/Animation/Kinevo/Skeleton.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Runtime/Serialize/BlobSize.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/RelativeBlobWriter.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Testing/ConsoleCapture.h"

using namespace kinevo;
using kinevo::memory::ChainedAllocator;

namespace
{
/// Records what it was asked for and serves it from a chain.
class CountingAllocator final : public memory::Allocator
{
public:
    struct Request
    {
        size_t size, alignment;
    };
    // Logs the request before passing it on, so the order of requests matches the order in which
    // the code under test asked.
    void* Allocate(size_t size, size_t alignment) override
    {
        requests.push_back({size, alignment});
        return chain.Allocate(size, alignment);
    }
    // Only notes the pointer. Nothing is handed back to the chain here, so a test can still
    // compare a released address with the one it holds.
    void Deallocate(void* p) override { released.push_back(p); }

    ChainedAllocator chain;
    std::vector<Request> requests;
    std::vector<void*> released;
};

// Part of the console message expected when a stream's counts do not fit its data.
const char* const kCorrupted = "is corrupted! Remove it and launch orvex again!";

// The defaults make an identity rotation and scale. The fourth lanes are fixed at 0 for t and 1
// for s, which matters where transforms are compared byte by byte.
xform XF(float tx, float ty, float tz, float4 q = {0, 0, 0, 1}, float sx = 1, float sy = 1, float sz = 1)
{
    xform x;
    x.t = {tx, ty, tz, 0};
    x.q = q;
    x.s = {sx, sy, sz, 1};
    return x;
}

// Takes radians and an axis of length 1; a longer or shorter axis would give a quaternion that is
// not a unit rotation.
float4 AxisAngle(float x, float y, float z, float angle)
{
    const float s = std::sin(angle / 2);
    return {x * s, y * s, z * s, std::cos(angle / 2)};
}

// Compares lane by lane, so q and -q count as different although they describe the same rotation.
void ExpectNear(const float4& a, const float4& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

void ExpectNear(const xform& a, const xform& b, float tolerance = 1e-5f)
{
    ExpectNear(a.t, b.t, tolerance);
    ExpectNear(a.q, b.q, tolerance);
    ExpectNear(a.s, b.s, tolerance);
}

/// A chain 0 → 1 → 2 plus node 3 under the root, identifiers 10, 11, 12, 13, node 1 with
/// axes 0.
Skeleton* MakeSkeleton(memory::Allocator& allocator)
{
    Skeleton* skeleton = AllocateSkeleton(4, 1, allocator);
    // Every parent has a lower index than its child, which is what lets a single forward pass
    // compose the whole pose.
    const int32_t parents[] = {-1, 0, 1, 0};
    for (int i = 0; i < 4; ++i)
    {
        skeleton->m_Node[i].m_ParentId = parents[i];
        skeleton->m_ID[i] = 10 + i;
    }
    // The other three nodes keep the -1 that AllocateSkeleton gave them, meaning no axes.
    skeleton->m_Node[1].m_AxesId = 0;
    skeleton->m_AxesArray[0].m_Length = 2.5f;
    skeleton->m_AxesArray[0].m_PostQ = AxisAngle(0, 0, 1, 0.5f);
    return skeleton;
}

// Turns a stream into its opposite-endian form by reversing each four-byte word: 01 02 03 04
// becomes 04 03 02 01. This fits only streams made wholly of four-byte values, as the skeleton and
// pose streams are; leftover bytes at the end would stay unchanged.
dynamic_array<uint8_t> SwapWords(const dynamic_array<uint8_t>& bytes)
{
    dynamic_array<uint8_t> swapped(bytes);
    for (size_t i = 0; i + 4 <= swapped.size(); i += 4)
    {
        std::swap(swapped[i], swapped[i + 3]);
        std::swap(swapped[i + 1], swapped[i + 2]);
    }
    return swapped;
}

// Puts a skeleton behind an OffsetPtr, so that the transfer of the pointer itself can be checked,
// including the null case.
struct SkeletonHolder
{
    OffsetPtr<Skeleton> m_Skeleton;
    static const char* GetTypeString() { return "SkeletonHolder"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrRecord(transfer, m_Skeleton, "m_Skeleton");
    }
};

void ExpectSameSkeleton(const Skeleton& a, const Skeleton& b)
{
    // The counts are asserted first because they bound the loops below. A failed ASSERT leaves
    // only this helper; the calling test carries on.
    ASSERT_EQ(a.m_Count, b.m_Count);
    ASSERT_EQ(a.m_AxesCount, b.m_AxesCount);
    for (uint32_t i = 0; i < a.m_Count; ++i)
    {
        EXPECT_EQ(a.m_Node[i].m_ParentId, b.m_Node[i].m_ParentId) << i;
        EXPECT_EQ(a.m_Node[i].m_AxesId, b.m_Node[i].m_AxesId) << i;
        EXPECT_EQ(a.m_ID[i], b.m_ID[i]) << i;
    }
    // An axes record takes 96 bytes in memory, but its members fill the first 88: five float4
    // values, the length and the type. The padding after them is left out of the comparison.
    for (uint32_t i = 0; i < a.m_AxesCount; ++i)
        EXPECT_EQ(std::memcmp(&a.m_AxesArray[i], &b.m_AxesArray[i], 88), 0) << i;
}
} // namespace

// Pins the exact requests for 3 nodes and 2 axes: the 40-byte root, then 3 * 8, 3 * 4 and 2 * 96
// bytes. The axes need an alignment of 16.
TEST(KinevoSkeleton, AllocatedSkeletonHasDefaultsAndTheAlignmentsOfItsArrays)
{
    CountingAllocator allocator;
    Skeleton* skeleton = AllocateSkeleton(3, 2, allocator);
    ASSERT_NE(skeleton, nullptr);
    ASSERT_EQ(allocator.requests.size(), 4u);
    const size_t expected[][2] = {{40, 8}, {24, 4}, {12, 4}, {192, 16}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(allocator.requests[i].size, expected[i][0]) << i;
        EXPECT_EQ(allocator.requests[i].alignment, expected[i][1]) << i;
    }
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(skeleton->m_Node[i].m_ParentId, -1);
        EXPECT_EQ(skeleton->m_Node[i].m_AxesId, -1);
        EXPECT_EQ(skeleton->m_ID[i], 0u);
    }
    // The second record is checked, so the defaults must reach past the first element. The default
    // limit has its minimum above its maximum.
    const Axes& axes = skeleton->m_AxesArray[1];
    ExpectNear(axes.m_PreQ, {0, 0, 0, 1});
    ExpectNear(axes.m_Sgn, {1, 1, 1, 1});
    ExpectNear(axes.m_Limit.m_Min, {1, 1, 1, 1});
    ExpectNear(axes.m_Limit.m_Max, {-1, -1, -1, -1});
    EXPECT_EQ(axes.m_Length, 1.0f);
    EXPECT_EQ(axes.m_Type, 3u);

    // A count of zero makes no array at all, so code that walks an empty skeleton must rely on the
    // counts and not on the pointers.
    Skeleton* empty = AllocateSkeleton(0, 0, allocator);
    EXPECT_TRUE(empty->m_Node.IsNull() && empty->m_ID.IsNull() && empty->m_AxesArray.IsNull());

    FreeSkeleton(skeleton, allocator);
    // Three arrays and the root. The root has to go last because its offsets are what lead to the
    // arrays.
    ASSERT_EQ(allocator.released.size(), 4u);
    EXPECT_EQ(allocator.released.back(), skeleton);
}

// The stream is three runs, each a count followed by its elements, with no padding between them.
// The byte-swapped copy must read back to the same skeleton.
TEST(KinevoSkeleton, StreamsInItsLayoutAndRoundTripsPlainAndSwapped)
{
    ChainedAllocator allocator;
    Skeleton* source = MakeSkeleton(allocator);
    // Lowers only the count; the arrays still have room for four. Three nodes keep the identifier
    // run from matching the four-byte fields by chance.
    source->m_Count = 3;
    source->m_Node[2].m_AxesId = 0;
    dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) { source->Transfer(w); });
    // Node count, 3 * 8 bytes of nodes, identifier count, 3 * 4 bytes of identifiers, axes count
    // and one axes record: 136 bytes.
    ASSERT_EQ(bytes.size(), 4u + 24u + 4u + 12u + 4u + 88u);
    uint32_t words[4];
    std::memcpy(words, bytes.data(), 4);
    // The identifier count follows the nodes at 4 + 24 = 28. The axes count follows the
    // identifiers at 28 + 4 + 12 = 44.
    std::memcpy(words + 1, bytes.data() + 28, 4);
    std::memcpy(words + 2, bytes.data() + 44, 4);
    EXPECT_EQ(words[0], 3u);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], 1u);

    Skeleton plain;
    ASSERT_TRUE(ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        // The arrays are created while reading, so the reader needs its allocator before Transfer
        // runs.
        r.SetBlobAllocator(&allocator);
        plain.Transfer(r);
    }));
    ExpectSameSkeleton(*source, plain);

    Skeleton swapped;
    ASSERT_TRUE(ReadStreamed<SwappingStreamedBinaryReader>(SwapWords(bytes), [&](SwappingStreamedBinaryReader& r) {
        r.SetBlobAllocator(&allocator);
        swapped.Transfer(r);
    }));
    ExpectSameSkeleton(*source, swapped);
}

// The names and types in the tree are part of the stored format: the tree-driven reader looks
// members up by them, so renaming one here means old data no longer matches.
TEST(KinevoSkeleton, TypeTreeNamesAndTheTypeTreeDrivenReader)
{
    ChainedAllocator allocator;
    Skeleton* source = MakeSkeleton(allocator);
    TypeTree tree;
    BuildTree(tree, *source);
    struct Expected
    {
        const char* path;
        const char* type;
    };
    const Expected expected[] = {
        {"m_Node", "vector"},
        {"m_Node.Array.size", "int"},
        {"m_Node.Array.data", "Node"},
        {"m_Node.Array.data.m_ParentId", "int"},
        {"m_Node.Array.data.m_AxesId", "int"},
        {"m_ID.Array.data", "unsigned int"},
        {"m_AxesArray.Array.data", "Axes"},
        {"m_AxesArray.Array.data.m_PreQ", "float4"},
        {"m_AxesArray.Array.data.m_PostQ.w", "float"},
        {"m_AxesArray.Array.data.m_Limit", "Limit"},
        {"m_AxesArray.Array.data.m_Limit.m_Max", "float4"},
        {"m_AxesArray.Array.data.m_Length", "float"},
        {"m_AxesArray.Array.data.m_Type", "unsigned int"},
    };
    for (const Expected& e : expected)
    {
        const TypeTreeIterator it = FindChildByPath(tree.Root(), e.path);
        // Asserted, not just expected, because the next line reads the type name from this node.
        ASSERT_FALSE(it.IsNull()) << e.path;
        EXPECT_STREQ(it.TypeName(), e.type) << e.path;
    }

    dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) { source->Transfer(w); });
    Skeleton little, big;
    ASSERT_TRUE(ReadSafe(tree, bytes, little, allocator));
    ExpectSameSkeleton(*source, little);
    // The final argument tells the reader that the bytes are in the opposite order from the
    // machine's.
    ASSERT_TRUE(ReadSafe(tree, SwapWords(bytes), big, allocator, true));
    ExpectSameSkeleton(*source, big);
}

namespace
{
/// An older axes record: no sign, length before the rotations, so every member is found by
/// name.
struct OldAxes
{
    // These values differ from the defaults of Axes, where the length is 1, so a member that was
    // not read cannot pass for one that was.
    float m_Length = 4;
    float4 m_PostQ{0, 1, 0, 0};
    float4 m_PreQ{1, 0, 0, 0};
    // Gives the same type name as the current record, so the two differ in their members alone.
    static const char* GetTypeString() { return "Axes"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_PostQ, "m_PostQ");
        transfer.Transfer(m_PreQ, "m_PreQ");
    }
};
// Carries just the axes array. The node and identifier arrays are absent from its tree.
struct OldSkeleton
{
    uint32_t m_AxesCount = 0;
    OffsetPtr<OldAxes> m_AxesArray;
    static const char* GetTypeString() { return "Skeleton"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_AxesArray, m_AxesCount, "m_AxesArray");
    }
};
} // namespace

// One pose goes through four readers: plain, swapped, and tree-driven in both byte orders. Each
// must return it bit for bit.
TEST(KinevoPose, RoundTripsThroughEveryReader)
{
    ChainedAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator);
    SkeletonPose* source = AllocateSkeletonPose(*skeleton, allocator);
    // Translation and rotation vary with the index and the three scales differ, so mixed-up nodes
    // or lanes show in the comparison.
    for (uint32_t i = 0; i < source->m_Count; ++i)
        source->m_X[i] = XF(float(i), -1.5f, 2, AxisAngle(0, 1, 0, 0.25f * float(i)), 1, 2, 3);
    const dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) { source->Transfer(w); });
    // The count, then 48 bytes per transform: three float4 values with all four lanes stored.
    ASSERT_EQ(bytes.size(), 4u + 4u * 48u);
    TypeTree tree;
    BuildTree(tree, *source);
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_X.Array.data").TypeName(), "xform");
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_X.Array.data.s.z").TypeName(), "float");

    SkeletonPose plain, swapped, stored, storedBig;
    ASSERT_TRUE(ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        r.SetBlobAllocator(&allocator);
        plain.Transfer(r);
    }));
    ASSERT_TRUE(ReadStreamed<SwappingStreamedBinaryReader>(SwapWords(bytes), [&](SwappingStreamedBinaryReader& r) {
        r.SetBlobAllocator(&allocator);
        swapped.Transfer(r);
    }));
    ASSERT_TRUE(ReadSafe(tree, bytes, stored, allocator));
    ASSERT_TRUE(ReadSafe(tree, SwapWords(bytes), storedBig, allocator, true));
    for (const SkeletonPose* read : {&plain, &swapped, &stored, &storedBig})
    {
        ASSERT_EQ(read->m_Count, 4u);
        EXPECT_EQ(std::memcmp(read->m_X.Get(), source->m_X.Get(), 4 * sizeof(xform)), 0);
    }
}

// The tree describes the older record while the target is a current Skeleton, so the reader must
// match by name instead of by position. Members missing from the old data, the sign and the type,
// keep their Axes defaults.
TEST(KinevoSkeleton, TypeTreeDrivenReaderFindsMembersOfAnOlderLayoutByName)
{
    ChainedAllocator allocator;
    OldSkeleton old;
    ResizeOffsetPtrArray(old.m_AxesArray, old.m_AxesCount, 2, allocator);
    // Gives the second element its own length, which shows that the reader steps by the stored
    // element size and not by the current one.
    old.m_AxesArray[1].m_Length = 7;
    TypeTree tree;
    BuildTree(tree, old);
    dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) { old.Transfer(w); });

    Skeleton read;
    ASSERT_TRUE(ReadSafe(tree, bytes, read, allocator));
    // Absent arrays stay as they were: no nodes, no identifiers.
    EXPECT_EQ(read.m_Count, 0u);
    ASSERT_EQ(read.m_AxesCount, 2u);
    EXPECT_EQ(read.m_AxesArray[0].m_Length, 4.0f);
    EXPECT_EQ(read.m_AxesArray[1].m_Length, 7.0f);
    ExpectNear(read.m_AxesArray[1].m_PostQ, {0, 1, 0, 0});
    ExpectNear(read.m_AxesArray[1].m_PreQ, {1, 0, 0, 0});
    ExpectNear(read.m_AxesArray[1].m_Sgn, {1, 1, 1, 1});
    EXPECT_EQ(read.m_AxesArray[1].m_Type, 3u);
}

// Null does not survive a round trip: it is written as an empty skeleton and comes back as a
// non-null pointer to one.
TEST(KinevoSkeleton, DefaultAxesAndAMissingSkeletonRoundTrip)
{
    // A null skeleton pointer is written as a default skeleton: three zero counts.
    SkeletonHolder holder;
    ChainedAllocator allocator;
    dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) {
        w.SetBlobAllocator(&allocator);
        holder.Transfer(w);
    });
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(12, 0));
    SkeletonHolder read;
    ASSERT_TRUE(ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        r.SetBlobAllocator(&allocator);
        read.Transfer(r);
    }));
    ASSERT_FALSE(read.m_Skeleton.IsNull());
    EXPECT_EQ(read.m_Skeleton->m_Count, 0u);
    EXPECT_TRUE(read.m_Skeleton->m_Node.IsNull());
    // Through the stored tree the record sits below its "OffsetPtr" node.
    SkeletonHolder full;
    full.m_Skeleton.Set(MakeSkeleton(allocator));
    TypeTree tree;
    BuildTree(tree, full);
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Skeleton").TypeName(), "OffsetPtr");
    EXPECT_STREQ(FindChildByPath(tree.Root(), "m_Skeleton.data").TypeName(), "Skeleton");
    const dynamic_array<uint8_t> stored = WriteStreamed([&](StreamedBinaryWriter& w) { full.Transfer(w); });
    SkeletonHolder safe;
    ASSERT_TRUE(ReadSafe(tree, stored, safe, allocator));
    ASSERT_FALSE(safe.m_Skeleton.IsNull());
    ExpectSameSkeleton(*full.m_Skeleton.Get(), *safe.m_Skeleton.Get());

    // Without a blob allocator the default record is still written.
    SkeletonHolder orphan;
    // The source pointer must stay null after writing, so saving an object does not change it.
    EXPECT_EQ(WriteStreamed([&](StreamedBinaryWriter& w) { orphan.Transfer(w); }).size(), 12u);
    EXPECT_TRUE(orphan.m_Skeleton.IsNull());

    // Axes without any nodes are allowed: three counts plus one 88-byte record, with every default
    // coming back intact.
    Skeleton* withAxes = AllocateSkeleton(0, 1, allocator);
    bytes = WriteStreamed([&](StreamedBinaryWriter& w) { withAxes->Transfer(w); });
    ASSERT_EQ(bytes.size(), 12u + 88u);
    Skeleton axesRead;
    ASSERT_TRUE(ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        r.SetBlobAllocator(&allocator);
        axesRead.Transfer(r);
    }));
    ASSERT_EQ(axesRead.m_AxesCount, 1u);
    ExpectNear(axesRead.m_AxesArray[0].m_Limit.m_Min, {1, 1, 1, 1});
    ExpectNear(axesRead.m_AxesArray[0].m_Limit.m_Max, {-1, -1, -1, -1});
    EXPECT_EQ(axesRead.m_AxesArray[0].m_Length, 1.0f);
    EXPECT_EQ(axesRead.m_AxesArray[0].m_Type, 3u);
}

// A count is checked against the bytes that remain before memory is requested for it. Otherwise a
// damaged count of 1000000 nodes would ask for 8 MB. The read has to fail, log the corruption and
// leave the count at 0 and the pointer null.
TEST(KinevoSkeleton, BadCountsAllocateNothingAndReportTheCorruption)
{
    ChainedAllocator scratch;
    Skeleton* source = MakeSkeleton(scratch);
    const dynamic_array<uint8_t> good = WriteStreamed([&](StreamedBinaryWriter& w) { source->Transfer(w); });
    struct Case
    {
        const char* what;
        size_t offset; // of the count
        uint32_t count;
        size_t keep;   // bytes of the stream kept
    };
    // Offsets follow the layout of four nodes: the identifier count sits at 4 + 32 = 36, the axes
    // count at 36 + 4 + 16 = 56. Keeping 20 bytes leaves room for two of the four nodes claimed.
    // Two axes would need 176 bytes where 88 remain.
    const Case cases[] = {
        {"nodes beyond the stream", 0, 1000000, good.size()},
        {"truncated nodes", 0, 4, 20},
        {"identifiers beyond the stream", 4 + 32, 0x7FFFFFFF, good.size()},
        {"axes beyond the stream", 4 + 32 + 4 + 16, 2, good.size()},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes(good);
        // The count is patched before the stream is cut, while the buffer still has its full
        // length.
        std::memcpy(bytes.data() + c.offset, &c.count, 4);
        bytes.resize_uninitialized(c.keep);
        // A new allocator and target for each case, so the requests counted belong to that case
        // alone.
        CountingAllocator allocator;
        Skeleton read;
        ConsoleCapture console;
        const bool ok = ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
            r.SetBlobAllocator(&allocator);
            read.Transfer(r);
        });
        EXPECT_FALSE(ok) << c.what;
        EXPECT_GE(console.Count(kCorrupted), 1u) << c.what;
        // Arrays ahead of the bad count may already have been allocated, so small requests are
        // accepted; one sized by the bad count is not.
        for (const CountingAllocator::Request& request : allocator.requests)
            EXPECT_LT(request.size, 1000u) << c.what;
        // The node count comes first in the stream. When that one is bad, nothing may have been
        // allocated yet.
        if (c.offset == 0)
        {
            EXPECT_TRUE(allocator.requests.empty()) << c.what;
            EXPECT_EQ(read.m_Count, 0u) << c.what;
            EXPECT_TRUE(read.m_Node.IsNull()) << c.what;
        }
    }

    // The same through the stored tree.
    TypeTree tree;
    BuildTree(tree, *source);
    dynamic_array<uint8_t> bytes(good);
    const uint32_t huge = 1000000;
    std::memcpy(bytes.data(), &huge, 4);
    CountingAllocator allocator;
    Skeleton read;
    ConsoleCapture console;
    // The tree-driven reader must apply the same limit to the count.
    EXPECT_FALSE(ReadSafe(tree, bytes, read, allocator));
    EXPECT_GE(console.Count(kCorrupted), 1u);
    EXPECT_EQ(read.m_Count, 0u);
    EXPECT_TRUE(read.m_Node.IsNull());
    for (const CountingAllocator::Request& request : allocator.requests)
        EXPECT_LT(request.size, 1000u);
}

// After reading, a parent is either -1 or an earlier node, and an axes index is either -1 or
// within the axes array. Code that walks parents depends on this: a node that is its own parent
// would never reach the root.
TEST(KinevoSkeleton, ReadersMendParentsAxesAndIdentifierCounts)
{
    ChainedAllocator allocator;
    Skeleton* source = MakeSkeleton(allocator);
    source->m_Node[2].m_ParentId = 5;  // not an earlier node
    source->m_Node[3].m_ParentId = 3;  // itself
    source->m_Node[0].m_ParentId = 0;
    source->m_Node[2].m_AxesId = 1;    // one axes only
    source->m_Node[3].m_AxesId = -7;
    dynamic_array<uint8_t> bytes = WriteStreamed([&](StreamedBinaryWriter& w) { source->Transfer(w); });
    Skeleton read;
    ASSERT_TRUE(ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        r.SetBlobAllocator(&allocator);
        read.Transfer(r);
    }));
    // Nodes 0, 2 and 3 lose their invalid parents and become roots, while node 1 keeps its valid
    // parent 0 and axes 0.
    const int32_t parents[] = {-1, 0, -1, -1};
    const int32_t axes[] = {-1, 0, -1, -1};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(read.m_Node[i].m_ParentId, parents[i]) << i;
        EXPECT_EQ(read.m_Node[i].m_AxesId, axes[i]) << i;
    }

    // Fewer identifiers than nodes: the missing ones are 0; more: the surplus is skipped and
    // the axes after them read as their own.
    for (const uint32_t idCount : {2u, 6u})
    {
        Skeleton shaped;
        shaped.m_Count = 4;
        uint32_t ids[6] = {10, 11, 12, 13, 14, 15};
        // The stream is put together by hand because the identifier count has to differ from the
        // node count.
        dynamic_array<uint8_t> stream = WriteStreamed([&](StreamedBinaryWriter& w) {
            TransferOffsetPtrArray(w, source->m_Node, source->m_Count, "m_Node");
            w.TransferBasicData(idCount);
            for (uint32_t i = 0; i < idCount; ++i)
                w.TransferBasicData(ids[i]);
            TransferOffsetPtrArray(w, source->m_AxesArray, source->m_AxesCount, "m_AxesArray");
        });
        ASSERT_TRUE(ReadStreamed<StreamedBinaryReader>(stream, [&](StreamedBinaryReader& r) {
            r.SetBlobAllocator(&allocator);
            shaped.Transfer(r);
        }));
        ASSERT_EQ(shaped.m_Count, 4u) << idCount;
        // Two stored identifiers give 10, 11, 0, 0. Six give 10 to 13, with 14 and 15 skipped.
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(shaped.m_ID[i], i < idCount ? 10 + i : 0u) << idCount << " " << i;
        ASSERT_EQ(shaped.m_AxesCount, 1u);
        // The right length shows that reading resumed exactly at the axes, whatever number of
        // identifiers came before.
        EXPECT_EQ(shaped.m_AxesArray[0].m_Length, 2.5f);
    }
}

// Covers the array helpers without a skeleton around them: arrays sized by their stored count, and
// a fixed C array that must stop at its own capacity.
TEST(KinevoBlobArray, CountsScalarsAndFixedCapacityArrays)
{
    struct UIntArray
    {
        uint32_t count = 0;
        OffsetPtr<uint32_t> data;
    };
    // Two arrays back to back: a count of 3 with its values, then a count of 0.
    const uint32_t stream[] = {3, 7, 8, 9, 0};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(sizeof(stream));
    std::memcpy(bytes.data(), stream, sizeof(stream));
    UIntArray three, none;
    CountingAllocator allocator;
    ASSERT_TRUE(ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        r.SetBlobAllocator(&allocator);
        TransferOffsetPtrArray(r, three.data, three.count, "data");
        TransferOffsetPtrArray(r, none.data, none.count, "data");
    }));
    // One request in total, since the empty array asks for nothing and its pointer stays null.
    ASSERT_EQ(allocator.requests.size(), 1u);
    EXPECT_EQ(allocator.requests[0].size, 12u);
    EXPECT_EQ(allocator.requests[0].alignment, 4u);
    EXPECT_EQ(three.data[2], 9u);
    EXPECT_EQ(none.count, 0u);
    EXPECT_TRUE(none.data.IsNull());

    // A hand's 15 bone indices stored as 17: the two extra are skipped, not read as the
    // field after them.
    std::vector<uint32_t> hand = {17};
    for (uint32_t i = 0; i < 17; ++i)
        hand.push_back(100 + i);
    // A marker directly after the 17 values. If the two surplus ones were left in the stream, the
    // next read would return 115 instead.
    hand.push_back(4242);
    bytes.resize_uninitialized(hand.size() * 4);
    std::memcpy(bytes.data(), hand.data(), bytes.size());
    int32_t bones[15] = {};
    int32_t after = 0;
    ASSERT_TRUE(ReadStreamed<StreamedBinaryReader>(bytes, [&](StreamedBinaryReader& r) {
        TransferStaticArray(r, bones, "m_HandBoneIndex");
        r.TransferBasicData(after);
    }));
    // The last slot holds 100 + 14; the values 115 and 116 are dropped.
    EXPECT_EQ(bones[14], 114);
    EXPECT_EQ(after, 4242);
}

// Pointers inside a blob are offsets relative to their own position, so a plain byte copy of the
// whole block works without patching, provided the new address keeps the alignment.
TEST(KinevoSkeleton, ABlobCopiedElsewhereIsUsedInPlace)
{
    // Both buffers are aligned to 16, as the axes records require.
    alignas(16) uint8_t first[1024], second[1024];
    memory::InPlaceAllocator allocator(first, sizeof(first));
    Skeleton* skeleton = MakeSkeleton(allocator);
    // The root must be the first thing in the buffer, because the copy is reached by casting its
    // start address.
    ASSERT_EQ(reinterpret_cast<uint8_t*>(skeleton), first);
    std::memcpy(second, first, sizeof(first));
    // Overwrites the original, so a pointer still leading back there would read 0xEE bytes and
    // fail the comparison.
    std::memset(first, 0xEE, sizeof(first));
    const Skeleton& moved = *reinterpret_cast<const Skeleton*>(second);
    ChainedAllocator reference;
    ExpectSameSkeleton(*MakeSkeleton(reference), moved);
    EXPECT_GE(reinterpret_cast<const uint8_t*>(moved.m_AxesArray.Get()), second);
}

// Identifier 11 appears twice in the target, at 1 and 3, and the lookup must settle on 1. An
// identifier that is not found gives -1.
TEST(KinevoSkeleton, LookupsAndMapsTakeTheFirstMatch)
{
    ChainedAllocator allocator;
    Skeleton* from = MakeSkeleton(allocator);
    Skeleton* to = AllocateSkeleton(5, 0, allocator);
    const uint32_t ids[] = {13, 11, 99, 11, 10};
    for (int i = 0; i < 5; ++i)
        to->m_ID[i] = ids[i];
    EXPECT_EQ(FindSkeletonNodeByID(*to, 11), 1);
    EXPECT_EQ(FindSkeletonNodeByID(*to, 12), -1);
    int32_t map[4];
    MapIDsToSkeletonNodes(map, *from, *to);
    // Indexed by source node: 10 is found at 4, 11 at 1, 12 nowhere and 13 at 0.
    EXPECT_EQ(std::vector<int32_t>(map, map + 4), (std::vector<int32_t>{4, 1, -1, 0}));
    Skeleton* copy = AllocateSkeleton(4, 1, allocator);
    CopySkeletonData(*from, *copy);
    ExpectSameSkeleton(*from, *copy);

    // The inverse is indexed by target node, so it needs the target's five entries and not the
    // source's four.
    int32_t inverse[5];
    map[2] = 1; // a later node overwrites an earlier one
    InvertNodeIndexMap(inverse, map, *from, *to);
    // Nodes 1 and 2 both map to 1, and the later one wins. Targets 2 and 3 are reached by no node
    // and get -1.
    EXPECT_EQ(std::vector<int32_t>(inverse, inverse + 5), (std::vector<int32_t>{3, 2, -1, -1, 0}));
}

// New poses start as the identity, which the later checks use as a marker: an entry that still
// holds it was not written.
TEST(KinevoPose, AllocationCopiesAndScatter)
{
    CountingAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator);
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
    ASSERT_EQ(pose->m_Count, 4u);
    EXPECT_EQ(allocator.requests.back().alignment, 16u);
    ExpectNear(pose->m_X[3], math::IdentityXForm(), 0);
    MatrixPose* matrices = AllocateMatrixPose(*skeleton, allocator);
    ExpectNear(matrices->m_X[2].m_Col[1], {0, 1, 0, 0}, 0);
    // A new matrix's translation column is all zero, its w included.
    ExpectNear(matrices->m_X[2].m_Col[3], {0, 0, 0, 0}, 0);
    Skeleton* empty = AllocateSkeleton(0, 0, allocator);
    SkeletonPose* none = AllocateSkeletonPose(*empty, allocator);
    EXPECT_TRUE(none->m_X.IsNull());

    // Copies take the smaller count and touch nothing beyond it.
    const uint32_t sizes[][2] = {{5, 3}, {10, 7}, {7, 10}};
    for (const auto& size : sizes)
    {
        Skeleton* a = AllocateSkeleton(size[0], 0, allocator);
        Skeleton* b = AllocateSkeleton(size[1], 0, allocator);
        SkeletonPose* source = AllocateSkeletonPose(*a, allocator);
        SkeletonPose* destination = AllocateSkeletonPose(*b, allocator);
        for (uint32_t i = 0; i < source->m_Count; ++i)
            source->m_X[i] = XF(float(i + 1), 0, 0);
        CopySkeletonPose(*source, *destination);
        // Beyond this count the destination must still hold the identity's x of 0. Going from 5 to
        // 3 covers a smaller destination and 7 to 10 a larger one.
        const uint32_t copied = size[0] < size[1] ? size[0] : size[1];
        for (uint32_t i = 0; i < destination->m_Count; ++i)
            EXPECT_EQ(destination->m_X[i].t.x, i < copied ? float(i + 1) : 0.0f) << size[0] << "→" << size[1];
    }

    for (uint32_t i = 0; i < 4; ++i)
        pose->m_X[i] = XF(float(i), 0, 0, AxisAngle(0, 1, 0, 1.0f), 2, 3, 4);
    SkeletonPose* scattered = AllocateSkeletonPose(*skeleton, allocator);
    // Indexed by source node: source 0 goes to node 3 and source 1 to node 0.
    const int32_t map[] = {3, 0};
    ScatterSkeletonPose(*pose, *scattered, 2, map);
    EXPECT_EQ(scattered->m_X[3].t.x, 0.0f);
    EXPECT_EQ(scattered->m_X[0].t.x, 1.0f);
    // Node 1 is not in the map, so it keeps scale 1 although every source entry has scale 2.
    EXPECT_EQ(scattered->m_X[1].s.x, 1.0f);
    ScatterPoseToMatrixPose(*pose, *matrices, 2, map);
    AffineMatrix expected;
    math::XFormToMatrix(pose->m_X[1], expected);
    EXPECT_EQ(std::memcmp(&matrices->m_X[0], &expected, sizeof(expected)), 0);
    ExpectNear(matrices->m_X[1].m_Col[0], {1, 0, 0, 0}, 0);
    // A node the destination lacks (-1, or past its end) is skipped, and the count is bounded
    // by the source.
    const int32_t partial[] = {-1, 4, 2, 1, 0, 0, 0, 0};
    ScatterSkeletonPose(*pose, *scattered, 8, partial);
    EXPECT_EQ(scattered->m_X[2].t.x, 2.0f);
    EXPECT_EQ(scattered->m_X[1].t.x, 3.0f);
    ScatterPoseToMatrixPose(*pose, *matrices, 8, partial);
    math::XFormToMatrix(pose->m_X[3], expected);
    EXPECT_EQ(std::memcmp(&matrices->m_X[1], &expected, sizeof(expected)), 0);

    // Forgets earlier releases, so the indices below count from the first pose freed.
    allocator.released.clear();
    FreeSkeletonPose(pose, allocator);
    FreeSkeletonPose(none, allocator);
    FreeSkeletonPose(static_cast<SkeletonPose*>(nullptr), allocator);
    // The first pose gives up its array and then its record, the empty one just its record, and
    // the null pointer nothing.
    ASSERT_EQ(allocator.released.size(), 3u);
    EXPECT_EQ(allocator.released[1], pose);
    EXPECT_EQ(allocator.released[2], none);
}

// A child's global transform is its parent's global times its own local, so the parent has to be
// finished first.
TEST(KinevoPose, LocalToGlobalComposesParentsFirst)
{
    ChainedAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator);
    SkeletonPose* local = AllocateSkeletonPose(*skeleton, allocator);
    SkeletonPose* global = AllocateSkeletonPose(*skeleton, allocator);
    local->m_X[1] = XF(0, 1, 0, {0, 0, 0, 1}, 2, 2, 2);
    local->m_X[2] = XF(0, 1, 0);
    LocalToGlobalPose(*skeleton, *local, *global);
    // Node 2 sits at 1 + 2 * 1 = 3, because its parent's scale of 2 stretches the child's offset
    // of 1, and it inherits that scale.
    ExpectNear(global->m_X[2], XF(0, 3, 0, {0, 0, 0, 1}, 2, 2, 2));

    // Rotations and translations against the matrix form of the same composition (uniform
    // parent scales: the transform record holds no shear).
    local->m_X[0] = XF(1, 2, 3, AxisAngle(0, 0, 1, 0.7f), 1.5f, 1.5f, 1.5f);
    local->m_X[1] = XF(0, 1, 0, AxisAngle(1, 0, 0, -0.4f), 2, 2, 2);
    local->m_X[3] = XF(0.5f, 0, 0, AxisAngle(0, 1, 0, 1.1f));
    LocalToGlobalPose(*skeleton, *local, *global);
    MatrixPose* localMatrices = AllocateMatrixPose(*skeleton, allocator);
    MatrixPose* globalMatrices = AllocateMatrixPose(*skeleton, allocator);
    SkeletonPoseToMatrixPose(*local, *localMatrices);
    // Takes a separate path through matrices, so a mistake in the transform composition would show
    // as a difference between the two.
    LocalToGlobalMatrixPose(*skeleton, *localMatrices, *globalMatrices);
    for (int i = 0; i < 4; ++i)
    {
        AffineMatrix fromXForm;
        math::XFormToMatrix(global->m_X[i], fromXForm);
        for (int c = 0; c < 4; ++c)
            ExpectNear(globalMatrices->m_X[i].m_Col[c], fromXForm.m_Col[c], 1e-4f);
    }

    // In place, and a single node copies its root only.
    LocalToGlobalPose(*skeleton, *local, *local);
    for (int i = 0; i < 4; ++i)
        ExpectNear(local->m_X[i], global->m_X[i]);
    Skeleton* one = AllocateSkeleton(1, 0, allocator);
    SkeletonPose* oneLocal = AllocateSkeletonPose(*one, allocator);
    SkeletonPose* oneGlobal = AllocateSkeletonPose(*one, allocator);
    oneLocal->m_X[0] = XF(4, 5, 6);
    LocalToGlobalPose(*one, *oneLocal, *oneGlobal);
    ExpectNear(oneGlobal->m_X[0], XF(4, 5, 6), 0);
}

// The chain functions handle only the nodes on the path from the given node up to the stop, both
// included, and leave the rest of the pose alone. A stop that is not on the path, or -1, means
// going all the way to the root.
TEST(KinevoPose, ChainsWalkToTheStopOrTheRoot)
{
    ChainedAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator);
    SkeletonPose* local = AllocateSkeletonPose(*skeleton, allocator);
    SkeletonPose* expected = AllocateSkeletonPose(*skeleton, allocator);
    SkeletonPose* global = AllocateSkeletonPose(*skeleton, allocator);
    local->m_X[0] = XF(1, 0, 0, AxisAngle(0, 1, 0, 0.3f), 2, 2, 2);
    local->m_X[1] = XF(0, 1, 0, AxisAngle(1, 0, 0, 0.5f));
    local->m_X[2] = XF(0, 0, 1, AxisAngle(0, 0, 1, -0.2f), 1, 3, 1);
    LocalToGlobalPose(*skeleton, *local, *expected);

    // Node 3 is no ancestor of node 2: the whole path to the root is recomputed.
    for (int i = 0; i < 4; ++i)
        global->m_X[i] = XF(99, 99, 99);
    ChainLocalToGlobal(*skeleton, *local, *global, 2, 3);
    for (int i = 0; i < 3; ++i)
        ExpectNear(global->m_X[i], expected->m_X[i], 1e-5f);
    // Node 3 is off the path, so it keeps the 99 written beforehand.
    EXPECT_EQ(global->m_X[3].t.x, 99.0f);

    // A stop at node 1 recomputes it from the root's existing entry and leaves the root.
    global->m_X[0] = XF(0, 0, 0);
    // The root's global entry was just replaced by the identity. Node 1 must build on that entry
    // and not on one recomputed from the local pose.
    ChainLocalToGlobal(*skeleton, *local, *global, 2, 1);
    EXPECT_EQ(global->m_X[0].t.x, 0.0f);
    xform one;
    math::Mul(global->m_X[0], local->m_X[1], one);
    ExpectNear(global->m_X[1], one);

    // Global to local over the chain gives the locals back; node = stop on the root copies.
    SkeletonPose* back = AllocateSkeletonPose(*skeleton, allocator);
    ChainGlobalToLocal(*skeleton, *expected, *back, 2, -1);
    for (int i = 0; i < 3; ++i)
        ExpectNear(back->m_X[i], local->m_X[i], 1e-5f);
    ExpectNear(back->m_X[3], math::IdentityXForm(), 0);
    back->m_X[0] = XF(7, 7, 7);
    // The root has no parent to divide out, so its local transform equals its global one.
    ChainGlobalToLocal(*skeleton, *expected, *back, 0, 0);
    ExpectNear(back->m_X[0], expected->m_X[0], 0);
    back->m_X[1] = XF(7, 7, 7);
    // With node and stop both 2, one entry is written; node 1 keeps its 7.
    ChainGlobalToLocal(*skeleton, *expected, *back, 2, 2);
    EXPECT_EQ(back->m_X[1].t.x, 7.0f);

    // In place through the chain.
    SkeletonPose* inPlace = AllocateSkeletonPose(*skeleton, allocator);
    CopySkeletonPose(*expected, *inPlace);
    // In place, the order of the walk matters. Going to local, a node must be converted while its
    // parent is still global; going back, the parent must be converted first.
    ChainGlobalToLocal(*skeleton, *inPlace, *inPlace, 2, -1);
    ChainLocalToGlobal(*skeleton, *inPlace, *inPlace, 2, -1);
    for (int i = 0; i < 3; ++i)
        ExpectNear(inPlace->m_X[i], expected->m_X[i], 1e-5f);

    // Rotation-only walks touch nothing else.
    SkeletonPose* rotations = AllocateSkeletonPose(*skeleton, allocator);
    // Writes only q; translations stay at the 0 of the new pose.
    ChainLocalToGlobalRotation(*skeleton, *local, *rotations, 2, -1);
    for (int i = 0; i < 3; ++i)
    {
        ExpectNear(rotations->m_X[i].q, expected->m_X[i].q);
        EXPECT_EQ(rotations->m_X[i].t.x, 0.0f);
    }
    SkeletonPose* localRotations = AllocateSkeletonPose(*skeleton, allocator);
    ChainGlobalToLocalRotation(*skeleton, *rotations, *localRotations, 2, -1);
    for (int i = 0; i < 3; ++i)
        ExpectNear(localRotations->m_X[i].q, local->m_X[i].q);
}

// Guards against a fixed-size path buffer that is too small: the walk covers 300 nodes and must
// still start from the root.
TEST(KinevoPose, ChainsLongerThanAnyCharacterStillComposeInOrder)
{
    ChainedAllocator allocator;
    constexpr uint32_t kLength = 300;
    Skeleton* chain = AllocateSkeleton(kLength, 0, allocator);
    // Starts at 1 because a new skeleton's nodes already have -1 as parent, which is right for the
    // root.
    for (uint32_t i = 1; i < kLength; ++i)
        chain->m_Node[i].m_ParentId = int32_t(i - 1);
    SkeletonPose* local = AllocateSkeletonPose(*chain, allocator);
    SkeletonPose* expected = AllocateSkeletonPose(*chain, allocator);
    SkeletonPose* global = AllocateSkeletonPose(*chain, allocator);
    for (uint32_t i = 0; i < kLength; ++i)
        local->m_X[i] = XF(0.01f, 0.02f, 0, AxisAngle(0, 0, 1, 0.003f));
    LocalToGlobalPose(*chain, *local, *expected);
    ChainLocalToGlobal(*chain, *local, *global, kLength - 1, -1);
    // Rounding errors add up over 300 products, so the far end gets a looser tolerance than node
    // 17.
    ExpectNear(global->m_X[kLength - 1], expected->m_X[kLength - 1], 1e-3f);
    ExpectNear(global->m_X[17], expected->m_X[17], 1e-5f);
}

// The same walks on matrices, which can hold the shear that a transform record cannot. That allows
// the uneven scale on node 1 here.
TEST(KinevoPose, MatrixChainsAndASingularParent)
{
    ChainedAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator);
    SkeletonPose* local = AllocateSkeletonPose(*skeleton, allocator);
    local->m_X[0] = XF(1, 0, 0, AxisAngle(0, 1, 0, 0.3f), 2, 2, 2);
    local->m_X[1] = XF(0, 1, 0, AxisAngle(1, 0, 0, 0.5f), 1, 0.5f, 1);
    local->m_X[2] = XF(0, 0, 1, AxisAngle(0, 0, 1, -0.2f));
    MatrixPose* localM = AllocateMatrixPose(*skeleton, allocator);
    MatrixPose* globalM = AllocateMatrixPose(*skeleton, allocator);
    MatrixPose* back = AllocateMatrixPose(*skeleton, allocator);
    SkeletonPoseToMatrixPose(*local, *localM);
    ChainLocalToGlobalMatrix(*skeleton, *localM, *globalM, 2, -1);
    ChainGlobalToLocalMatrix(*skeleton, *globalM, *back, 2, -1);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c)
            ExpectNear(back->m_X[i].m_Col[c], localM->m_X[i].m_Col[c], 1e-4f);

    // A parent of determinant 0 counts as the identity.
    globalM->m_X[1].m_Col[2] = {0, 0, 0, 0};
    globalM->m_X[1].m_Col[3] = {5, 6, 7, 1};
    globalM->m_X[2].m_Col[3] = {1, 1, 1, 1};
    ChainGlobalToLocalMatrix(*skeleton, *globalM, *back, 2, 2);
    for (int c = 0; c < 3; ++c)
        ExpectNear(back->m_X[2].m_Col[c], globalM->m_X[2].m_Col[c], 0);
    // The parent's translation is still taken off: (1, 1, 1) - (5, 6, 7) = (-4, -5, -6). Only its
    // rotation and scale part is replaced by the identity.
    ExpectNear(back->m_X[2].m_Col[3], {-4, -5, -6, 1}, 0);
}

// A node's twist axis is the x axis turned by the node's rotation and then its axes'
// post-rotation. After the call it must point the same way as under the reference rotation, and
// the result must stay a unit quaternion.
TEST(KinevoPose, AlignTwistAxisTurnsTheTwistAxisOntoTheReference)
{
    ChainedAllocator allocator;
    Skeleton* skeleton = MakeSkeleton(allocator);
    const float4 reference = AxisAngle(0, 1, 0, 0.8f);

    // An input that already agrees with the reference must come back the same.
    float4 same = reference;
    AlignTwistAxis(*skeleton, reference, same, 1);
    ExpectNear(same, reference);

    float4 rotation = AxisAngle(0, 0, 1, 1.2f);
    float4 untouched = rotation;
    AlignTwistAxis(*skeleton, reference, untouched, 2); // node 2 has no axes
    ExpectNear(untouched, rotation, 0);

    AlignTwistAxis(*skeleton, reference, rotation, 1);
    const __m128 postQ = math::Load(skeleton->m_AxesArray[0].m_PostQ);
    const __m128 xAxis = _mm_setr_ps(1, 0, 0, 0);
    float4 a, b;
    // The directions are compared, not the quaternions: the two rotations may still differ by a
    // turn about the shared axis.
    math::Store(a, math::Rotate(math::Normalize(math::QuatMul(math::Load(rotation), postQ)), xAxis));
    math::Store(b, math::Rotate(math::Normalize(math::QuatMul(math::Load(reference), postQ)), xAxis));
    ExpectNear(a, b, 1e-5f);
    EXPECT_NEAR(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w,
                1.0f, 1e-6f);

    // A twist axis opposite the reference's still ends on it, not on a zero quaternion.
    const float4 flipped = math::IdentityXForm().q;
    // Half a turn about z reverses the axis exactly. The shortest arc between opposite directions
    // is then undefined, and a simple half-way construction would collapse to zero.
    float4 opposite = AxisAngle(0, 0, 1, float(M_PI));
    AlignTwistAxis(*skeleton, flipped, opposite, 1);
    math::Store(a, math::Rotate(math::Normalize(math::QuatMul(math::Load(opposite), postQ)), xAxis));
    math::Store(b, math::Rotate(math::Normalize(math::QuatMul(math::Load(flipped), postQ)), xAxis));
    ExpectNear(a, b, 1e-4f);
}

// InvMul(a, Mul(a, b)) must return b, here with uneven scales and an axis of unit length, since
// 0.36 + 0.64 = 1.
TEST(KinevoMath, AlgebraAgainstScalarFormulas)
{
    const xform a = XF(1, -2, 3, AxisAngle(0.6f, 0, 0.8f, 1.3f), 2, 0.5f, 4);
    const xform b = XF(-0.5f, 4, 2, AxisAngle(0, 1, 0, -0.9f), 3, 1, 0.25f);
    xform ab, back;
    math::Mul(a, b, ab);
    math::InvMul(a, ab, back);
    ExpectNear(back, b, 1e-4f);

    // Rotating (1, 0, 0) by 90° about z gives (0, 1, 0); scale applies before rotation.
    const xform turn = XF(0, 0, 10, AxisAngle(0, 0, 1, float(M_PI / 2)), 2, 2, 2);
    xform moved;
    math::Mul(turn, XF(1, 0, 0), moved);
    // Scale takes (1, 0, 0) to (2, 0, 0), the turn to (0, 2, 0), and the translation adds 10 in z.
    ExpectNear(moved.t, {0, 2, 10, 0}, 1e-5f);

    // Estimates refined twice are as good as the exact operations.
    float4 r, rs;
    // The inputs span several orders of magnitude, because an estimate's error grows with the size
    // of the result.
    math::Store(r, math::Reciprocal(_mm_setr_ps(3, 0.25f, 7, 1e3f)));
    math::Store(rs, math::ReciprocalSqrt(_mm_setr_ps(2, 0.01f, 9, 1e4f)));
    ExpectNear(r, {1.0f / 3, 4, 1.0f / 7, 1e-3f}, 1e-6f);
    ExpectNear(rs, {1 / std::sqrt(2.0f), 10, 1.0f / 3, 0.01f}, 1e-6f);
}

namespace
{
// Two arrays with separate counts, the smallest record in which one array could share the other's
// data. With eight-byte offsets it takes 32 bytes, as each count is padded to 8.
struct TwoArrays
{
    uint32_t m_ACount = 0;
    OffsetPtr<uint32_t> m_A;
    uint32_t m_BCount = 0;
    OffsetPtr<uint32_t> m_B;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_A, m_ACount, "m_A");
        TransferOffsetPtrArray(transfer, m_B, m_BCount, "m_B");
    }
};
} // namespace

// With eight-byte offsets the computed size must equal the size in memory, or an image could not
// be used in place. A pose shrinks from 16 to 8 bytes with four-byte offsets: the offset halves
// and the padding after the count goes.
TEST(KinevoBlobImage, SizesFollowTheOffsetWidth)
{
    Skeleton skeleton;
    EXPECT_EQ(BlobSize::Of(skeleton, 8), sizeof(Skeleton));
    EXPECT_EQ(BlobSize::Of(skeleton, 4), 24u);
    SkeletonPose pose;
    EXPECT_EQ(BlobSize::Of(pose, 8), 16u);
    EXPECT_EQ(BlobSize::Of(pose, 4), 8u);
    Axes axes;
    EXPECT_EQ(BlobSize::Of(axes, 8), sizeof(Axes));
}

// The writer must reproduce the memory layout, padding included, so that the image can be cast to
// a Skeleton without a reading step.
TEST(KinevoBlobImage, AFlatImageOfASkeletonIsTheSkeletonInMemory)
{
    ChainedAllocator allocator;
    Skeleton* source = MakeSkeleton(allocator);
    RelativeBlobWriter::Buffer image;
    RelativeBlobWriter writer(0, image, -2);
    writer.Transfer(*source, "data");
    // Depth 0 means that every block opened during the write has been closed again.
    ASSERT_EQ(writer.GetBlockDepth(), 0u);
    // Root, 4 nodes, 4 identifiers, then one axes record on the next 16-byte boundary.
    EXPECT_EQ(image.size(), 96u + 96u);
    // Aligned to 16 for the axes record, and larger than the 192 bytes copied in.
    alignas(16) uint8_t copy[256];
    std::memcpy(copy, image.data(), image.size());
    ExpectSameSkeleton(*source, *reinterpret_cast<const Skeleton*>(copy));

    // Swapped: every scalar and every offset byte-reversed.
    RelativeBlobWriter::Buffer swapped;
    RelativeBlobWriter swapper(kSwapEndianess, swapped, -2);
    swapper.Transfer(*source, "data");
    ASSERT_EQ(swapped.size(), image.size());
    int64_t offset = 0, swappedOffset = 0;
    // The first array's offset is eight bytes wide and starts at byte 8, after the node count and
    // its padding.
    std::memcpy(&offset, image.data() + 8, 8);
    std::memcpy(&swappedOffset, swapped.data() + 8, 8);
    EXPECT_EQ(swappedOffset, int64_t(__builtin_bswap64(uint64_t(offset))));
    uint32_t length = 0;
    // The axes record starts at 96, and its length follows five float4 values, 80 bytes in.
    std::memcpy(&length, swapped.data() + 96 + 80, 4);
    EXPECT_EQ(length, __builtin_bswap32(0x40200000u)); // 2.5f
}

// Both arrays hold 5, 6, 7. With sharing on, the second one's data is not written again; its
// offset leads to the first run, saving 12 bytes.
TEST(KinevoBlobImage, SharingPointsEqualArraysAtOneRun)
{
    ChainedAllocator allocator;
    TwoArrays arrays;
    ResizeOffsetPtrArray(arrays.m_A, arrays.m_ACount, 3, allocator);
    ResizeOffsetPtrArray(arrays.m_B, arrays.m_BCount, 3, allocator);
    for (uint32_t i = 0; i < 3; ++i)
        arrays.m_A[i] = arrays.m_B[i] = 5 + i;
    for (const bool share : {false, true})
    {
        RelativeBlobWriter::Buffer image;
        RelativeBlobWriter writer(0, image, -2);
        writer.SetShareArrays(share);
        writer.Transfer(arrays, "data");
        EXPECT_EQ(image.size(), share ? 32u + 12u : 32u + 12u + 12u) << share;
        alignas(16) uint8_t copy[128];
        std::memcpy(copy, image.data(), image.size());
        const TwoArrays& read = *reinterpret_cast<const TwoArrays*>(copy);
        // Each pointer resolves from its own position, so the stored offsets differ even when both
        // end at the same address.
        EXPECT_EQ(read.m_B.Get() == read.m_A.Get(), share);
        EXPECT_EQ(read.m_B[2], 7u);
    }
}
