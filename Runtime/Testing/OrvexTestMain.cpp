// main() of every unit-test executable: starts the runtime the way the player does,
// runs the tests, and shuts the runtime down again.
#include <gtest/gtest.h>

#include "Runtime/Core/Threads/Thread.h"

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
