// main() of every unit-test executable: starts the runtime the way the player does,
// runs the tests, and shuts the runtime down again.
#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    ExecuteCleanupCallbacks();
    // The main thread stays attached: static destructors after main still free blocks
    // of the default allocators, and those must keep their owners.
    GetMemoryManager().PerFrameUpdate(1);
    return result;
}
