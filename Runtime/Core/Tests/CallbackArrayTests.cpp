/*
 * Registers small functions in a callback list and judges the list by what Invoke leaves behind:
 * the Record functions append their number to g_Calls, so its content shows both which entries are
 * stored and their order. g_Calls and g_Errors are globals that outlive a test, so they are
 * cleared right before the step being measured. The capacity test also installs a print hook and a
 * log listener around one call and removes both before it checks anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/CallbackArray.h"

namespace
{
std::vector<int> g_Calls;

template <int N>
void Record()
{
    g_Calls.push_back(N);
}

std::vector<std::string> g_Errors;

void RecordErrors(const char* message, const char*, LogType type, bool)
{
    if (type == kLogTypeError)
        g_Errors.push_back(message);
}

int Silence(int, const char*, va_list)
{
    return 0;
}

// The fold runs left to right, so Record<0> is registered first and call order equals the number.
template <int... N>
void RegisterAll(CallbackArray<void()>& list, std::integer_sequence<int, N...>)
{
    (list.Register(&Record<N>), ...);
}

TEST(CallbackArray, SixtyFifthRegistrationIsRefusedAndLogged)
{
    CallbackArray<void()> list;
    RegisterAll(list, std::make_integer_sequence<int, 64>());
    ASSERT_EQ(list.GetCount(), 64u);

    g_Errors.clear();
    SetConsolePrintHook(Silence);
    RegisterLogListener(RecordErrors);
    EXPECT_FALSE(list.Register(&Record<64>));
    UnregisterLogListener(RecordErrors);
    SetConsolePrintHook(nullptr);

    ASSERT_EQ(g_Errors.size(), 1u);
    EXPECT_EQ(g_Errors[0], "Callback registration failed. Increase kMaxCallback.");
    EXPECT_EQ(list.GetCount(), 64u);

    g_Calls.clear();
    list.Invoke();
    ASSERT_EQ(g_Calls.size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(g_Calls[i], i);
}

TEST(CallbackArray, UnregisterRemovesFirstMatchAndKeepsOrder)
{
    CallbackArray<void()> list;
    list.Register(&Record<1>);
    list.Register(&Record<2>);
    list.Register(&Record<3>);
    list.Register(&Record<4>);
    list.Register(&Record<5>);
    list.Register(&Record<3>); // duplicates are stored

    list.Unregister(&Record<3>);
    list.Unregister(&Record<9>); // absent: nothing happens
    g_Calls.clear();
    list.Invoke();
    EXPECT_EQ(g_Calls, (std::vector<int>{1, 2, 4, 5, 3}));

    // The first call removes the duplicate at the end; the second finds no match and leaves the
    // other four alone.
    list.Unregister(&Record<3>);
    list.Unregister(&Record<3>);
    g_Calls.clear();
    list.Invoke();
    EXPECT_EQ(g_Calls, (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(list.GetCount(), 4u);
}

int g_Sum = 0;
void Add(int a, int& out)
{
    out += a;
    g_Sum += a;
}
void AddTwice(int a, int& out)
{
    out += 2 * a;
}

TEST(CallbackArray, InvokePassesArgumentsToEveryEntry)
{
    CallbackArray<void(int, int&)> list;
    list.Register(&Add);
    list.Register(&AddTwice);
    int out = 0;
    // Add raises out from 0 to 5 and AddTwice adds 10, giving 15. That holds only if both entries
    // receive the same variable by reference.
    list.Invoke(5, out);
    EXPECT_EQ(out, 15);
    EXPECT_TRUE(list.IsRegistered(&AddTwice));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.IsRegistered(&AddTwice));
}
} // namespace
