/*
 * Exercises the two-way translation between a file index with a local ID and an instance ID. New
 * IDs come from a counter that moves up in steps of two, and pairs are either stored in a map or
 * computed from one reserved block. The tests check the exact numbers handed out, so a change to
 * the counter's start or step shows up at once.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Serialize/InstanceIDRemapper.h"

TEST(InstanceIDRemapper, HandsOutEvenIDsAndAnswersBothWays)
{
    InstanceIDRemapper remapper;
    remapper.RaiseIDCounter(40);
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID({3, 7}), 42);
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID({3, 7}), 42) << "asked again: same ID";
    // A negative file index means no object: the answer is 0 and the counter stays at 42.
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID({-1, 7}), 0);
    EXPECT_EQ(remapper.GetIDCounter(), 42);

    SerializedObjectIdentifier id;
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(42, id));
    EXPECT_EQ(id, SerializedObjectIdentifier(3, 7));
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(44, id));
    // A failed lookup also resets the output, so the result of the previous call does not linger
    // in it.
    EXPECT_EQ(id, SerializedObjectIdentifier(-1, 0));

    remapper.RemoveInstanceID(42);
    remapper.RemoveInstanceID(42); // unmapped: nothing
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(42, id));
    // The removed ID 42 is not used again; the same object now gets the next one, 44.
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID({3, 7}), 44);
}

TEST(InstanceIDRemapper, RemoveFileDropsOnlyThatFileInLocalIDOrder)
{
    InstanceIDRemapper remapper;
    const int a = remapper.SerializedObjectIdentifierToInstanceID({1, 9});
    const int b = remapper.SerializedObjectIdentifierToInstanceID({1, -4});
    const int other = remapper.SerializedObjectIdentifierToInstanceID({2, 1});
    const int c = remapper.SerializedObjectIdentifierToInstanceID({1, 3});

    std::vector<int> removed;
    remapper.RemoveFile(1, removed);
    // Local IDs are ordered as signed numbers: -4 (b), 3 (c), 9 (a), whatever the order in which
    // they were first asked for.
    EXPECT_EQ(removed, (std::vector<int>{b, c, a}));
    EXPECT_EQ(remapper.GetMappedCount(), 1u);
    SerializedObjectIdentifier id;
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(other, id));

    const int again = remapper.SerializedObjectIdentifierToInstanceID({1, 9});
    EXPECT_GT(again, c) << "a forgotten object gets a new, higher ID";
}

TEST(InstanceIDRemapper, ReservedBlockTranslatesWithoutMapEntries)
{
    InstanceIDRemapper remapper;
    remapper.RaiseIDCounter(100);
    ASSERT_TRUE(remapper.ReserveBlock(4, 10));
    // The block starts at the next free ID, 100 + 2, and ends at 102 + 2 × 10 = 122. The counter
    // moves to that end, so later IDs cannot fall inside the block.
    EXPECT_EQ(remapper.GetReservedBlockFirst(), 102);
    EXPECT_EQ(remapper.GetReservedBlockLast(), 122);
    EXPECT_EQ(remapper.GetIDCounter(), 122);
    // Computed, not stored: 102 + 2 × 5 = 112.
    EXPECT_EQ(remapper.SerializedObjectIdentifierToInstanceID({4, 5}), 112);
    EXPECT_EQ(remapper.GetMappedCount(), 0u);
    SerializedObjectIdentifier id;
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(112, id));
    EXPECT_EQ(id, SerializedObjectIdentifier(4, 5));

    // Local IDs outside the block would land on IDs of other objects: they are mapped.
    const int beyond = remapper.SerializedObjectIdentifierToInstanceID({4, 11});
    const int negative = remapper.SerializedObjectIdentifierToInstanceID({4, -1});
    EXPECT_EQ(beyond, 124);
    EXPECT_EQ(negative, 126);
    EXPECT_EQ(remapper.GetMappedCount(), 2u);

    remapper.ClearReservedBlock();
    EXPECT_FALSE(remapper.InstanceIDToSerializedObjectIdentifier(112, id));
    EXPECT_EQ(remapper.GetReservedBlockFile(), -1);
    // Clearing the block forgets only the computed IDs; pairs stored in the map, such as 124,
    // still resolve.
    EXPECT_TRUE(remapper.InstanceIDToSerializedObjectIdentifier(124, id));
}

TEST(InstanceIDRemapper, BlockThatWouldOverflowIsRefusedAndIDsStayUnique)
{
    InstanceIDRemapper remapper;
    remapper.RaiseIDCounter(1000);
    // first + 2 × highest is past 2^31: the arithmetic would wrap onto existing IDs.
    const int64_t highest = int64_t(std::numeric_limits<int32_t>::max()) / 2;
    // With the first ID at 1002 the last would be 1002 + 2147483646 = 2147484648, above the int32
    // maximum of 2147483647. A refusal must leave both the counter and the block unset by the
    // attempt.
    EXPECT_FALSE(remapper.ReserveBlock(2, highest));
    EXPECT_EQ(remapper.GetReservedBlockFile(), -1);
    EXPECT_EQ(remapper.GetIDCounter(), 1000);
    // Here doubling the local ID would overflow even 64 bits, so the limit has to be tested
    // without that multiplication.
    EXPECT_FALSE(remapper.ReserveBlock(2, std::numeric_limits<int64_t>::max()));

    // The fallback: the file's objects are mapped one by one.
    const int first = remapper.SerializedObjectIdentifierToInstanceID({2, highest});
    const int second = remapper.SerializedObjectIdentifierToInstanceID({2, 1});
    EXPECT_EQ(first, 1002);
    EXPECT_EQ(second, 1004);

    // The largest block that still fits is accepted.
    InstanceIDRemapper edge;
    edge.RaiseIDCounter(1000);
    // Gives 1073741322, and 1002 + 2 × 1073741322 = 2147483646, the highest even int32.
    const int64_t fits = (int64_t(std::numeric_limits<int32_t>::max()) - 1 - 1002) / 2;
    EXPECT_TRUE(edge.ReserveBlock(2, fits));
    EXPECT_GT(edge.GetReservedBlockLast(), 0);
    EXPECT_EQ(edge.SerializedObjectIdentifierToInstanceID({2, fits}), edge.GetReservedBlockLast());
}
