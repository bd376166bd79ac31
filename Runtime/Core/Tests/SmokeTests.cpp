/*
 * Checks that a mutex can be locked again by its owner and that a long string keeps its length.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Core/Threads/Mutex.h"

TEST(CoreSmoke, LabelledStringAndRecursiveMutex)
{
    Mutex m;
    m.Lock();
    EXPECT_TRUE(m.TryLock()); // recursive
    m.Unlock();
    m.Unlock();
    EngineString s("a string longer than the inline buffer of the library");
    EXPECT_EQ(s.size(), 53u);
}
