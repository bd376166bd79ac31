#pragma once
// Small helpers the runtime's tests share: the class of a raised managed exception,
// boxing of plain values, and threads that collect beside others.
#include <atomic>
#include <barrier>
#include <cstdint>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gc/gc.h>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"

/// The class name of the managed exception fn raised, empty when it raised none; out, when
/// given, receives the exception.
template <class Fn> std::string RaisedClass(Fn fn, QuarnException** out = nullptr)
{
    try
    {
        fn();
    }
    catch (const QuarnExceptionWrapper& w)
    {
        if (out)
            *out = w.GetException();
        return quarn_class_name(w.GetException()->klass);
    }
    return "";
}

template <class T> QuarnObject* Box(QuarnClass* k, T v)
{
    return quarn_value_box(k, &v);
}

inline int32_t Unbox(QuarnObject* o)
{
    return *static_cast<int32_t*>(quarn_object_unbox(o));
}

// ---- Collections beside other threads ----
// The collector stops the world with signals. ThreadSanitizer holds a signal back until its
// thread next enters the sanitizer's runtime, which a thread waiting on the collector's
// lock (to allocate, say) never does: the collector then gives up ("Signals delivery fails
// constantly"). So the thread tests collect only while every other attached thread is
// parked inside GC_do_blocking, where the collector scans its stack from where it parked
// and sends it nothing, or waits idle on a condition variable, where the sanitizer hands
// signals over at once.

/// Calls wait() parked; wait must not touch the managed heap.
template <class F>
void WhileParked(F& wait)
{
    GC_do_blocking(
        [](void* f) -> void* {
            (*static_cast<F*>(f))();
            return nullptr;
        },
        &wait);
}

/// Runs body(i) on count new threads while the calling thread waits parked until they have
/// ended; the threads start their bodies only once it is parked.
template <class Body>
void RunThreadsWhileParked(int count, Body body)
{
    std::atomic<bool> parked{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            while (!parked.load())
                std::this_thread::yield();
            body(i);
        });
    auto join = [&] {
        parked.store(true);
        for (std::thread& t : threads)
            t.join();
    };
    WhileParked(join);
}

/// Meeting points of a fixed number of threads at which one of them collects while the
/// others wait parked. Between the meetings the collector does not run by itself, so that
/// no collection meets a thread that is busy.
class ParkedCollections
{
public:
    explicit ParkedCollections(int threads) : m_Meet(threads) { GC_disable(); }
    ~ParkedCollections() { GC_enable(); }

    /// Every thread calls this at the same point; collector says whether this one collects.
    void Meet(bool collector)
    {
        if (!collector)
        {
            auto wait = [this] {
                m_Meet.arrive_and_wait(); // everyone is here
                m_Meet.arrive_and_wait(); // the collection is done
            };
            WhileParked(wait);
            return;
        }
        auto wait = [this] { m_Meet.arrive_and_wait(); };
        WhileParked(wait);
        GC_enable();
        quarn_gc_collect();
        GC_disable();
        m_Meet.arrive_and_wait();
    }

private:
    std::barrier<> m_Meet;
};
