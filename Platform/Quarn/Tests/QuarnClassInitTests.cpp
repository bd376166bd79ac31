/*
 * Checks that a static constructor runs a single time, both when threads race for it and when it
 * throws. Classes() declares the classes, and the constructors count their runs in atomics that
 * the tests read at the end. In the race, g_Arrived rises as each thread comes in and Slow_cctor
 * spins on it, so the winning run cannot end until the last thread has arrived.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"

namespace
{
struct SlowStatics
{
    int32_t ready;
};
// Incomplete types are enough, since the tags serve only as template arguments that give each
// class its own QuarnClassOf.
struct SlowTag;
struct FailingTag;
struct FailingChildTag;

constexpr int kThreads = 8;
std::atomic<int> g_Arrived{0};
std::atomic<int> g_SlowRuns{0};
std::atomic<int> g_FailingRuns{0};

QuarnClass* SlowClass();

void Slow_cctor()
{
    g_SlowRuns.fetch_add(1);
    // Hold the constructor until every thread has asked for it, so they all contend.
    while (g_Arrived.load() < kThreads)
        std::this_thread::yield();
    QuarnStatics<SlowStatics>(SlowClass())->ready = 1;
}

void Failing_cctor()
{
    g_FailingRuns.fetch_add(1);
    quarn_raise_exception(quarn_argument_exception("x", "static set-up failed"));
}

struct InitClasses
{
    QuarnClass* slow;
    QuarnClass* failing;
    QuarnClass* failingChild;
};

const InitClasses& Classes()
{
    // The lambda must not trigger Slow_cctor: that constructor comes back here through
    // SlowClass(), and re-entering a static that is still being initialised is undefined.
    static InitClasses c = [] {
        QuarnImage* image = GetTestAssembly().image;
        InitClasses r{};
        r.slow = QuarnDeclareClassRaw(image, "Tests", "SlowInit", &QuarnClassOf<SlowTag>, kQuarnShapeReference, 16)
                     .StaticField("s_Ready", &SlowStatics::ready)
                     .StaticConstructor(&Slow_cctor);
        r.failing = QuarnDeclareClassRaw(image, "Tests", "FailingInit", &QuarnClassOf<FailingTag>,
                                         kQuarnShapeReference, 16)
                        .StaticConstructor(&Failing_cctor);
        r.failingChild = QuarnDeclareClassRaw(image, "Tests", "FailingInitChild", &QuarnClassOf<FailingChildTag>,
                                              kQuarnShapeReference, 16)
                             .Parent(r.failing);
        return r;
    }();
    return c;
}

QuarnClass* SlowClass() { return Classes().slow; }

std::string ExceptionClassName(QuarnException* ex) { return ex ? quarn_class_name(ex->klass) : ""; }
} // namespace

TEST(QuarnClassInit, StaticConstructorRunsOnceWhileOtherThreadsWait)
{
    QuarnClass* slow = Classes().slow;
    std::atomic<int> sawReady{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            // This must come before the request. A thread that counted itself after the call would
            // wait for a constructor that is waiting for it.
            g_Arrived.fetch_add(1);
            quarn_run_class_constructor(slow);
            // Nobody returns before the constructor has finished.
            if (QuarnStatics<SlowStatics>(slow)->ready == 1)
                sawReady.fetch_add(1);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(g_SlowRuns.load(), 1);
    EXPECT_EQ(sawReady.load(), kThreads);
    quarn_run_class_constructor(slow);
    EXPECT_EQ(g_SlowRuns.load(), 1);
}

TEST(QuarnClassInit, FailedStaticConstructorRaisesOnEveryUseAndRunsOnce)
{
    const InitClasses& c = Classes();
    // The repeated class checks that a failure already recorded raises again, and the child comes
    // last, when its parent has already failed.
    for (QuarnClass* klass : {c.failing, c.failing, c.failingChild})
    {
        QuarnException* raised = nullptr;
        try
        {
            quarn_run_class_constructor(klass);
        }
        catch (const QuarnExceptionWrapper& w)
        {
            raised = w.GetException();
        }
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(ExceptionClassName(raised), "TypeInitializationException");
        // A child's initialiser fails through its parent's; the first cause stays inside.
        QuarnException* cause = raised->innerException;
        while (cause && cause->klass == quarn_corlib().typeInitializationExceptionClass)
            cause = cause->innerException;
        EXPECT_EQ(ExceptionClassName(cause), "ArgumentException");
    }
    // Three uses, the child's included, share one run of the constructor.
    EXPECT_EQ(g_FailingRuns.load(), 1);
}
