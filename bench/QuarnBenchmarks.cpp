// The managed runtime's hot paths beside their plain native counterparts: invoking an
// empty managed instance method against a call through a function pointer, and
// allocating a small managed object against malloc/free of the same size.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace
{
struct BenchObject : QuarnObject
{
    QuarnObject* next;
    int32_t value;
    int32_t spare;
};

__attribute__((noinline)) void BenchObject_Empty(BenchObject*) { benchmark::ClobberMemory(); }

struct BenchRuntime
{
    QuarnClass* klass;
    const QuarnMethod* empty;

    BenchRuntime()
    {
        quarn_init("Quarn Root Domain");
        QuarnImage* image = quarn_assembly_image(quarn_register_assembly("QuarnBench.dll"));
        klass = QuarnDeclareClass<BenchObject>(image, "Bench", "BenchObject")
                    .Field("next", &BenchObject::next)
                    .Field("value", &BenchObject::value)
                    .Method("Empty", &BenchObject_Empty);
        empty = quarn_class_method_from_name(klass, "Empty", 0);
    }
};

BenchRuntime& Runtime()
{
    static BenchRuntime runtime;
    return runtime;
}

void BM_QuarnInvokeEmpty(benchmark::State& state)
{
    BenchRuntime& r = Runtime();
    QuarnObject* obj = quarn_object_new(r.klass);
    uint32_t handle = quarn_gc_handle_new(obj, true);
    QuarnException* ex = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(quarn_invoke(r.empty, obj, nullptr, &ex));
    quarn_gc_handle_free(handle);
}
BENCHMARK(BM_QuarnInvokeEmpty);

void BM_QuarnInvokeEmpty_Reference(benchmark::State& state)
{
    BenchRuntime& r = Runtime();
    BenchObject* obj = static_cast<BenchObject*>(quarn_object_new(r.klass));
    void (*volatile fn)(BenchObject*) = &BenchObject_Empty;
    for (auto _ : state)
        fn(obj);
}
BENCHMARK(BM_QuarnInvokeEmpty_Reference);

void BM_QuarnObjectNew(benchmark::State& state)
{
    BenchRuntime& r = Runtime();
    for (auto _ : state)
        benchmark::DoNotOptimize(quarn_object_new(r.klass));
}
BENCHMARK(BM_QuarnObjectNew);

void BM_QuarnObjectNew_Reference(benchmark::State& state)
{
    const size_t size = sizeof(BenchObject);
    for (auto _ : state)
    {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_QuarnObjectNew_Reference);
} // namespace

BENCHMARK_MAIN();
