// main() of every unit-test executable: starts the runtime the way the player does,
// runs the tests, and shuts the runtime down again.
#include <gtest/gtest.h>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    ExecuteInitCallbacks();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    ExecuteCleanupCallbacks();
    return result;
}
