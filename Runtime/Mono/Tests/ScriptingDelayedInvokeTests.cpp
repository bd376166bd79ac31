/*
 * Checks that delayed script calls are scheduled, run, queried and cancelled by method name. The
 * tests share a fixture with one game object "g" that carries a runner script. They schedule calls
 * with InvokeDelayed, move time on with NextFrame and read the strings the script recorded in
 * ScriptCalls, such as "g:Ping".
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/DelayedInvoke.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/Tests/CoroutineTestScripts.h"

namespace
{
int CountCalls(const std::string& call)
{
    int n = 0;
    for (const std::string& entry : ScriptCalls())
        n += entry == call;
    return n;
}

/// The raised message, empty when nothing was raised.
std::string RaisedBy(MonoBehaviour& behaviour, float rate)
{
    // The delay is 0, so the rate alone decides the outcome. An accepted call stays scheduled on
    // return, and the caller has to cancel it.
    try
    {
        InvokeDelayed(behaviour, "Ping", 0.0f, rate);
    }
    catch (const QuarnExceptionWrapper& e)
    {
        return ScriptingStringToUTF8(quarn_exception_message(e.GetException()));
    }
    return "";
}

class DelayedInvokeTest : public CoroutineTest
{
protected:
    void SetUp() override
    {
        CoroutineTest::SetUp();
        m_Runner = &AddScript(MakeGameObject("g"), k.runner);
        // Cleared after the script is added, so calls recorded while adding it can't reach a
        // test's counts.
        ScriptCalls().clear();
    }
    MonoBehaviour* m_Runner = nullptr;
};

TEST_F(DelayedInvokeTest, RepeatRates)
{
    const std::string refused = "Invoke repeat rate has to be larger than 0.00001F)";
    struct Case
    {
        float rate;
        bool raises;
        bool repeats;
    };
    // The limit itself is refused, and so is NaN, which fails every ordered comparison. Exactly 0
    // is accepted and means a single run.
    const Case cases[] = {
        {0.00001f, true, false}, {-1.0f, true, false},    {NAN, true, false},
        {0.0f, false, false},    {0.00002f, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        ScriptCalls().clear();
        EXPECT_EQ(RaisedBy(*m_Runner, c.rate), c.raises ? refused : "");
        EXPECT_EQ(IsInvoking(*m_Runner, "Ping"), !c.raises) << "a refused rate schedules nothing";
        EXPECT_EQ(CountCalls("g:Ping"), 0) << "never during the call itself";
        // One frame of 0.00005 is longer than the 0.00002 rate, so two frames give a repeating
        // call more than one run and a one-shot exactly one.
        NextFrame(0.00005);
        NextFrame(0.00005);
        EXPECT_EQ(CountCalls("g:Ping") > 1, c.repeats);
        EXPECT_EQ(CountCalls("g:Ping") == 1, !c.raises && !c.repeats);
        // The runner is shared by the cases, so a repeating call left over would be counted in the
        // next one.
        CancelInvokeAll(*m_Runner);
    }
}

TEST_F(DelayedInvokeTest, CancelAndQueryByExactName)
{
    InvokeDelayed(*m_Runner, "Ping", 1.0f, 0.0f);
    InvokeDelayed(*m_Runner, "Ping", 2.0f, 0.0f);
    InvokeDelayed(*m_Runner, "ping", 1.0f, 0.0f);
    EXPECT_TRUE(IsInvoking(*m_Runner, "Ping"));
    EXPECT_FALSE(IsInvoking(*m_Runner, "PING"));

    CancelInvoke(*m_Runner, "PING");
    EXPECT_TRUE(IsInvoking(*m_Runner, "Ping")) << "names are case-sensitive";
    CancelInvoke(*m_Runner, "Ping");
    EXPECT_FALSE(IsInvoking(*m_Runner, "Ping")) << "both of that name go";
    EXPECT_TRUE(IsInvokingAll(*m_Runner));

    // Time 1.5 is past the first cancelled "Ping" as well as "ping", so the single entry also
    // proves that the cancelled call stays silent.
    NextFrame(1.5);
    EXPECT_EQ(ScriptCalls(), std::vector<std::string>{"g:ping"});
    EXPECT_FALSE(IsInvokingAll(*m_Runner)) << "a one-shot invocation is gone once it ran";
    InvokeDelayed(*m_Runner, "NoSuchMethod", 0.0f, 0.0f);
    NextFrame();
    EXPECT_EQ(ScriptCalls().size(), 1u) << "an unknown name is scheduled and does nothing";
}

TEST_F(DelayedInvokeTest, CancelInvokeAllLeavesCoroutines)
{
    CreateCoroutine(*m_Runner, NewRoutine("r", {[] { return NewWaitForSeconds(0.01f); }}),
                    ScriptingMethodPtr());
    InvokeDelayed(*m_Runner, "Ping", 0.0f, 0.5f);
    CancelInvokeAll(*m_Runner);
    EXPECT_FALSE(IsInvokingAll(*m_Runner));
    NextFrame();
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"r:0", "r:1"}));
}
} // namespace
