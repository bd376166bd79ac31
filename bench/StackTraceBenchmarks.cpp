// The stack-trace text of a 20-frame managed stack: StackTraceUtility.ExtractStackTrace with
// its positions against the runtime's own trace text of the same frames. Both report the
// length of their text.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/StackTraceUtility.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnStackFrames.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kFrames = 20;

/// Twenty frames of engine methods, every other one with a position in the project folder.
struct Stack
{
    std::vector<std::unique_ptr<QuarnStackFrame>> frames;
    Stack()
    {
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        LoadDeclaredMetadata();
        M::StackTraceUtility_SetProjectFolder(quarn_string_new("/work/project/"));
        const char* methods[] = {"ExtractStackTrace", "PostprocessStacktrace", "SetProjectFolder"};
        for (int i = 0; i < kFrames; ++i)
        {
            const char* name = methods[i % 3];
            frames.push_back(std::make_unique<QuarnStackFrame>(
                quarn_class_method_from_name(QuarnClassOf<M::StackTraceUtility>, name, -1)));
            if (i % 2 == 0)
                quarn_frame_set_position("/work/project/Assets/Scripts/Builder.cs", 100 + i);
        }
    }
};

Stack& GetStack()
{
    static Stack s;
    return s;
}

void BM_ExtractStackTrace(benchmark::State& state)
{
    GetStack();
    // As the native log asks for it: through the runtime, with a frame of its own left out.
    const QuarnMethod* extract = quarn_class_method_from_name(QuarnClassOf<M::StackTraceUtility>, "ExtractStackTrace", 0);
    int32_t length = 0;
    for (auto _ : state)
    {
        QuarnException* thrown = nullptr;
        auto* text = reinterpret_cast<QuarnString*>(quarn_invoke(extract, nullptr, nullptr, &thrown));
        length = quarn_string_length(text);
        benchmark::DoNotOptimize(text);
    }
    state.counters["length"] = length;
}
// target: <= 2x
BENCHMARK(BM_ExtractStackTrace);

void BM_ExtractStackTrace_Reference(benchmark::State& state)
{
    GetStack();
    int32_t length = 0;
    for (auto _ : state)
    {
        char* text = quarn_stack_trace_text();
        QuarnString* managed = quarn_string_new(text);
        quarn_free(text);
        length = quarn_string_length(managed);
        benchmark::DoNotOptimize(managed);
    }
    state.counters["length"] = length;
}
// reference: the runtime's own trace text of the same frames, made a managed string
BENCHMARK(BM_ExtractStackTrace_Reference);
} // namespace
