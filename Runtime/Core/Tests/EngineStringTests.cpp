/*
 * Checks where string text is stored by asking the allocators themselves: the change in allocation
 * count shows whether a string used the heap, and pointer ownership shows which allocator served
 * it.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/TLSAllocator.h"
#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Memory/MemoryManager.h"

// libstdc++ keeps 15 characters inline; the engine's strings keep that behaviour.
TEST(EngineString, InlineUpToFifteenThenLabelledHeap)
{
    BaseAllocator* strings = GetMemoryManager().GetAllocator(kMemString);
    uint32_t before = strings->GetAllocationCount();
    {
        EngineString inlineText("123456789012345");
        EXPECT_EQ(strings->GetAllocationCount(), before);
        EngineString heapText("1234567890123456");
        EXPECT_EQ(strings->GetAllocationCount(), before + 1);
        EXPECT_TRUE(strings->OwnsPointer(heapText.data()));
        // Sixteen characters and the terminating zero need 17 bytes, one character more than fits
        // inline.
        EXPECT_GE(strings->GetAllocationSize(heapText.data()), 17u);
    }
    EXPECT_EQ(strings->GetAllocationCount(), before);

    TempString temp("a temporary text longer than fifteen");
    EXPECT_TRUE(GetMemoryManager().GetThreadTempAllocator()->OwnsPointer(temp.data()));
}
