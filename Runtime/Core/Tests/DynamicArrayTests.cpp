#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
BaseAllocator* AllocatorFor(MemLabelIdentifier label)
{
    return GetMemoryManager().GetAllocator(label);
}
} // namespace

TEST(DynamicArray, PushBackDoublesFromOne)
{
    dynamic_array<int> a(kMemBaseObject);
    size_t expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; i++)
    {
        a.push_back(i);
        EXPECT_EQ(a.capacity(), expected[i]) << i;
    }
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(a[i], i);
    // Storage lives under the array's label.
    EXPECT_TRUE(AllocatorFor(kMemBaseObject)->OwnsPointer(a.data()));
    EXPECT_EQ(a.get_memory_label(), kMemBaseObject);
}

TEST(DynamicArray, ExternalMemoryIsCopiedOnGrowthAndNeverFreed)
{
    int external[4] = {1, 2, 3, 4};
    {
        dynamic_array<int> a(kMemDefault);
        a.assign_external(external, external + 4);
        EXPECT_FALSE(a.owns_data());
        EXPECT_EQ(a.data(), external);
        EXPECT_EQ(a.size(), 4u);
        EXPECT_EQ(a.capacity(), 4u);
        a.push_back(5);
        EXPECT_TRUE(a.owns_data());
        EXPECT_NE(a.data(), external);
        EXPECT_EQ(a.capacity(), 8u);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(a[i], i + 1);
        a[0] = 100;
    }
    EXPECT_EQ(external[0], 1); // untouched by the owned copy
    {
        // Destroying a wrapper frees nothing (the stack array would trip the sanitizer).
        dynamic_array<int> b(kMemDefault);
        b.reserve(16);
        b.assign_external(external, external + 2);
        EXPECT_EQ(b.size(), 2u);
        dynamic_array<int> c(b); // a copy owns its own exact-size storage
        EXPECT_TRUE(c.owns_data());
        EXPECT_EQ(c.capacity(), 2u);
        EXPECT_EQ(c.get_memory_label(), kMemDefault);
    }
}

TEST(DynamicArray, ResizeAssignAndAlignment)
{
    dynamic_array<int> a(kMemDefault);
    a.resize_initialized(3, 7);
    EXPECT_EQ(a.capacity(), 3u);
    a.resize_initialized(4, 9, true); // doubling: 2 x 3
    EXPECT_EQ(a.capacity(), 6u);
    EXPECT_EQ(a[2], 7);
    EXPECT_EQ(a[3], 9);
    a.resize_initialized(20, 1, true); // beyond twice: exactly n
    EXPECT_EQ(a.capacity(), 20u);
    const int values[] = {5, 6};
    a.assign(values, values + 2);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1], 6);

    struct Plane
    {
        float n[3], d;
    };
    dynamic_array<Plane, 4> planes(kMemDefault);
    planes.push_back(Plane{{0, 1, 0}, 2});
    EXPECT_EQ(planes.back().d, 2.0f);
    dynamic_array<double, 64> wide(kMemDefault);
    wide.push_back(1.0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.data()) % 64, 0u);

    // Elements with their own storage are moved, not bit-copied, on growth.
    dynamic_array<std::string> strings(kMemDefault);
    for (int i = 0; i < 10; i++)
        strings.emplace_back(std::string(40, char('a' + i)));
    EXPECT_EQ(strings[9], std::string(40, 'j'));
    strings.push_back(strings[0]); // aliasing the storage that grows
    EXPECT_EQ(strings[10], std::string(40, 'a'));
}

TEST(DynamicArray, BracedLabelNamesTheLabelNotAnElement)
{
    // A member written `m{kMemTempAlloc}` must start empty under that label, for arithmetic
    // element types too, while element lists keep their elements.
    dynamic_array<float> floats{kMemTempAlloc};
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    dynamic_array<int> ints{3, 4};
    EXPECT_TRUE(floats.empty());
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(kMemTempAlloc, floats.get_memory_label());
    EXPECT_EQ(kMemTempAlloc, bytes.get_memory_label());
    ASSERT_EQ(2u, ints.size());
    EXPECT_EQ(4, ints[1]);
}
