// The engine's callbacks into managed code: FireOnPreRender called as native code calls it
// (its cached method, one handler) against the handler called directly; and a TextGenerator
// cache hit against the same two parameter records compared field by field in C++. The
// pairs report the same handler count and the same result.
#include <benchmark/benchmark.h>

#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Mathf.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Managed/OrvexEngine/TextGenerator.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Testing/DeclaredMetadata.h"

namespace M = OrvexEngine;

namespace
{
// Derives from QuarnObject so that quarn_object_new can allocate it and its members can be
// declared to the runtime as an ordinary managed class.
struct Counter : QuarnObject
{
    // Kept as a double so the per-iteration figure needs no cast: 1000 calls over 1000 iterations
    // report 1.
    double calls;
};
// The receiver is an explicit first parameter, so this one function serves both as the managed
// method "Seen" and as the direct call in the reference. Both sides therefore run the same handler
// body.
void Counter_Seen(Counter* self, M::Camera*)
{
    self->calls += 1;
}
void TextInit(M::TextGenerator*) {}
// Stands in for the native text generation and produces no glyphs; it just reports success. The
// parameters must keep the order and width of the signature string it is registered under: Color&
// arrives as a pointer, and the FontStyle and TextAnchor enums arrive as int32_t.
bool TextPopulate(M::TextGenerator*, QuarnString*, M::Font*, M::Color*, int32_t, float, float, int32_t, bool, bool,
                  int32_t, int32_t, int32_t, int32_t, bool, int32_t, float, float, float, float, bool, bool)
{
    return true;
}

struct World
{
    Counter* counter;
    M::CameraCallback* handler;
    M::Camera* camera;
    const QuarnMethod* fire;
    M::TextGenerator* generator;
    QuarnString* text;
    M::TextGenerationParams settings;
};

// Builds the shared fixture on the first call and returns the same one afterwards, so the runtime
// is started once and setup stays out of the timed loops. All four benchmarks change or read this
// one World, which is why the counter is cleared before each run.
World& GetWorld()
{
    static World w = [] {
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        QuarnImage* image = quarn_assembly_image(quarn_register_assembly("CallbackBench.dll"));
        QuarnClass* k = QuarnDeclareClass<Counter>(image, "Bench", "Counter")
                            .Field("calls", &Counter::calls)
                            .Method("Seen", &Counter_Seen);
        // Both internal calls are bound before the generator is constructed and populated further
        // down, since those steps reach native code through these names.
        quarn_register_internal_call("OrvexEngine.TextGenerator::Init()", reinterpret_cast<const void*>(&TextInit));
        quarn_register_internal_call(
            "OrvexEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(OrvexEngine.TextGenerator,System.String,"
            "OrvexEngine.Font,OrvexEngine.Color&,System.Int32,System.Single,System.Single,OrvexEngine.FontStyle,"
            "System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,System.Int32,System.Boolean,"
            "OrvexEngine.TextAnchor,System.Single,System.Single,System.Single,System.Single,System.Boolean,"
            "System.Boolean)",
            reinterpret_cast<const void*>(&TextPopulate));
        // Comes after the Counter class is declared and before the first object of it is created.
        LoadDeclaredMetadata();
        World r{};
        r.counter = static_cast<Counter*>(quarn_object_new(k));
        // The World sits in native static storage, so a handle is taken to keep the object
        // reachable for the collector. The handle value is dropped because the object is to last
        // as long as the process.
        quarn_gc_handle_new(r.counter, false);
        // The 1 is the count of managed parameters: the camera is counted, the receiver is not.
        r.handler = static_cast<M::CameraCallback*>(quarn_delegate_new(
            QuarnClassOf<M::CameraCallback>, r.counter, quarn_class_method_from_name(k, "Seen", 1)));
        quarn_gc_handle_new(r.handler, false);
        // With this static holding a single delegate, one FireOnPreRender should add exactly 1 to
        // the counter.
        M::Camera_Statics()->onPreRender = r.handler;
        r.camera = static_cast<M::Camera*>(quarn_object_new(QuarnClassOf<M::Camera>));
        quarn_gc_handle_new(r.camera, false);
        // Looked up once here, so the timed loop measures the invocation and not a search by name.
        r.fire = quarn_class_method_from_name(QuarnClassOf<M::Camera>, "FireOnPreRender", 1);

        r.generator = static_cast<M::TextGenerator*>(quarn_object_new(QuarnClassOf<M::TextGenerator>));
        quarn_gc_handle_new(r.generator, false);
        M::TextGenerator_ctor(r.generator);
        r.text = quarn_string_new("The quick brown fox");
        quarn_gc_handle_new(r.text, false);
        r.settings.color = M::Color{1, 0.5f, 0.25f, 1};
        r.settings.scaleFactor = 1;
        r.settings.lineSpacing = 1;
        r.settings.generationExtents = M::Vector2{320, 40};
        r.settings.pivot = M::Vector2{0.5f, 0.5f};
        r.settings.resizeTextMinSize = 10;
        r.settings.resizeTextMaxSize = 40;
        // Besides filling the cache, this call leaves the settings in m_LastSettings, which the
        // reference benchmark reads. It must run before either text benchmark starts.
        M::TextGenerator_Populate(r.generator, r.text, r.settings); // the one generation
        return r;
    }();
    return w;
}

void BM_FireOnPreRender(benchmark::State& state)
{
    World& w = GetWorld();
    // The library may run this function several times with different iteration counts. Without the
    // reset, calls from an earlier run would be added and the ratio would exceed 1.
    w.counter->calls = 0;
    // Holds the object pointer itself, as the camera is a reference type; the receiver passed to
    // quarn_invoke is null.
    void* args[] = {w.camera};
    for (auto _ : state)
    {
        // Cleared for each call, so an exception from one iteration cannot be mistaken for one
        // from the next.
        QuarnException* exception = nullptr;
        quarn_invoke(w.fire, nullptr, args, &exception);
        benchmark::DoNotOptimize(exception);
    }
    state.counters["calls"] = w.counter->calls / double(state.iterations());
}
BENCHMARK(BM_FireOnPreRender);

void BM_FireOnPreRender_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    w.counter->calls = 0;
    M::Camera* camera = w.camera;
    for (auto _ : state)
    {
        // Makes the compiler treat the pointer as used and possibly changed, so it has less
        // freedom to collapse the loop into one addition.
        benchmark::DoNotOptimize(camera);
        Counter_Seen(w.counter, camera);
    }
    state.counters["calls"] = w.counter->calls / double(state.iterations());
}
// reference: the managed handler called directly
BENCHMARK(BM_FireOnPreRender_Reference);

