// The managed runtime's hot paths beside their plain native counterparts: invoking an
// empty managed instance method against a call through a function pointer, a virtual call
// through its method-table slot (resolved once) against a call through a function
// pointer, and allocating a small managed object against malloc/free of the same size.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"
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
__attribute__((noinline)) int32_t BenchObject_Add(BenchObject* self, int32_t v) { return self->value += v; }
__attribute__((noinline)) int32_t BenchObject_Step(BenchObject* self, int32_t v) { return self->value -= v; }

/// A class that overrides BenchObject's virtual Step.
struct BenchDerived : BenchObject
{
};
__attribute__((noinline)) int32_t BenchDerived_Step(BenchDerived* self, int32_t v) { return self->value += 2 * v; }

struct BenchRuntime
{
    QuarnClass* klass;
    const QuarnMethod* empty;
    const QuarnMethod* add;
    QuarnClass* delegateClass;
    QuarnClass* derived;
    int32_t stepSlot;

    BenchRuntime()
    {
        quarn_init("Quarn Root Domain");
        QuarnImage* image = quarn_assembly_image(quarn_register_assembly("QuarnBench.dll"));
        klass = QuarnDeclareClass<BenchObject>(image, "Bench", "BenchObject")
                    .Field("next", &BenchObject::next)
                    .Field("value", &BenchObject::value)
                    .Method("Empty", &BenchObject_Empty)
                    .Method("Add", &BenchObject_Add)
                    .Virtual("Step", &BenchObject_Step);
        derived = QuarnDeclareClass<BenchDerived>(image, "Bench", "BenchDerived")
                      .Parent(klass)
                      .Virtual("Step", &BenchDerived_Step);
        stepSlot = quarn_virtual_slot(klass, "Step", 1);
        empty = quarn_class_method_from_name(klass, "Empty", 0);
        add = quarn_class_method_from_name(klass, "Add", 1);
        delegateClass = QuarnDeclareClassRaw(image, "Bench", "AddCallback", nullptr, kQuarnShapeReference,
                                             sizeof(QuarnDelegate))
                            .Parent(quarn_corlib().multicastDelegateClass);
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
// reference: a call through a function pointer
BENCHMARK(BM_QuarnInvokeEmpty_Reference);

// A single-target instance delegate invoked as converted code does, beside the direct call.
void BM_DelegateInvoke(benchmark::State& state)
{
    BenchRuntime& r = Runtime();
    auto* obj = static_cast<BenchObject*>(quarn_object_new(r.klass));
    QuarnDelegate* d = quarn_delegate_new(r.delegateClass, obj, r.add);
    uint32_t handle = quarn_gc_handle_new(d, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(QuarnDelegateInvoke<int32_t>(d, 1));
    state.counters["state"] = obj->value;
    quarn_gc_handle_free(handle);
}
BENCHMARK(BM_DelegateInvoke);

void BM_DelegateInvoke_Reference(benchmark::State& state)
{
    BenchRuntime& r = Runtime();
    auto* obj = static_cast<BenchObject*>(quarn_object_new(r.klass));
    uint32_t handle = quarn_gc_handle_new(obj, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchObject_Add(obj, 1));
    state.counters["state"] = obj->value;
    quarn_gc_handle_free(handle);
}
// reference: the target method called directly
BENCHMARK(BM_DelegateInvoke_Reference);

// The receiver's override of a virtual method through the slot that converted code
// resolves once, beside the same override through a function pointer.
void BM_QuarnVirtualCall(benchmark::State& state)
{
    BenchRuntime& r = Runtime();
    auto* obj = static_cast<BenchObject*>(quarn_object_new(r.derived));
    uint32_t handle = quarn_gc_handle_new(obj, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(quarn_call_virtual<int32_t>(r.stepSlot, obj, int32_t(1)));
    state.counters["state"] = obj->value;
    quarn_gc_handle_free(handle);
}
// target: <= 1.5x
BENCHMARK(BM_QuarnVirtualCall);

void BM_QuarnVirtualCall_Reference(benchmark::State& state)
{
    BenchRuntime& r = Runtime();
    auto* obj = static_cast<BenchDerived*>(quarn_object_new(r.derived));
    uint32_t handle = quarn_gc_handle_new(obj, true);
    int32_t (*volatile fn)(BenchDerived*, int32_t) = &BenchDerived_Step;
    for (auto _ : state)
        benchmark::DoNotOptimize(fn(obj, 1));
    state.counters["state"] = obj->value;
    quarn_gc_handle_free(handle);
}
// reference: the same override called through a function pointer
BENCHMARK(BM_QuarnVirtualCall_Reference);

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
// reference: malloc and free of the same size
BENCHMARK(BM_QuarnObjectNew_Reference);
} // namespace
