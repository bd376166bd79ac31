/*
 * Starts delegate calls with BeginInvoke, lets them run on worker threads and collects their
 * results or exceptions with EndInvoke. A managed class and a delegate type are declared once and
 * shared by the tests, and each call goes to a fresh worker object whose base value makes its
 * result recognisable. Globals carry what the native method bodies observe on other threads back
 * to the test, so they must be set before a call starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Quarn/QuarnAsyncCall.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/Tests/QuarnTestAssembly.h"
#include "Platform/Quarn/Tests/QuarnTestHelpers.h"

namespace
{
// Instance layout of the managed worker class: base follows the object header, and the fixture
// registers it as a field.
struct Worker : QuarnObject
{
    int32_t base;
};
struct WorkTag;

std::atomic<bool> g_RanAttachedElsewhere{false};
std::thread::id g_MainThread;

int32_t Worker_Compute(Worker* self, int32_t value, QuarnString* text)
{
    // Every call overwrites the flag, so it reflects the last one to write it. It is true when the
    // running thread is attached to the runtime and is not the thread that built the fixture.
    g_RanAttachedElsewhere = quarn_thread_current() != nullptr && std::this_thread::get_id() != g_MainThread;
    return self->base + value + quarn_string_length(text);
}
// Has no return statement, so it relies on quarn_raise_exception never returning.
int32_t Worker_Fail(Worker*, int32_t, QuarnString*) { quarn_raise_exception(quarn_argument_exception("v", "failed")); }

// Points at a promise on the running test's stack. Callback_Done uses it without a null check, so
// it must be set before the call begins and stay valid until the callback has run.
std::promise<QuarnObject*>* g_CallbackState = nullptr;
void Callback_Done(QuarnObject* state, QuarnObject* result)
{
    // Passes the state on only if the async result carries the same object; a mismatch delivers
    // null and fails the waiting test.
    g_CallbackState->set_value(static_cast<QuarnAsyncResult*>(result)->state == state ? state : nullptr);
}

struct Fixture
{
    QuarnClass* worker;
    QuarnClass* work;
    QuarnClass* holder; ///< the callback's static target class
};

const Fixture& F()
{
    // The static initialiser declares the classes once, on the first call of F(). That call also
    // records the main thread, so it has to come from the test's thread before any work starts.
    static Fixture f = [] {
        QuarnImage* image = GetTestAssembly().image;
        Fixture r{};
        r.worker = QuarnDeclareClass<Worker>(image, "Tests", "AsyncWorker")
                       .Field("base", &Worker::base)
                       .Method("Compute", &Worker_Compute)
                       .Method("Fail", &Worker_Fail)
                       .StaticMethod("Done", &Callback_Done);
        // The delegate type adds no members to QuarnDelegate, so it is declared raw with that
        // size. WorkTag stays an incomplete type and merely selects the QuarnClassOf slot.
        r.work = QuarnDeclareClassRaw(image, "Tests", "Work", &QuarnClassOf<WorkTag>, kQuarnShapeReference,
                                      sizeof(QuarnDelegate))
                     .Parent(quarn_corlib().multicastDelegateClass);
        g_MainThread = std::this_thread::get_id();
        return r;
    }();
    return f;
}

// Binds a new worker to the named method. The lookup asks for 2 parameters because self is not
// counted.
QuarnDelegate* Work(int32_t base, const char* method)
{
    auto* w = static_cast<Worker*>(quarn_object_new(F().worker));
    w->base = base;
    return quarn_delegate_new(F().work, w, quarn_class_method_from_name(F().worker, method, 2));
}
} // namespace

TEST(QuarnAsyncCall, EndInvokeGivesEachCallsResult)
{
    F();
    std::vector<QuarnDelegate*> delegates;
    std::vector<uint32_t> handles;
    for (int32_t i = 0; i < 16; ++i)
    {
        QuarnDelegate* d = Work(100 * i, "Compute");
        delegates.push_back(d);
        // Handles go in pairs: the async result of call i at index 2 * i, its delegate at 2 * i +
        // 1.
        handles.push_back(quarn_gc_handle_new(QuarnDelegateBeginInvoke(d, nullptr, nullptr, i, quarn_string_new("ab")),
                                              false));
        handles.push_back(quarn_gc_handle_new(d, false));
    }
    std::vector<int32_t> results;
    for (int32_t i = 0; i < 16; ++i)
        results.push_back(Unbox(quarn_delegate_end_invoke(
            delegates[i], static_cast<QuarnAsyncResult*>(quarn_gc_handle_target(handles[2 * i])))));
    // Once the calls are done (a collection must not meet a busy worker: QuarnTestHelpers.h),
    // the results live on through their handles alone.
    quarn_gc_collect();
    for (int32_t i = 0; i < 16; ++i)
    {
        auto* r = static_cast<QuarnAsyncResult*>(quarn_gc_handle_target(handles[2 * i]));
        ASSERT_NE(r, nullptr);
        // Compute adds base, value and text length: call 3 gives 300 + 3 + 2 = 305. Distinct bases
        // reveal results swapped between calls.
        EXPECT_EQ(results[size_t(i)], 100 * i + i + 2);
        EXPECT_TRUE(quarn_async_result_is_completed(r));
        quarn_gc_handle_free(handles[2 * i]);
        quarn_gc_handle_free(handles[2 * i + 1]);
    }
    EXPECT_TRUE(g_RanAttachedElsewhere) << "calls run on an attached worker thread";
}

TEST(QuarnAsyncCall, CallbackRunsWithTheStateAfterTheCall)
{
    F();
    std::promise<QuarnObject*> done;
    // Set before BeginInvoke, since a worker may reach the callback before that function returns.
    g_CallbackState = &done;
    QuarnObject* state = quarn_string_new("state");
    uint32_t keep = quarn_gc_handle_new(state, false);
    // Done is static with two parameters, and the state is given as the delegate's target, so it
    // arrives as the first argument and the async result as the second.
    QuarnDelegate* callback = quarn_delegate_new(quarn_corlib().asyncCallbackClass, state,
                                                 quarn_class_method_from_name(F().worker, "Done", 2));
    QuarnDelegate* d = Work(1, "Compute");
    QuarnAsyncResult* r = QuarnDelegateBeginInvoke(d, callback, state, 2, quarn_string_new(""));
    // Blocks until the callback has reported; EndInvoke can still fetch the result afterwards, 1 +
    // 2 + 0 = 3.
    EXPECT_EQ(done.get_future().get(), state);
    EXPECT_EQ(Unbox(quarn_delegate_end_invoke(d, r)), 3);
    quarn_gc_handle_free(keep);
    g_CallbackState = nullptr;
}

TEST(QuarnAsyncCall, ErrorsRaiseAtTheRightEnd)
{
    F();
    QuarnDelegate* fail = Work(0, "Fail");
    QuarnAsyncResult* r = QuarnDelegateBeginInvoke(fail, nullptr, nullptr, 1, quarn_string_new(""));
    EXPECT_EQ(RaisedClass([&] { quarn_delegate_end_invoke(fail, r); }), "ArgumentException")
        << "what the call raised, unwrapped";
    // The first EndInvoke used up the result even though it raised.
    EXPECT_EQ(RaisedClass([&] { quarn_delegate_end_invoke(fail, r); }), "InvalidOperationException")
        << "a second EndInvoke";

    QuarnDelegate* ok = Work(0, "Compute");
    QuarnAsyncResult* other = QuarnDelegateBeginInvoke(ok, nullptr, nullptr, 1, quarn_string_new(""));
    // The result belongs to another delegate. The refusal does not consume it, so the matching
    // EndInvoke below still obtains 0 + 1 + 0 = 1.
    EXPECT_EQ(RaisedClass([&] { quarn_delegate_end_invoke(fail, other); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { quarn_delegate_end_invoke(ok, nullptr); }), "ArgumentException");
    EXPECT_EQ(Unbox(quarn_delegate_end_invoke(ok, other)), 1);

    // A delegate combined from two targets is rejected by BeginInvoke itself, on the calling
    // thread, so there is no async result to end.
    QuarnDelegate* both = quarn_delegate_combine(ok, Work(5, "Compute"));
    EXPECT_EQ(RaisedClass([&] { QuarnDelegateBeginInvoke(both, nullptr, nullptr, 1, quarn_string_new("")); }),
              "ArgumentException");
    // Arguments the method cannot take fail on the worker and come back at EndInvoke.
    QuarnAsyncResult* wrong = QuarnDelegateBeginInvoke(ok, nullptr, nullptr, quarn_string_new("x"), 1);
    EXPECT_EQ(RaisedClass([&] { quarn_delegate_end_invoke(ok, wrong); }), "ArgumentException");
}