void BM_TextGeneratorPopulateCached(benchmark::State& state)
{
    World& w = GetWorld();
    int hits = 0;
    for (auto _ : state)
    {
        // A new copy each time, then hidden from the optimiser, so the comparison cannot be
        // settled at compile time or moved out of the loop. The reference makes the same copy,
        // which keeps its cost equal on both sides.
        M::TextGenerationParams settings = w.settings;
        benchmark::DoNotOptimize(settings);
        // True adds 1, so a result of 1 means that each iteration succeeded.
        hits += M::TextGenerator_Populate(w.generator, w.text, settings);
    }
    state.counters["result"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_TextGeneratorPopulateCached);

// The same comparison written plainly: every field, floats within the approximate bound.
bool Near(float a, float b)
{
    return M::Mathf_Approximately(a, b);
}
bool SameRequest(const M::TextGenerationParams& a, const M::TextGenerationParams& b)
{
    // The chain stops at the first difference, so equal records are the longest path, and that is
    // the one measured here. Fonts are compared by identity, not by content.
    return Near(a.color.r, b.color.r) && Near(a.color.g, b.color.g) && Near(a.color.b, b.color.b) &&
           Near(a.color.a, b.color.a) && a.fontSize == b.fontSize && Near(a.scaleFactor, b.scaleFactor) &&
           a.resizeTextMinSize == b.resizeTextMinSize && a.resizeTextMaxSize == b.resizeTextMaxSize &&
           Near(a.lineSpacing, b.lineSpacing) && a.fontStyle == b.fontStyle && a.richText == b.richText &&
           a.textAnchor == b.textAnchor && a.alignByGeometry == b.alignByGeometry &&
           a.resizeTextForBestFit == b.resizeTextForBestFit && a.updateBounds == b.updateBounds &&
           a.horizontalOverflow == b.horizontalOverflow && a.verticalOverflow == b.verticalOverflow &&
           Near(a.generationExtents.x, b.generationExtents.x) && Near(a.generationExtents.y, b.generationExtents.y) &&
           Near(a.pivot.x, b.pivot.x) && Near(a.pivot.y, b.pivot.y) &&
           a.generateOutOfBounds == b.generateOutOfBounds && a.font == b.font;
}

void BM_TextGeneratorPopulateCached_Reference(benchmark::State& state)
{
    World& w = GetWorld();
    // Copied from the generator after GetWorld has populated it, so the comparison is against what
    // the generation stored and not against w.settings itself.
    const M::TextGenerationParams last = w.generator->m_LastSettings;
    int hits = 0;
    for (auto _ : state)
    {
        M::TextGenerationParams settings = w.settings;
        benchmark::DoNotOptimize(settings);
        hits += SameRequest(settings, last);
    }
    state.counters["result"] = double(hits) / double(state.iterations());
}
// reference: the two parameter records compared field by field in C++
BENCHMARK(BM_TextGeneratorPopulateCached_Reference);
} // namespace
