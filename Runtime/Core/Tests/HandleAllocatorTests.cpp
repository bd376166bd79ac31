/*
 * Checks the handles of an index allocator that reuses freed indices. A handle carries a version
 * in its top byte and an index, counted from 1, in the bits below; reusing an index raises its
 * version, so handles from earlier uses stop being valid. The tests fix exact handle values, the
 * order in which freed indices return, and the state after everything is freed or cleared.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/HandleAllocator.h"

TEST(HandleAllocator, NumberingAndReuse)
{
    HandleAllocator handles(kMemUtility);
    HandleAllocator::Handle first = handles.Allocate();
    EXPECT_EQ(first, 0x01000001u);
    EXPECT_TRUE(handles.IsValid(first));
    EXPECT_FALSE(handles.IsValid(0));

    handles.Free(first);
    EXPECT_FALSE(handles.IsValid(first));
    HandleAllocator::Handle again = handles.Allocate();
    // Index 1 comes back with version 2, which is what tells this handle from the stale
    // 0x01000001.
    EXPECT_EQ(again, 0x02000001u);
    EXPECT_FALSE(handles.IsValid(first));
    EXPECT_TRUE(handles.IsValid(again));

    EXPECT_EQ(handles.Allocate(), 0x01000002u);
    EXPECT_EQ(handles.AllocateIndex(), 3u);
    EXPECT_FALSE(handles.IsValid(0x01000009u)); // out of range
}

TEST(HandleAllocator, FreeListIsLastInFirstOut)
{
    HandleAllocator handles;
    uint32_t a = handles.Allocate(), b = handles.Allocate(), c = handles.Allocate();
    handles.Free(a);
    handles.Free(c);
    EXPECT_EQ(HandleAllocator::GetIndex(handles.Allocate()), 3u);
    EXPECT_EQ(HandleAllocator::GetIndex(handles.Allocate()), 1u);
    // Both freed indices, 3 and then 1, are used up, so a fresh index follows.
    EXPECT_EQ(HandleAllocator::GetIndex(handles.Allocate()), 4u);
    EXPECT_TRUE(handles.IsValid(b));
    // Freeing by bare index works as freeing by handle.
    handles.Free(2);
    EXPECT_FALSE(handles.IsValid(b));
    EXPECT_EQ(handles.Allocate(), 0x02000002u);
}

TEST(HandleAllocator, VersionWrapsAt256)
{
    HandleAllocator handles;
    uint32_t h = 0;
    for (int i = 0; i < 256; ++i)
    {
        h = handles.Allocate();
        handles.Free(h);
    }
    EXPECT_EQ(HandleAllocator::GetVersion(h), 0u); // the 256th use of index 1
    // Versions are eight bits: the 256th use wraps to 0 and the next one has version 1, so this
    // handle equals the very first.
    EXPECT_EQ(handles.Allocate(), 0x01000001u);
}

TEST(HandleAllocator, FreeAllAndClear)
{
    HandleAllocator handles;
    uint32_t h[4];
    for (uint32_t& x : h)
        x = handles.Allocate();
    handles.Free(h[1]);
    // Index 2 is already free and is not freed twice: it stays beneath 1, 3 and 4 and is handed
    // out last.
    handles.FreeAll();
    for (uint32_t x : h)
        EXPECT_FALSE(handles.IsValid(x));
    // Freed from 1 upward, so the highest index comes back first.
    EXPECT_EQ(HandleAllocator::GetIndex(handles.Allocate()), 4u);
    EXPECT_EQ(HandleAllocator::GetIndex(handles.Allocate()), 3u);
    EXPECT_EQ(HandleAllocator::GetIndex(handles.Allocate()), 1u);
    EXPECT_EQ(HandleAllocator::GetIndex(handles.Allocate()), 2u);

    handles.Clear();
    EXPECT_EQ(handles.GetEntryCount(), 0u);
    EXPECT_FALSE(handles.IsValid(h[0]));
    // A cleared allocator starts over instead of reading past its (empty) entries.
    EXPECT_EQ(handles.Allocate(), 0x01000001u);
}
