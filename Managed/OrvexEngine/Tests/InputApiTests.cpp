// OrvexEngine.Input's managed members: touches reads the count once and copies each touch.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/OrvexEngine/Input.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"

namespace M = OrvexEngine;

namespace
{
// Grows with each read of the count, so a test can tell one read from two.
int g_CountReads = 0;
std::vector<int32_t> g_Asked;

int32_t GrowingTouchCount()
{
    // The first read gives 2, a second would give 5 and a third 8. A loop that read the count
    // again for its bound would ask for slots beyond the two the array was sized for.
    return 2 + 3 * g_CountReads++; // another count at every read
}
M::Touch TouchOfSlot(int32_t index)
{
    g_Asked.push_back(index);
    M::Touch t{};
    t.m_FingerId = index;
    // Not the default zero, so the last check shows that more than the finger ID was copied.
    t.m_Type = 2;
    return t;
}

TEST(InputApiTest, TouchesReadTheCountOnceAndCopyEachTouch)
{
    GetManagedTestWorld();
    quarn_register_internal_call("OrvexEngine.Input::get_touchCount()",
                                 reinterpret_cast<const void*>(&GrowingTouchCount));
    quarn_register_internal_call("OrvexEngine.Input::GetTouch(System.Int32)",
                                 reinterpret_cast<const void*>(&TouchOfSlot));
    QuarnArray* touches = M::Input_get_touches();
    ASSERT_EQ(touches->length, 2);
    EXPECT_EQ(g_CountReads, 1);
    EXPECT_EQ(g_Asked, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(touches->Data<M::Touch>()[1].m_FingerId, 1);
    EXPECT_EQ(touches->Data<M::Touch>()[1].m_Type, 2);
}
} // namespace
