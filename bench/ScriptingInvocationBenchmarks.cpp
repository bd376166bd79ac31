// Handing engine objects to script code and calling into it: a million hand-outs of
// existing wrappers beside the plain loads of the same wrapper pointers, and an invocation
// of an empty managed method beside the runtime's own invoke of it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/EditorExtension.h"

void RegisterClass_EditorExtension();

namespace
{
constexpr int kObjects = 1000;
constexpr int kHandOuts = 1000000;

struct BenchProbe : QuarnObject
{
};
void BenchProbe_Empty() {}

struct World
{
    std::vector<Object*> objects;
    std::vector<void*> wrappers; ///< the same wrappers as plain pointers
    const QuarnMethod* empty = nullptr;

    World()
    {
        RegisterClass_EditorExtension();
        Object::BuildDerivationTable();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        InstallScriptingObjectHooks();
        SetScriptingClassForClassIDFunction([](int32_t) { return QuarnClassOf<OrvexEngine::Object>; });
        QuarnImage* image = quarn_assembly_image(quarn_register_assembly("BenchProbes.dll"));
        QuarnClass* probe =
            QuarnDeclareClass<BenchProbe>(image, "Bench", "Probe").StaticMethod("Empty", &BenchProbe_Empty);
        empty = quarn_class_method_from_name(probe, "Empty", 0);
        for (int i = 0; i < kObjects; ++i)
        {
            Object* object =
                Object::Produce(ClassID(EditorExtension), 0, kMemBaseObject, kCreateObjectDefault);
            objects.push_back(object);
            wrappers.push_back(GetOrCreateScriptingWrapper(object));
        }
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

// The same checksum (of one pass) from both runs shows that both handed out the same wrappers.
void Report(benchmark::State& state, uintptr_t checksum)
{
    state.counters["checksum"] = double(checksum % 1000003u);
    state.SetItemsProcessed(int64_t(state.iterations()) * kHandOuts);
}

void BM_GetOrCreateWrapperCached(benchmark::State& state)
{
    World& w = GetWorld();
    uintptr_t checksum = 0;
    for (auto _ : state)
    {
        checksum = 0;
        for (int i = 0; i < kHandOuts; ++i)
        {
            ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(w.objects[size_t(i % kObjects)]);
            benchmark::DoNotOptimize(wrapper);
            checksum += reinterpret_cast<uintptr_t>(wrapper) >> 4;
        }
    }
    Report(state, checksum);
}
BENCHMARK(BM_GetOrCreateWrapperCached);

void BM_GetOrCreateWrapperCached_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    uintptr_t checksum = 0;
    for (auto _ : state)
    {
        checksum = 0;
        for (int i = 0; i < kHandOuts; ++i)
        {
            void* wrapper = w.wrappers[size_t(i % kObjects)];
            benchmark::DoNotOptimize(wrapper);
            checksum += reinterpret_cast<uintptr_t>(wrapper) >> 4;
        }
    }
    Report(state, checksum);
}
// reference: plain loads of the same wrapper pointers
BENCHMARK(BM_GetOrCreateWrapperCached_Reference);

void BM_ScriptingInvocationEmpty(benchmark::State& state)
{
    World& w = GetWorld();
    ScriptingInvocation invocation(ScriptingMethodPtr(w.empty));
    for (auto _ : state)
    {
        ScriptingExceptionPtr thrown = nullptr;
        benchmark::DoNotOptimize(invocation.Invoke(&thrown));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ScriptingInvocationEmpty);

void BM_ScriptingInvocationEmpty_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    for (auto _ : state)
    {
        QuarnException* thrown = nullptr;
        benchmark::DoNotOptimize(quarn_invoke(w.empty, nullptr, nullptr, &thrown));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
// reference: the runtime's own invoke of the same method
BENCHMARK(BM_ScriptingInvocationEmpty_Reference);
} // namespace
