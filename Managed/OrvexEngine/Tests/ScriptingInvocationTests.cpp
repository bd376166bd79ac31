/*
 * Drives calls from native code into managed probe methods through ScriptingInvocation. A test
 * builds an invocation from a method, fills its argument list, runs it, and then looks at the
 * returned value, the exception handed out, the captured log or the record left by the probe. That
 * record is one object shared by the whole test binary, so the fixture replaces it with a fresh
 * one before each test. The rest covers the argument list itself: the stored type tags, trimming
 * to the method's parameter count, and the upper limit.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptingLogCapture.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
class ScriptingInvocationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetManagedTestWorld();
        GetProbeRecord() = ProbeRecord();
    }
    static size_t Count(const ScriptingLogCapture& log, const std::string& needle)
    {
        // Counts log entries, not occurrences: an entry that holds the needle twice still adds
        // one.
        return std::count_if(log.Get().begin(), log.Get().end(),
                             [&](const CapturedLogEntry& e)
                             { return e.message.find(needle) != std::string::npos; });
    }
};

TEST_F(ScriptingInvocationTest, ThrowingCallYieldsNullKeepsAndLogsTheExceptionOnce)
{
    // Both passes expect the same false result and the same kept exception, so the flag may change
    // the logging and nothing else.
    for (bool logException : {true, false})
    {
        // A capture per pass starts empty, which is what lets the second pass expect zero entries.
        ScriptingLogCapture log;
        ScriptingInvocation invocation(ProbeMethod("ThrowBool"));
        invocation.objectInstanceIDContextForException = 1234;
        invocation.logException = logException;
        ScriptingExceptionPtr thrown = nullptr;
        EXPECT_FALSE(invocation.InvokeBool(&thrown));
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(invocation.exception, thrown);
        EXPECT_EQ(Count(log, "probe failed"), logException ? 1u : 0u);
        EXPECT_EQ(log.Get().size(), logException ? 1u : 0u);
        if (logException)
        {
            EXPECT_EQ(log.Get()[0].type, kLogTypeException);
        }

        // The same invocation runs a second time, now untyped: null takes the place of false. This
        // comes after the log checks, so what it logs cannot disturb their counts.
        EXPECT_EQ(invocation.Invoke(&thrown), nullptr);
        EXPECT_NE(thrown, nullptr);
    }
}

TEST_F(ScriptingInvocationTest, TypedResults)
{
    // Starts as a junk non-null pointer, so the null check after the call proves that success
    // overwrites the out parameter instead of leaving it alone.
    ScriptingExceptionPtr thrown = reinterpret_cast<ScriptingExceptionPtr>(1);
    EXPECT_TRUE(ScriptingInvocation(ProbeMethod("ReturnTrue")).InvokeBool(&thrown));
    EXPECT_EQ(thrown, nullptr);
    EXPECT_EQ(ScriptingInvocation(ProbeMethod("ReturnSeven")).InvokeInt(&thrown), 7);

    ScriptingLogCapture log;
    ScriptingInvocation failing(ProbeMethod("ThrowInt"));
    // A failed int call yields 0, which a method could also return normally; the exception is what
    // tells the two apart.
    EXPECT_EQ(failing.InvokeInt(&thrown), 0);
    EXPECT_NE(thrown, nullptr);
    EXPECT_EQ(ScriptingInvocationNoArgs(ProbeMethod("Empty")).InvokeIgnoringException(), nullptr);
}

TEST_F(ScriptingInvocationTest, ArgumentCountsAreTrimmedAndChecked)
{
    // The count expected after trimming is the smaller of what was added and what the method
    // takes. One with 3 arguments drops to 1, while Five with 3 stays at 3, because trimming
    // removes extras but does not fill gaps.
    struct Case
    {
        const char* method;
        int added;
        int afterAdjust;
        bool matchesBefore;
    };
    const Case cases[] = {
        {"One", 3, 1, false},
        {"Five", 3, 3, false},
        {"Two", 2, 2, true},
        {"One", 2, 1, false},
    };
    for (const Case& c : cases)
    {
        ScriptingInvocation invocation(ProbeMethod(c.method));
        for (int i = 0; i < c.added; ++i)
            invocation.arguments.AddInt(10 + i);
        EXPECT_EQ(invocation.CheckArguments(), c.matchesBefore) << c.method << " " << c.added;
        invocation.AdjustArgumentsToMatchMethod();
        EXPECT_EQ(invocation.arguments.GetCount(), c.afterAdjust) << c.method << " " << c.added;
    }
    // The variant without arguments reports a match even for One, which takes a parameter, so a
    // true result here does not mean that the counts agree.
    EXPECT_TRUE(ScriptingInvocationNoArgs(ProbeMethod("One")).CheckArguments());

    // A checked call with a mismatching count does not reach the method; after trimming it
    // gets the leading argument.
    ScriptingInvocation invocation(ProbeMethod("One"));
    invocation.arguments.AddInt(41);
    invocation.arguments.AddInt(42);
    EXPECT_EQ(invocation.InvokeChecked(), nullptr);
    EXPECT_EQ(GetProbeRecord().calls, 0);
    invocation.AdjustArgumentsToMatchMethod();
    invocation.InvokeChecked();
    // One call in total, since the refused attempt left the count at 0. Trimming cuts from the
    // end: 42 goes and 41 stays.
    EXPECT_EQ(GetProbeRecord().calls, 1);
    EXPECT_EQ(GetProbeRecord().integer, 41);
}

TEST_F(ScriptingInvocationTest, ArgumentsArriveAsGiven)
{
    ScriptingInvocation invocation(GetManagedTestWorld().probe, "Record");
    ASSERT_TRUE(invocation.method);
    int marker = 0;
    ScriptingArguments& a = invocation.arguments;
    a.AddBoolean(true);
    a.AddInt(-7);
    a.AddFloat(2.5f);
    // The accented letter takes two bytes in UTF-8, so the text survives the trip only if it is
    // converted properly in both directions.
    a.AddString("h\xC3\xA9llo");
    a.AddEnum(3);
    // Bit 40 lies outside 32 bits; a value cut to an int on the way would arrive as 0.
    a.AddInt64(int64_t(1) << 40);
    a.AddIntPtr(&marker);
    const ScriptingArguments::ArgType expected[] = {ScriptingArguments::kBoolean, ScriptingArguments::kInt,
                                                    ScriptingArguments::kFloat,   ScriptingArguments::kString,
                                                    ScriptingArguments::kEnum,    ScriptingArguments::kInt64,
                                                    ScriptingArguments::kIntPtr};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a.GetType(i), expected[i]) << i;
    // Slot 3 is the string argument: it holds a managed string object, not the UTF-8 bytes that
    // were passed in.
    EXPECT_EQ(GetScriptingObjectClass(static_cast<ScriptingObjectPtr>(a.InArgs()[3])),
              quarn_corlib().stringClass);

    ScriptingExceptionPtr thrown = nullptr;
    invocation.Invoke(&thrown);
    ASSERT_EQ(thrown, nullptr);
    const ProbeRecord& r = GetProbeRecord();
    EXPECT_EQ(r.calls, 1);
    EXPECT_TRUE(r.boolean);
    EXPECT_EQ(r.integer, -7);
    EXPECT_EQ(r.single, 2.5f);
    EXPECT_EQ(r.text, "h\xC3\xA9llo");
    EXPECT_EQ(r.enumValue, 3);
    EXPECT_EQ(r.int64, int64_t(1) << 40);
    EXPECT_EQ(r.pointer, &marker);
}

TEST_F(ScriptingInvocationTest, EleventhArgumentIsRefusedWithTheLimit)
{
    ScriptingLogCapture log;
    ScriptingArguments a;
    // Indices 0 to 10 make eleven adds. The last one is dropped with a single log entry and the
    // count stays at the limit.
    for (int i = 0; i < 11; ++i)
        a.AddInt(i);
    EXPECT_EQ(a.GetCount(), ScriptingArguments::kMaxArgs);
    EXPECT_EQ(Count(log, "at most 10 arguments"), 1u);
}

TEST_F(ScriptingInvocationTest, MethodsFoundByNameAndStaticCallWithAWrapper)
{
    // A failed lookup leaves the method empty, whether the method or the class is unknown, so
    // callers have to test it before use.
    EXPECT_TRUE(ScriptingInvocation("ManagedProbes.dll", "Tests", "Probe", "Five").method);
    EXPECT_FALSE(ScriptingInvocation("ManagedProbes.dll", "Tests", "Probe", "Missing").method);
    EXPECT_FALSE(ScriptingInvocation("ManagedProbes.dll", "Tests", "Nobody", "Five").method);

    Object* object = Object::Produce(1, 0, kMemBaseObject, kCreateObjectDefault);
    InvokeStaticWithWrapperArgument(ProbeMethod("TakeWrapper"), object);
    EXPECT_EQ(GetProbeRecord().calls, 1);
    // The recorded number equals the object's instance ID, which shows that the call received the
    // wrapper of this very object.
    EXPECT_EQ(GetProbeRecord().integer, object->GetInstanceID());
    DeleteObject(object);
}
} // namespace
