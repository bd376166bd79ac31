/*
 * Checks how human records, avatar constants and the Avatar asset take their defaults, are stored
 * as bytes, and are repaired when read from older or damaged data. Most tests build records in a
 * ChainedAllocator, write them to a byte array and read that back through the plain, byte-swapping
 * or type-tree-driven reader. Writing is not passive: it fills null records of the source, so
 * several tests look at or use the source after a write. Some tests patch the bytes at offsets
 * worked out by hand, which ties them to the field order of the stream. The asset tests share a
 * fixture that registers classes once, destroys the objects made and empties the global message
 * log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinevo/AvatarConstant.h"
#include "Runtime/Animation/Kinevo/BlobRoot.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Animation/Tests/StreamedBytes.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Tools/AnimatorBuilder/AnimatorBuilder.h"
#include "Tools/AnimatorBuilder/AvatarBuilder.h"

using namespace kinevo;
using kinevo::memory::ChainedAllocator;

namespace
{
// Reads four bytes in the byte order of the host. There is no range check, so at + 4 must not
// exceed the size of the array.
uint32_t Word(const dynamic_array<uint8_t>& bytes, size_t at)
{
    // Copying avoids a misaligned read, as the offset need not suit a uint32_t pointer.
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

/// A chain: node i hangs below node i - 1, identifiers start at firstID.
Skeleton* MakeChain(uint32_t count, uint32_t firstID, ChainedAllocator& allocator)
{
    Skeleton* skeleton = AllocateSkeleton(count, 0, allocator);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Node 0 gets parent -1 and so becomes the root. A count of 0 skips the loop and gives a
        // skeleton without nodes, which the IsHuman test relies on.
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_ID[i] = firstID + i;
    }
    return skeleton;
}

// Writer comes first and has a default, so a call can name just the writer and let T be deduced.
// The record is taken by non-const reference because writing may put newly allocated records into
// its null pointers; these come from the given allocator, which must therefore live as long as the
// record is used.
template <class Writer = StreamedBinaryWriter, class T>
dynamic_array<uint8_t> WriteRecord(T& record, ChainedAllocator& allocator)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    Writer writer(0);
    writer.GetCachedWriter().Attach(&memory);
    writer.SetBlobAllocator(&allocator);
    record.Transfer(writer);
    // Finishing has to come before the return, while the local memory writer that the cached
    // writer is attached to still exists.
    writer.GetCachedWriter().Finish();
    return bytes;
}

// Reader can't be deduced and must be named by the caller. What the record points to after the
// read lies in the allocator, so callers declare the allocator before the record and the record is
// destroyed first.
template <class Reader, class T>
bool ReadRecord(const dynamic_array<uint8_t>& bytes, T& record, ChainedAllocator& allocator)
{
    return ReadStreamed<Reader>(bytes, [&](Reader& r) {
        r.SetBlobAllocator(&allocator);
        record.Transfer(r);
    });
}

/// A stored layout without the last two fields that came later.
struct OlderHuman : Human
{
    // Hides Human::Transfer for callers that hold the static type OlderHuman, as the template
    // WriteRecord does. Just the five fields named here reach the stream; values set in other
    // fields of the object are dropped.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        TransferOffsetPtrRecord(transfer, m_Skeleton, "m_Skeleton");
        TransferStaticArray(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
        transfer.Transfer(m_LegStretch, "m_LegStretch");
        transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
        // The flag before this takes one byte, so the stream is padded back to a four-byte
        // boundary.
        transfer.Align();
    }
};

/// Avatar constants of versions 1 and 2: no root-motion skeleton, no reverse map, and in
/// version 1 the first fields under their former names.
template <int kVersion>
struct OlderAvatarConstant : AvatarConstant
{
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes in ahead of the fields, since the reader picks its upgrade steps for
        // old data by it.
        transfer.SetVersion(kVersion);
        // The field in memory is the same for both versions; just the stored name differs. Reading
        // version 1 into the current field therefore depends on RegisterAvatarConstantRenames
        // having been called.
        TransferOffsetPtrRecord(transfer, m_AvatarSkeleton, kVersion == 1 ? "m_Skeleton" : "m_AvatarSkeleton");
        TransferOffsetPtrRecord(transfer, m_AvatarSkeletonPose,
                                kVersion == 1 ? "m_SkeletonPose" : "m_AvatarSkeletonPose");
        TransferOffsetPtrRecord(transfer, m_Human, "m_Human");
        TransferOffsetPtrArray(transfer, m_HumanSkeletonIndexArray, m_HumanSkeletonIndexCount,
                               "m_HumanSkeletonIndexArray");
        transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        transfer.Align();
    }
};

/// The writer leaves default records in old from the writer's allocator.
template <class Old>
bool ReadOlder(Old& old, ChainedAllocator& writer, AvatarConstant& into, ChainedAllocator& allocator)
{
    // The tree is built from the old type, so it carries the old names and version. ReadSafe then
    // uses it to match the old bytes to the current AvatarConstant, instead of assuming that both
    // layouts agree.
    TypeTree tree(kMemTempAlloc);
    BuildTree(tree, old);
    dynamic_array<uint8_t> bytes = WriteRecord(old, writer);
    return ReadSafe(tree, bytes, into, allocator);
}
} // namespace

// Pins the values that a freshly constructed record holds. Other tests lean on them: fields absent
// from old data must end up with these same defaults.
TEST(KinevoHuman, DefaultsAndTables)
{
    Human human;
    // The masses are stored as shares of a whole, here 24 parts of 82.5, which is why the sum
    // below must come to 1.
    EXPECT_FLOAT_EQ(human.m_HumanBoneMass[kChest], 24.0f / 82.5f);
    for (int bone : {kLeftEye, kRightEye, kJaw})
        EXPECT_EQ(human.m_HumanBoneMass[bone], 0.0f);
    float sum = 0;
    for (float mass : human.m_HumanBoneMass)
        sum += mass;
    // Adding up the float shares rounds at each step, so the sum is compared with a tolerance.
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_EQ(human.m_HumanBoneIndex[0], -1);
    EXPECT_EQ(human.m_ColliderIndex[23], -1);
    EXPECT_EQ(human.m_Scale, 1.0f);
    EXPECT_EQ(human.m_LegTwist, 0.5f);
    EXPECT_EQ(human.m_ArmStretch, 0.05f);
    EXPECT_FALSE(human.IsPresent());
    EXPECT_STREQ(kHumanBoneNames[kChest], "Chest");
    EXPECT_STREQ(kHumanMuscleNames[kHumanMuscleCount - 1], "Right Hand In-Out");
    // Finger 4 and position 2 give the last of a hand's 15 bone slots, numbered 0 to 14. The
    // muscle index below likewise has to land on the last slot, so both tables are filled exactly
    // to their end.
    EXPECT_EQ(HandBoneIndex(4, 2), 14);
    EXPECT_EQ(HandMuscleIndex(4, 3), kHandMuscleCount - 1);

    Handle handle;
    kinevo::Collider collider;
    // All bits set means that no identifier is given; 0 can't serve for that, as it may be a real
    // value or index.
    EXPECT_EQ(handle.m_ID, ~0u);
    EXPECT_EQ(handle.m_ParentHumanIndex, ~0u);
    EXPECT_EQ(collider.m_Type, 1u);
    EXPECT_EQ(handle.m_X.s.x, 1.0f);
}

// The hands are left null on purpose. The stream has no mark for a missing hand, so the writer
// allocates default ones, and these stay in the source record afterwards.
TEST(KinevoHuman, NullHandsAreWrittenAsEmptyHandsAndStayAllocated)
{
    ChainedAllocator allocator;
    Human human;
    // This flag is the last of the three, so setting it alone gives the end of the stream a known
    // non-zero byte to check.
    human.m_HasTDoF = true;
    const dynamic_array<uint8_t> bytes = WriteRecord(human, allocator);
    ASSERT_FALSE(human.m_LeftHand.IsNull());
    ASSERT_FALSE(human.m_RightHand.IsNull());
    EXPECT_EQ(bytes.size() % 4, 0u);
    // Root, the skeleton's three counts, the pose count, then the two hands.
    const size_t leftHand = 48 + 12 + 4;
    // A hand takes 64 bytes: one count word and 15 indexes of four bytes. With 48 + 12 + 4 = 64
    // bytes before it, the left hand starts at 64 and the right one at 128.
    for (size_t hand : {leftHand, leftHand + 64})
    {
        EXPECT_EQ(Word(bytes, hand), 15u);
        for (size_t i = 1; i <= 15; ++i)
            EXPECT_EQ(int32_t(Word(bytes, hand + 4 * i)), -1) << hand << " " << i;
    }
    // The three flags and one alignment byte close the stream.
    EXPECT_EQ(bytes[bytes.size() - 2], 1);
    EXPECT_EQ(bytes[bytes.size() - 1], 0);
}

// Gives each kind of field a value that differs from its default, so that a field which is skipped
// or read from the wrong place shows up. The same check then runs on the result of all three
// readers.
TEST(KinevoHuman, RoundTripsInEveryReader)
{
    ChainedAllocator allocator;
    Human human;
    human.m_Skeleton.Set(MakeChain(3, 10, allocator));
    // The pose gets one transform for each node of the skeleton passed in, so the skeleton must be
    // set before this line. With three nodes, index 2 is the last entry.
    human.m_SkeletonPose.Set(AllocateSkeletonPose(*human.m_Skeleton, allocator));
    human.m_SkeletonPose->m_X[2].t = {1, 2, 3, 0};
    ResizeOffsetPtrArray(human.m_Handles, human.m_HandlesCount, 2u, allocator);
    human.m_Handles[1] = Handle();
    human.m_Handles[1].m_ID = 77;
    ResizeOffsetPtrArray(human.m_ColliderArray, human.m_ColliderCount, 1u, allocator);
    human.m_ColliderArray[0] = kinevo::Collider();
    human.m_ColliderArray[0].m_MaxLimitZ = 9;
    human.m_HumanBoneIndex[kHips] = 0;
    human.m_FeetSpacing = 0.25f;
    human.m_HasRightHand = true;
    // This first write must come before the next line: it creates the right hand, which is still
    // null here and would otherwise be dereferenced.
    const dynamic_array<uint8_t> bytes = WriteRecord(human, allocator);
    human.m_RightHand->m_HandBoneIndex[3] = 2;
    const dynamic_array<uint8_t> withFinger = WriteRecord(human, allocator);

    // A failed ASSERT in here leaves just the lambda, not the test, so the remaining readers are
    // still tried.
    auto check = [&](const Human& read) {
        ASSERT_TRUE(read.IsPresent());
        EXPECT_EQ(read.m_Skeleton->m_ID[2], 12u);
        EXPECT_EQ(read.m_SkeletonPose->m_X[2].t.z, 3.0f);
        ASSERT_EQ(read.m_HandlesCount, 2u);
        EXPECT_EQ(read.m_Handles[1].m_ID, 77u);
        // Handle 0 is not assigned after the resize, so its default value also shows that resizing
        // sets up new elements.
        EXPECT_EQ(read.m_Handles[0].m_X.q.w, 1.0f);
        ASSERT_EQ(read.m_ColliderCount, 1u);
        EXPECT_EQ(read.m_ColliderArray[0].m_MaxLimitZ, 9.0f);
        EXPECT_EQ(read.m_HumanBoneIndex[kHips], 0);
        EXPECT_EQ(read.m_RightHand->m_HandBoneIndex[3], 2);
        EXPECT_EQ(read.m_FeetSpacing, 0.25f);
        EXPECT_TRUE(read.m_HasRightHand);
        EXPECT_FALSE(read.m_HasLeftHand);
    };
    {
        ChainedAllocator into;
        Human read;
        ASSERT_TRUE(ReadRecord<StreamedBinaryReader>(withFinger, read, into));
        check(read);
    }
    {
        TypeTree tree(kMemTempAlloc);
        BuildTree(tree, human);
        ChainedAllocator into;
        Human read;
        ASSERT_TRUE(ReadSafe(tree, withFinger, read, into));
        check(read);
    }
    {
        // Writer and reader both swap here. The plain reader could not be used on these bytes,
        // since counts would come out with their bytes reversed.
        const dynamic_array<uint8_t> swapped = WriteRecord<SwappingStreamedBinaryWriter>(human, allocator);
        ChainedAllocator into;
        Human read;
        ASSERT_TRUE(ReadRecord<SwappingStreamedBinaryReader>(swapped, read, into));
        check(read);
    }
    EXPECT_NE(bytes.size(), 0u);
}

// Covers two kinds of unexpected count: a fixed-size array stored with one entry too many, which
// must be tolerated, and a variable array whose count is far larger than the data, which must
// fail.
TEST(KinevoHuman, SurplusBoneIndexesAreReadPastAndCountsBeyondTheBytesRefused)
{
    ChainedAllocator allocator;
    Human human;
    // Distinct ascending indexes make the start of the array recognisable as the words 24, 0, 1,
    // which the search below looks for.
    for (int i = 0; i < kHumanBoneCount; ++i)
        human.m_HumanBoneIndex[i] = i;
    // A value other than the default in a field stored after the indexes tells whether the reader
    // resumes at the right byte.
    human.m_HumanBoneMass[0] = 0.75f;
    const dynamic_array<uint8_t> bytes = WriteRecord(human, allocator);
    size_t at = 0;
    // The loop ends just on a match, so it depends on the indexes set above being in the stream.
    // Afterwards at is the offset of the array's count word.
    while (!(Word(bytes, at) == 24 && Word(bytes, at + 4) == 0 && Word(bytes, at + 8) == 1))
        at += 4;
    // A 25th index after the 24.
    dynamic_array<uint8_t> longer(kMemTempAlloc);
    // Skips the count word and 24 indexes of four bytes, 100 bytes in all, so split is the first
    // byte after the last regular index.
    const size_t split = at + 4 + 24 * 4;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (i == split)
            for (uint8_t b : {99, 0, 0, 0})
                longer.push_back(b);
        longer.push_back(bytes[i]);
    }
    // Raises the count from 24 to 25 by its first byte, which is the low one in a little-endian
    // stream. The inserted bytes 99, 0, 0, 0 follow the same order.
    longer[at] = 25;

    ChainedAllocator into;
    Human read;
    ASSERT_TRUE(ReadRecord<StreamedBinaryReader>(longer, read, into));
    EXPECT_EQ(read.m_HumanBoneIndex[23], 23);
    // If the surplus index were not consumed, this and all later fields would be read four bytes
    // too early.
    EXPECT_EQ(read.m_HumanBoneMass[0], 0.75f);
    EXPECT_EQ(read.m_Scale, 1.0f);

    // A handle count no stream could hold fails the read instead of allocating.
    dynamic_array<uint8_t> hostile(bytes);
    const uint32_t huge = 0x10000000;
    // The two hands take 128 bytes after the first 64, so the word at 192 is the handle count.
    std::memcpy(hostile.data() + 48 + 12 + 4 + 128, &huge, 4);
    ChainedAllocator refused;
    Human damaged;
    EXPECT_FALSE(ReadRecord<StreamedBinaryReader>(hostile, damaged, refused));
    // The count in the record must stay at 0 too, or later code would walk an array that was never
    // allocated.
    EXPECT_EQ(damaged.m_HandlesCount, 0u);
}

// The flag and the feet spacing are set on the old record although its layout doesn't store them.
// Reading false and 0 back proves that fields missing from the tree keep the defaults of the
// target.
TEST(KinevoHuman, OlderDataKeepsTheDefaultsOfFieldsItLacks)
{
    OlderHuman old;
    old.m_HasTDoF = true;
    old.m_FeetSpacing = 4;
    old.m_LegStretch = 0.2f;
    old.m_HumanBoneIndex[5] = 5;
    TypeTree tree(kMemTempAlloc);
    BuildTree(tree, old);
    ChainedAllocator scratch;
    const dynamic_array<uint8_t> bytes = WriteRecord(old, scratch);

    ChainedAllocator into;
    Human read;
    ASSERT_TRUE(ReadSafe(tree, bytes, read, into));
    EXPECT_EQ(read.m_LegStretch, 0.2f);
    EXPECT_EQ(read.m_HumanBoneIndex[5], 5);
    EXPECT_FALSE(read.m_HasTDoF);
    EXPECT_EQ(read.m_FeetSpacing, 0.0f);
}

// Nodes are matched between skeletons by identifier, not by position. A human skeleton takes
// precedence: when there is one, the human index arrays are filled and the root-motion array stays
// empty, even though a root-motion skeleton is passed.
TEST(KinevoAvatarConstant, NewAvatarConstantMapsTheHumanOrTheRootMotionSkeleton)
{
    ChainedAllocator allocator;
    Skeleton* avatarSkeleton = MakeChain(4, 100, allocator);
    Skeleton* rootSkeleton = MakeChain(2, 102, allocator);
    const xform boneX = math::IdentityXForm();

    // The avatar's identifiers run from 100 to 103 and the root-motion ones are 102 and 103, so
    // the map has to be 2, 3.
    AvatarConstant* generic = NewAvatarConstant(avatarSkeleton, nullptr, nullptr, nullptr, rootSkeleton, 2, boneX,
                                                allocator);
    ASSERT_EQ(generic->m_RootMotionSkeletonIndexCount, 2u);
    EXPECT_EQ(generic->m_RootMotionSkeletonIndexArray[0], 2);
    EXPECT_EQ(generic->m_RootMotionSkeletonIndexArray[1], 3);
    EXPECT_FALSE(generic->IsHuman());
    EXPECT_EQ(generic->m_SkeletonNameIDCount, 0u);
    // Both skeletons are passed to the next constant, so freeing this one must leave them usable.
    FreeAvatarConstant(generic, allocator);
    FreeAvatarConstant(nullptr, allocator);

    Human* human = NewBlobRecord<Human>(allocator);
    // Identifiers 101 and 102 are avatar nodes 1 and 2. The reverse map has one entry for each of
    // the four avatar nodes and holds -1 where no human node matches: -1, 0, 1, -1.
    human->m_Skeleton.Set(MakeChain(2, 101, allocator));
    AvatarConstant* humanoid = NewAvatarConstant(avatarSkeleton, nullptr, nullptr, human, rootSkeleton, 2, boneX,
                                                 allocator);
    EXPECT_TRUE(humanoid->IsHuman());
    EXPECT_EQ(humanoid->m_RootMotionSkeletonIndexCount, 0u);
    ASSERT_EQ(humanoid->m_HumanSkeletonIndexCount, 2u);
    EXPECT_EQ(humanoid->m_HumanSkeletonIndexArray[0], 1);
    EXPECT_EQ(humanoid->m_HumanSkeletonIndexArray[1], 2);
    ASSERT_EQ(humanoid->m_HumanSkeletonReverseIndexCount, 4u);
    const int32_t reverse[4] = {-1, 0, 1, -1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(humanoid->m_HumanSkeletonReverseIndexArray[i], reverse[i]) << i;
}

// As with the hands, a null pose becomes a real record during the write, here one with a count of
// 0. The test then follows the whole constant through the tree-driven reader.
TEST(KinevoAvatarConstant, ANullDefaultPoseIsWrittenEmptyAndRoundTrips)
{
    ChainedAllocator allocator;
    Skeleton* skeleton = MakeChain(3, 7, allocator);
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
    pose->m_X[1].t = {0, 5, 0, 0};
    // The avatar's identifiers are 7, 8 and 9, so identifier 8 is node 1, which is the root-motion
    // index expected after the read.
    Skeleton* rootSkeleton = MakeChain(1, 8, allocator);
    AvatarConstant* avatar = NewAvatarConstant(skeleton, pose, nullptr, nullptr, rootSkeleton, 1,
                                               math::IdentityXForm(), allocator);
    const dynamic_array<uint8_t> bytes = WriteRecord(*avatar, allocator);
    ASSERT_FALSE(avatar->m_DefaultPose.IsNull());
    EXPECT_EQ(avatar->m_DefaultPose->m_Count, 0u);
    EXPECT_EQ(bytes.size() % 4, 0u);

    TypeTree tree(kMemTempAlloc);
    BuildTree(tree, *avatar);
    ChainedAllocator into;
    AvatarConstant* read = NewBlobRecord<AvatarConstant>(into);
    ASSERT_TRUE(ReadSafe(tree, bytes, *read, into));
    ASSERT_EQ(read->m_AvatarSkeleton->m_Count, 3u);
    EXPECT_EQ(read->m_AvatarSkeletonPose->m_X[1].t.y, 5.0f);
    EXPECT_EQ(read->m_RootMotionBoneIndex, 1);
    ASSERT_EQ(read->m_RootMotionSkeletonIndexCount, 1u);
    EXPECT_EQ(read->m_RootMotionSkeletonIndexArray[0], 1);
    EXPECT_EQ(read->m_RootMotionSkeleton->m_ID[0], 8u);
    // The writer made a default human: not a humanoid.
    EXPECT_FALSE(read->IsHuman());
}

// Version 1 has no root-motion skeleton. When the root-motion bone index is set, the read has to
// supply one from the avatar skeleton, together with its pose and index array; when the index is
// -1, it must supply nothing.
TEST(KinevoAvatarConstant, VersionOneDataGetsTheAvatarSkeletonForRootMotion)
{
    // Without the renames the fields stored under their version 1 names would not find their
    // targets, and the avatar skeleton would stay null.
    RegisterAvatarConstantRenames();
    ChainedAllocator allocator;
    OlderAvatarConstant<1> old;
    old.m_AvatarSkeleton.Set(MakeChain(10, 1, allocator));
    old.m_AvatarSkeletonPose.Set(AllocateSkeletonPose(*old.m_AvatarSkeleton, allocator));
    old.m_AvatarSkeletonPose->m_X[9].t = {0, 0, 9, 0};
    old.m_RootMotionBoneIndex = 3;

    ChainedAllocator into;
    AvatarConstant read;
    ASSERT_TRUE(ReadOlder(old, allocator, read, into));
    ASSERT_FALSE(read.m_AvatarSkeleton.IsNull()) << "the former name fills the field";
    ASSERT_EQ(read.m_AvatarSkeleton->m_Count, 10u);
    ASSERT_FALSE(read.m_RootMotionSkeleton.IsNull());
    // The whole skeleton of 10 nodes is taken over, not just the path down to bone 3. That is why
    // the index array maps each node to itself.
    ASSERT_EQ(read.m_RootMotionSkeleton->m_Count, 10u);
    for (uint32_t i = 0; i < 10; ++i)
    {
        EXPECT_EQ(read.m_RootMotionSkeleton->m_ID[i], i + 1);
        EXPECT_EQ(read.m_RootMotionSkeleton->m_Node[i].m_ParentId, int32_t(i) - 1);
    }
    ASSERT_EQ(read.m_RootMotionSkeletonPose->m_Count, 10u);
    EXPECT_EQ(read.m_RootMotionSkeletonPose->m_X[9].t.z, 9.0f);
    ASSERT_EQ(read.m_RootMotionSkeletonIndexCount, 10u);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(read.m_RootMotionSkeletonIndexArray[i], i);

    // The same record is written again with just this index changed, so the missing root-motion
    // skeleton can be put down to it alone.
    old.m_RootMotionBoneIndex = -1;
    ChainedAllocator none;
    AvatarConstant generic;
    ASSERT_TRUE(ReadOlder(old, allocator, generic, none));
    EXPECT_TRUE(generic.m_RootMotionSkeleton.IsNull());
    EXPECT_EQ(generic.m_RootMotionSkeletonIndexCount, 0u);
}

// Version 2 stores the map from human to avatar nodes but not its reverse, which the read must
// derive.
TEST(KinevoAvatarConstant, VersionTwoDataRebuildsTheReverseMapAndIgnoresBadEntries)
{
    ChainedAllocator allocator;
    OlderAvatarConstant<2> old;
    old.m_AvatarSkeleton.Set(MakeChain(8, 1, allocator));
    Human* human = NewBlobRecord<Human>(allocator);
    // Identifiers 50 to 52 match none of the avatar's 1 to 8, so the expected result can't come
    // from matching identifiers again; it has to come from the stored index array.
    human->m_Skeleton.Set(MakeChain(3, 50, allocator));
    old.m_Human.Set(human);
    ResizeOffsetPtrArray(old.m_HumanSkeletonIndexArray, old.m_HumanSkeletonIndexCount, 3u, allocator);
    // The third entry points outside the avatar: it must not be written through.
    old.m_HumanSkeletonIndexArray[0] = 5;
    old.m_HumanSkeletonIndexArray[1] = 2;
    old.m_HumanSkeletonIndexArray[2] = 1000;

    ChainedAllocator into;
    AvatarConstant read;
    ASSERT_TRUE(ReadOlder(old, allocator, read, into));
    ASSERT_EQ(read.m_HumanSkeletonReverseIndexCount, 8u);
    // Forward entry 0 holds 5 and entry 1 holds 2, so reverse slot 5 becomes 0 and slot 2 becomes
    // 1. Entry 2 holds 1000, beyond the 8 slots, and leaves no trace.
    const int32_t expected[8] = {-1, -1, 1, -1, -1, 0, -1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(read.m_HumanSkeletonReverseIndexArray[i], expected[i]) << i;

    // Reading skips the bad entry while building the reverse map; the clamp is what resets the
    // entry itself to -1, leaving valid ones as they are.
    ClampAvatarIndexes(read);
    EXPECT_EQ(read.m_HumanSkeletonIndexArray[2], -1);
    EXPECT_EQ(read.m_HumanSkeletonIndexArray[0], 5);
}

// Each index is held against the count of what it points into: human bones and hand bones against
// the human skeleton's 2 nodes, colliders against the collider count, the reverse map against the
// human nodes, and the root-motion bone against the avatar's 3 nodes.
TEST(KinevoAvatarConstant, IndexesOutsideTheirSkeletonsAreReset)
{
    ChainedAllocator allocator;
    Skeleton* avatarSkeleton = MakeChain(3, 1, allocator);
    Human* human = NewBlobRecord<Human>(allocator);
    human->m_Skeleton.Set(MakeChain(2, 1, allocator));
    human->m_LeftHand.Set(NewBlobRecord<Hand>(allocator));
    human->m_HumanBoneIndex[kHips] = 1;
    // Equal to the node count of 2, so this is the smallest index that is out of range, next to
    // the valid 1 above.
    human->m_HumanBoneIndex[kSpine] = 2;
    // Negative values other than -1 are brought to -1 as well, so that one value alone stands for
    // no bone.
    human->m_HumanBoneIndex[kJaw] = -7;
    human->m_ColliderIndex[0] = 0;
    human->m_LeftHand->m_HandBoneIndex[0] = 1;
    human->m_LeftHand->m_HandBoneIndex[1] = 40;
    AvatarConstant* avatar =
        NewAvatarConstant(avatarSkeleton, nullptr, nullptr, human, nullptr, 5, math::IdentityXForm(), allocator);
    // Valid as an avatar node but not as one of the 2 human nodes, which shows which skeleton the
    // reverse map is checked against.
    avatar->m_HumanSkeletonReverseIndexArray[0] = 2;
    ClampAvatarIndexes(*avatar);
    EXPECT_EQ(human->m_HumanBoneIndex[kHips], 1);
    EXPECT_EQ(human->m_HumanBoneIndex[kSpine], -1);
    EXPECT_EQ(human->m_HumanBoneIndex[kJaw], -1);
    EXPECT_EQ(human->m_ColliderIndex[0], -1) << "no colliders";
    EXPECT_EQ(human->m_LeftHand->m_HandBoneIndex[0], 1);
    EXPECT_EQ(human->m_LeftHand->m_HandBoneIndex[1], -1);
    EXPECT_EQ(avatar->m_HumanSkeletonReverseIndexArray[0], -1);
    EXPECT_EQ(avatar->m_RootMotionBoneIndex, -1);
}

// ---- The Avatar asset ------------------------------------------------------------------------

namespace
{
/// An Animator stand-in on the avatar's user list; every receiver records itself in order.
class AvatarUser : public NamedObject
{
    ORVEX_DECLARE_OBJECT_CLASS_WITH_ID(AvatarUser, NamedObject, ClassIDType(316), false)
    AvatarUser(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    // Built with this object as owner. Adding it to an avatar's list links both sides, so it also
    // shows whether the link was taken down.
    UserList m_Users;
};
} // namespace
ORVEX_IMPLEMENT_OBJECT_CLASS(AvatarUser, NamedObject)

namespace
{
// Holds receivers in the order of arrival. The pointers may outlive their objects, so they are to
// be compared and not dereferenced.
std::vector<Object*> s_AvatarMessages;

void OnAvatarMessage(Object* receiver, int, MessageData&)
{
    s_AvatarMessages.push_back(receiver);
}

class AvatarTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Other suites of this program build registries of their own: register what is missing.
        InitializeObjectStatics();
        // Registration is skipped only when both classes are known, so the message callback is not
        // registered a second time either.
        if (Object::GetClassRTTI(ClassID(Avatar)) && Object::GetClassRTTI(AvatarUser::kClassIDStatic))
            return;
        RegisterClass_Avatar();
        RegisterClass_AvatarUser();
        // Comes after both registrations, so that the table covers the two new classes.
        Object::BuildDerivationTable();
        if (!GetMessageHandlerPtr())
            MessageHandler::Initialize();
        // The callback has to be registered before ResolveCallbacks, which works on the callbacks
        // known at that point.
        RegisterMessageHandler(316, kDidModifyAvatar, OnAvatarMessage, 0);
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_Avatar();
    }
    template <class T>
    T* Make(ClassIDType classID)
    {
        // The cast is unchecked, so classID must name T or a class derived from it.
        T* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object);
        return object;
    }
    Avatar* MakeAvatar() { return Make<Avatar>(ClassID(Avatar)); }
    void TearDown() override
    {
        // A null entry marks an object that the test has destroyed itself. The log is cleared
        // after the loop because destroying an avatar that still has users may add messages, which
        // must not reach the next test.
        for (Object* o : m_Made)
            if (o)
                DestroyObjectImmediate(o);
        s_AvatarMessages.clear();
    }
    std::vector<Object*> m_Made;
};

// Unlike WriteRecord, this sets no blob allocator, as the avatar has one of its own. The avatar is
// not const because writing gives it a default constant when it has none.
dynamic_array<uint8_t> WriteAvatar(Avatar& avatar)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter memory(bytes);
    StreamedBinaryWriter writer(0);
    writer.GetCachedWriter().Attach(&memory);
    avatar.Transfer(writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

template <class Reader>
bool ReadAvatar(const dynamic_array<uint8_t>& bytes, Avatar& avatar)
{
    return ReadStreamed<Reader>(bytes, [&](Reader& r) { avatar.Transfer(r); });
}

void BuildAvatarTree(TypeTree& tree, Avatar& avatar)
{
    // The root node named Base is opened by hand around the transfer. ReadAvatarSafe must open the
    // same node, or the fields would not be found below it.
    TypeTreeGenerator generator(tree, 0, &avatar, sizeof(Avatar));
    generator.BeginTransfer("Base", "Avatar", &avatar, 0);
    avatar.Transfer(generator);
    generator.EndTransfer();
}

bool ReadAvatarSafe(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, Avatar& avatar)
{
    MemoryCacheReader source(bytes.data(), bytes.size());
    SafeBinaryReader reader(0);
    reader.Begin(tree, &source, 0, bytes.size());
    reader.BeginTransfer("Base", "Avatar", nullptr, false);
    avatar.Transfer(reader);
    reader.EndTransfer();
    reader.End();
    // The failure state is asked for after the transfer has ended, so an error anywhere in the
    // read counts.
    return !reader.GetCachedReader().HasFailed();
}

/// A generic avatar of a chain with a root-motion bone, built in the avatar's blob.
void FillGeneric(Avatar& avatar, uint32_t nodes)
{
    // Building in the avatar's own blob ties the lifetime of the records to the avatar. The node
    // count must be at least 2: the last pose entry is written at nodes - 1, and the root-motion
    // identifier 2 belongs to node 1.
    ChainedAllocator& allocator = avatar.GetBlobAllocator();
    Skeleton* skeleton = MakeChain(nodes, 1, allocator);
    SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
    pose->m_X[nodes - 1].t = {0, 0, 2, 0};
    Skeleton* rootSkeleton = MakeChain(1, 2, allocator);
    avatar.SetAvatarConstant(
        NewAvatarConstant(skeleton, pose, nullptr, nullptr, rootSkeleton, 1, math::IdentityXForm(), allocator), 0);
}
} // namespace

// Checks the bytes of the name table first, then changes them to give a repeated key and an
// impossible count.
TEST_F(AvatarTest, TheNameTableKeepsTheFirstOfARepeatedKeyAndIsWrittenInKeyOrder)
{
    Avatar* avatar = MakeAvatar();
    // Key 6 is inserted before key 5, so finding 5 first in the stream shows that the order comes
    // from the keys.
    avatar->GetTOS()[6] = "B";
    avatar->GetTOS()[5] = "A";
    dynamic_array<uint8_t> bytes = WriteAvatar(*avatar);
    ASSERT_NE(avatar->GetAvatarConstant(), nullptr) << "the writer makes a default constant";
    EXPECT_EQ(avatar->GetAvatarConstant()->m_RootMotionBoneIndex, -1);
    EXPECT_EQ(avatar->GetAvatarConstant()->m_RootMotionBoneX.q.w, 1.0f);
    // Count, then (key, length, text, padding) twice.
    const size_t table = bytes.size() - 4 - 2 * 12;
    EXPECT_EQ(Word(bytes, table), 2u);
    EXPECT_EQ(Word(bytes, table + 4), 5u);
    EXPECT_EQ(Word(bytes, table + 16), 6u);

    // Copies key 5 over key 6, which leaves the pairs 5, A and 5, B. The read must keep A.
    std::memcpy(bytes.data() + table + 16, bytes.data() + table + 4, 4);
    Avatar* read = MakeAvatar();
    // An entry from before the read must disappear; the size of 1 checked below covers this as
    // well.
    read->GetTOS()[1] = "gone";
    ASSERT_TRUE(ReadAvatar<StreamedBinaryReader>(bytes, *read));
    ASSERT_EQ(read->GetTOS().size(), 1u);
    EXPECT_EQ(read->GetTOS().at(5), "A");

    // A count no stream could hold reads nothing.
    const uint32_t huge = 0x40000000;
    std::memcpy(bytes.data() + table, &huge, 4);
    Avatar* hostile = MakeAvatar();
    EXPECT_FALSE(ReadAvatar<StreamedBinaryReader>(bytes, *hostile));
    EXPECT_TRUE(hostile->GetTOS().empty());
}

TEST_F(AvatarTest, TheStoredSizeIsWrittenAsHeldAndAvatarsRoundTripInEveryKind)
{
    Avatar* avatar = MakeAvatar();
    FillGeneric(*avatar, 6);
    // The size passed is not the real size of the blob. Finding 1234 in the stream shows that the
    // writer stores what it was given and does not measure.
    avatar->SetAvatarConstant(avatar->GetAvatarConstant(), 1234);
    avatar->GetTOS()[42] = "Root/Hips";
    avatar->GetTOS()[0] = "";
    const dynamic_array<uint8_t> bytes = WriteAvatar(*avatar);
    // The empty name takes just its length word, so the size follows at offset 4.
    EXPECT_EQ(Word(bytes, 4), 1234u) << "after the empty name";
    EXPECT_FALSE(avatar->IsHuman());

    auto check = [](Avatar& read) {
        EXPECT_EQ(read.GetAvatarSize(), 1234u);
        const AvatarConstant* constant = read.GetAvatarConstant();
        ASSERT_NE(constant, nullptr);
        ASSERT_EQ(constant->m_AvatarSkeleton->m_Count, 6u);
        EXPECT_EQ(constant->m_AvatarSkeletonPose->m_X[5].t.z, 2.0f);
        EXPECT_EQ(constant->m_RootMotionBoneIndex, 1);
        ASSERT_EQ(constant->m_RootMotionSkeletonIndexCount, 1u);
        EXPECT_EQ(constant->m_RootMotionSkeletonIndexArray[0], 1);
        EXPECT_EQ(read.GetTOS().at(42), "Root/Hips");
        EXPECT_FALSE(read.IsHuman());
    };
    Avatar* plain = MakeAvatar();
    ASSERT_TRUE(ReadAvatar<StreamedBinaryReader>(bytes, *plain));
    check(*plain);
    EXPECT_GE(plain->GetBlobAllocator().GetHead()->capacity, 1234u) << "the size is reserved ahead";

    // The other byte order, pieced together: an empty name, the size, the blob, the table.
    dynamic_array<uint8_t> swappedBytes(kMemTempAlloc);
    {
        MemoryCacheWriter memory(swappedBytes);
        SwappingStreamedBinaryWriter writer(0);
        writer.GetCachedWriter().Attach(&memory);
        // TransferBlobRoot is called directly here, so the allocator that Avatar would otherwise
        // supply must be set by hand.
        writer.SetBlobAllocator(&avatar->GetBlobAllocator());
        EngineString name;
        writer.Transfer(name, "m_Name");
        writer.Align();
        uint32_t size = avatar->GetAvatarSize();
        AvatarConstant* constant = avatar->GetAvatarConstant();
        // The sequence of name, size with blob, and table must mirror what Avatar reads, because
        // this stream has no names to match by. The table is cut down to key 42, the one entry
        // that check looks up.
        TransferBlobRoot(constant, "m_Avatar", size, "m_AvatarSize", writer);
        int32_t count = 1;
        uint32_t key = 42;
        EngineString path("Root/Hips");
        writer.Transfer(count, "size");
        writer.Transfer(key, "first");
        writer.Transfer(path, "second");
        writer.Align();
        writer.GetCachedWriter().Finish();
    }
    Avatar* swapped = MakeAvatar();
    ASSERT_TRUE(ReadAvatar<SwappingStreamedBinaryReader>(swappedBytes, *swapped));
    check(*swapped);

    TypeTree tree(kMemTempAlloc);
    BuildAvatarTree(tree, *avatar);
    Avatar* safe = MakeAvatar();
    ASSERT_TRUE(ReadAvatarSafe(tree, bytes, *safe));
    check(*safe);

    // The empty avatar: a default constant each way.
    Avatar* empty = MakeAvatar();
    const dynamic_array<uint8_t> emptyBytes = WriteAvatar(*empty);
    Avatar* emptyRead = MakeAvatar();
    // The tree describes the layout and not the contents, so the one built from the filled avatar
    // also fits the bytes of the empty one.
    ASSERT_TRUE(ReadAvatarSafe(tree, emptyBytes, *emptyRead));
    ASSERT_NE(emptyRead->GetAvatarConstant(), nullptr);
    EXPECT_EQ(emptyRead->GetAvatarConstant()->m_RootMotionBoneIndex, -1);
    EXPECT_TRUE(emptyRead->GetTOS().empty());
}

// Goes through no constant, a human without nodes and a human with nodes; just the last counts as
// human.
TEST_F(AvatarTest, IsHumanNeedsHumanNodesAndConsistencyRebuildsTheHumanIndexes)
{
    Avatar* avatar = MakeAvatar();
    ChainedAllocator& allocator = avatar->GetBlobAllocator();
    EXPECT_FALSE(avatar->IsHuman()) << "no constant";
    Skeleton* skeleton = MakeChain(5, 1, allocator);
    Human* human = NewBlobRecord<Human>(allocator);
    human->m_Skeleton.Set(MakeChain(0, 1, allocator));
    avatar->SetAvatarConstant(NewAvatarConstant(skeleton, nullptr, nullptr, human, nullptr, -1,
                                                math::IdentityXForm(), allocator),
                              0);
    EXPECT_FALSE(avatar->IsHuman()) << "a human of no nodes";
    avatar->CheckConsistency();
    EXPECT_EQ(avatar->GetAvatarConstant()->m_HumanSkeletonIndexCount, 0u);

    // The skeleton is replaced after the constant was built, so the index array is out of date
    // until CheckConsistency runs. Identifiers 3 and 4 are nodes 2 and 3 of the avatar, whose
    // identifiers run from 1 to 5.
    human->m_Skeleton.Set(MakeChain(2, 3, allocator));
    human->m_HumanBoneIndex[kHips] = 1;
    // The human skeleton has nodes 0 and 1, so 2 is out of range and has to be reset, while the
    // hips keep their 1.
    human->m_HumanBoneIndex[kChest] = 2;
    EXPECT_TRUE(avatar->IsHuman());
    avatar->CheckConsistency();
    const AvatarConstant& constant = *avatar->GetAvatarConstant();
    ASSERT_EQ(constant.m_HumanSkeletonIndexCount, 2u);
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[0], 2);
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[1], 3);
    EXPECT_EQ(human->m_HumanBoneIndex[kHips], 1);
    EXPECT_EQ(human->m_HumanBoneIndex[kChest], -1) << "outside the human skeleton";
}

TEST_F(AvatarTest, DestroyingTellsEachUserOnceLastFirst)
{
    Avatar* avatar = MakeAvatar();
    AvatarUser* first = Make<AvatarUser>(ClassIDType(316));
    AvatarUser* second = Make<AvatarUser>(ClassIDType(316));
    avatar->GetUsers().AddUser(first->m_Users);
    avatar->GetUsers().AddUser(second->m_Users);
    // The avatar was made first and so is the front entry. Clearing it before the destroy keeps
    // TearDown from destroying the avatar a second time.
    m_Made.front() = nullptr;
    DestroyObjectImmediate(avatar);
    ASSERT_EQ(s_AvatarMessages.size(), 2u);
    EXPECT_EQ(s_AvatarMessages[0], second);
    EXPECT_EQ(s_AvatarMessages[1], first);
    // The user's own list must be empty too, or it would keep a link to the destroyed avatar.
    EXPECT_EQ(first->m_Users.size(), 0u);
}

TEST_F(AvatarTest, BuilderAvatarsRoundTripAndTheirSizeHoldsTheWholeBlob)
{
    using animatorbuilder::AvatarNodeDesc;
    std::vector<AvatarNodeDesc> nodes(4);
    nodes[0].name = "Rig";
    nodes[1] = {"Hips", 0, math::IdentityXForm()};
    nodes[2] = {"Spine", 1, math::IdentityXForm()};
    nodes[3] = {"Leg", 1, math::IdentityXForm()};
    nodes[2].local.t = {0, 1, 0, 0};
    Avatar* bad = MakeAvatar();
    std::vector<AvatarNodeDesc> loop = nodes;
    // Hips now hang below Spine and Spine below Hips. Such a cycle has no root, so the build must
    // be refused.
    loop[1].parent = 2;
    EXPECT_FALSE(animatorbuilder::BuildGenericAvatar(loop, -1, *bad));

    Avatar* generic = MakeAvatar();
    ASSERT_TRUE(animatorbuilder::BuildGenericAvatar(nodes, 2, *generic));
    Avatar* empty = MakeAvatar();
    ASSERT_TRUE(animatorbuilder::BuildGenericAvatar({}, -1, *empty));
    const AvatarConstant& built = *generic->GetAvatarConstant();
    // The identifier is the checksum of the path, and the path leaves out the root node:
    // Hips/Spine, without Rig.
    const uint32_t spineID = CRC32End(UpdateCRC32(CRC32Begin(), "Hips/Spine", 10));
    EXPECT_EQ(built.m_AvatarSkeleton->m_ID[2], spineID);
    EXPECT_EQ(generic->GetTOS().at(spineID), "Hips/Spine");
    // The root-motion skeleton holds the chosen bone and its ancestors, Rig, Hips and Spine. Leg
    // is a sibling and stays out, so three of the four nodes remain.
    ASSERT_EQ(built.m_RootMotionSkeletonIndexCount, 3u);
    EXPECT_EQ(built.m_RootMotionSkeletonIndexArray[2], 2);
    EXPECT_EQ(built.m_RootMotionSkeletonPose->m_X[2].t.y, 1.0f);
    EXPECT_EQ(built.m_RootMotionBoneX.t.y, 1.0f);
    // Name identifiers are made from the node's name alone, unlike the skeleton identifiers, which
    // use the path.
    EXPECT_EQ(built.m_SkeletonNameIDArray[3], CRC32End(UpdateCRC32(CRC32Begin(), "Leg", 3)));

    // A humanoid over hips and spine, the hips one unit up and the spine under an unmapped node.
    std::vector<AvatarNodeDesc> body = {{"Rig", -1, math::IdentityXForm()},
                                        {"Hips", 0, math::IdentityXForm()},
                                        {"Waist", 1, math::IdentityXForm()},
                                        {"Spine", 2, math::IdentityXForm()}};
    body[1].local.t = {0, 1, 0, 0};
    body[2].local.t = {0, 0.25f, 0, 0};
    body[3].local.t = {0, 1, 0, 0};
    const std::map<int32_t, std::string> bones = {{kHips, "Hips"}, {kSpine, "Spine"}};
    // Refused in turn: a map without hips, a bone mapped to a name that no node has, hips mapped
    // to the root node, and a bone number outside the human bones.
    for (const auto& wrong : std::vector<std::map<int32_t, std::string>>{
             {{kSpine, "Spine"}}, {{kHips, "Hips"}, {kSpine, "Nobody"}}, {{kHips, "Rig"}}, {{kHips, "Hips"}, {99, "Spine"}}})
        EXPECT_FALSE(animatorbuilder::BuildHumanoidAvatar(body, wrong, *MakeAvatar()));
    Avatar* humanoid = MakeAvatar();
    ASSERT_TRUE(animatorbuilder::BuildHumanoidAvatar(body, bones, *humanoid));
    {
        const AvatarConstant& h = *humanoid->GetAvatarConstant();
        ASSERT_TRUE(h.IsHuman());
        const Human& human = *h.m_Human;
        // Waist is not mapped and is dropped, leaving Rig, Hips and Spine. Spine is then attached
        // to Hips, and its offset takes in the dropped node: 0.25 + 1 = 1.25. In the avatar it is
        // still node 3.
        ASSERT_EQ(human.m_Skeleton->m_Count, 3u);
        EXPECT_EQ(human.m_Scale, 1.0f);
        EXPECT_EQ(human.m_HumanBoneIndex[kHips], 1);
        EXPECT_EQ(human.m_HumanBoneIndex[kSpine], 2);
        EXPECT_EQ(human.m_HumanBoneIndex[kChest], -1);
        EXPECT_EQ(human.m_Skeleton->m_Node[2].m_ParentId, 1);
        EXPECT_FLOAT_EQ(human.m_SkeletonPose->m_X[2].t.y, 1.25f) << "through the waist";
        EXPECT_FLOAT_EQ(human.m_Skeleton->m_AxesArray[0].m_Length, 1.25f) << "the hips reach the spine";
        ASSERT_EQ(h.m_HumanSkeletonIndexCount, 3u);
        EXPECT_EQ(h.m_HumanSkeletonIndexArray[0], 0);
        EXPECT_EQ(h.m_HumanSkeletonIndexArray[2], 3);
    }

    // Reads each avatar back through both readers and writes it again. Equal bytes show that
    // neither reader loses or changes a stored field, including those that no check names.
    for (Avatar* source : {generic, empty, humanoid})
    {
        SCOPED_TRACE(source == generic ? "generic" : source == empty ? "empty" : "humanoid");
        const dynamic_array<uint8_t> bytes = WriteAvatar(*source);
        TypeTree tree(kMemTempAlloc);
        BuildAvatarTree(tree, *source);
        Avatar* plain = MakeAvatar();
        Avatar* safe = MakeAvatar();
        ASSERT_TRUE(ReadAvatar<StreamedBinaryReader>(bytes, *plain));
        ASSERT_TRUE(ReadAvatarSafe(tree, bytes, *safe));
        for (Avatar* read : {plain, safe})
        {
            const dynamic_array<uint8_t> again = WriteAvatar(*read);
            // The sizes must agree before memcmp, which reads bytes.size() bytes from both arrays.
            ASSERT_EQ(again.size(), bytes.size());
            EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
            EXPECT_EQ(read->GetTOS(), source->GetTOS());
        }
        // The stored size places the blob in one block.
        EXPECT_EQ(plain->GetBlobAllocator().GetHead(), plain->GetBlobAllocator().GetTail());
        // Together with the single block, this shows that the stored size is exact: neither too
        // small, which would need a second block, nor larger than what the read uses.
        EXPECT_EQ(plain->GetBlobAllocator().GetUsedInTail(), source->GetAvatarSize());
    }
}
