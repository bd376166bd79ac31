// The UI toolkit beside plain code over the same engine objects; after warm-up none of the
// toolkit's runs allocates on the managed heap:
// - the event chain: 100 000 chains built from a leaf six levels deep into the dispatcher's
//   one chain list, beside the same parent walk into a reserved std::vector;
// - dispatch: 100 000 pointer-down events to an object with two handlers and a disabled
//   one, beside the two handler calls made directly;
// - the vertex helper: 10 000 quads appended and filled into one mesh, beside the same
//   vertices written into plain arrays and set on the mesh by the engine's array setters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/Graphics/VertexHelper.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Platform/Quarn/QuarnCallSites.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kChains = 100000;
constexpr int kDepth = 6;
constexpr int kDispatches = 100000;
constexpr int kQuads = 10000;

/// The pointer-down handler of the dispatch benchmark.
struct PressCounter : M::MonoBehaviour
{
};
// Reset after the warm-up and compared with the expected count after the dispatch loop, which
// shows that the handlers really ran.
int64_t s_Presses = 0;
void PressCounter_Press(PressCounter*, UI::PointerEventRecord*)
{
    ++s_Presses;
}

void RegisterBenchClasses()
{
    RegisterClass_MonoManager();
    RegisterClass_Mesh();
}

struct World
{
    GameObject* leaf = nullptr;
    OrvexEngine::GameObject* leafWrapper = nullptr;
    OrvexEngine::GameObject* pressTarget = nullptr;
    QuarnObject* handlers[2] = {};
    UI::PointerEventRecord* press = nullptr;

    World()
    {
        // The image has to exist before a class is declared in it, and the class is declared
        // before scripting starts with that image.
        QuarnImage* bench = StartUIBenchRuntime("UIToolkitBench.dll");
        // Deriving from MonoBehaviour lets the class be added as a component. The interface is the
        // one DispatchEvent is asked for, and its call ends in PressCounter_Press.
        QuarnClass* counter = QuarnDeclareClass<PressCounter>(bench, "Bench", "PressCounter")
                                  .Parent(QuarnClassOf<M::MonoBehaviour>)
                                  .Interface(QuarnClassOf<UI::IPointerDownReceiver>)
                                  .Virtual("OnPointerPressed", &PressCounter_Press);
        StartUIBenchScripting(bench, &RegisterBenchClasses);

        GameObject* parent = nullptr;
        // Each new level hangs under the one before; the first has no parent and stays the root.
        // After the loop, parent is the deepest of the six, the leaf from which both chain
        // benchmarks walk upwards.
        for (int i = 0; i < kDepth; ++i)
        {
            GameObject& level = CreateGameObject("", "Transform", nullptr);
            if (parent)
                level.GetTransform().SetParent(&parent->GetTransform());
            parent = &level;
        }
        leaf = parent;
        leafWrapper = static_cast<OrvexEngine::GameObject*>(GetOrCreateScriptingWrapper(leaf));
        quarn_gc_handle_new(leafWrapper, false);

        GameObject& target = CreateGameObject("", "Transform", nullptr);
        // Three components go on the target, the middle one disabled. The handlers array leaves
        // that one out, so the reference makes the same two calls that a dispatch is expected to
        // make.
        handlers[0] = GetOrCreateScriptingWrapper(&AddScriptComponent(target, counter));
        AddScriptComponent(target, counter, false);
        handlers[1] = GetOrCreateScriptingWrapper(&AddScriptComponent(target, counter));
        pressTarget = static_cast<OrvexEngine::GameObject*>(GetOrCreateScriptingWrapper(&target));
        quarn_gc_handle_new(pressTarget, false);
        // One record serves all the dispatches, so making records does not show up in the heap
        // count.
        press = UI::NewPointerEventRecord(nullptr);
        quarn_gc_handle_new(press, false);
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_BuildEventChain(benchmark::State& state)
{
    World& world = GetWorld();
    namespace UI = OrvexEngine::UI;
    QuarnList* chain = UI::EventDispatch_ChainList();
    UI::BuildEventChain(world.leafWrapper, chain); // warm-up: every wrapper exists now
    const size_t before = quarn_gc_allocated_bytes();
    int64_t links = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kChains; ++i)
        {
            UI::BuildEventChain(world.leafWrapper, chain);
            // Summing the lengths gives the label a figure to set beside the reference's, which
            // shows whether both walks cover the same number of levels.
            links += chain->size;
        }
        benchmark::DoNotOptimize(chain->items);
    }
    const size_t grown = quarn_gc_allocated_bytes() - before;
    state.counters["gc_bytes"] = double(grown);
    // A single byte fails the run: the chain has to be built from wrappers and list storage that
    // already exist.
    if (grown != 0)
        state.SkipWithError("building the chain allocated on the managed heap");
    // The average is per iteration, that is, over 100 000 chains; the inner test avoids a division
    // by zero when no iteration ran.
    state.SetLabel("links " + std::to_string(links / (state.iterations() ? state.iterations() : 1)));
    state.SetItemsProcessed(state.iterations() * kChains);
}

void BM_BuildEventChain_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<Transform*> chain;
    // Room for 30 is well above the six levels, and clear() keeps the capacity, so no push_back
    // allocates within the loop.
    chain.reserve(30);
    int64_t links = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kChains; ++i)
        {
            chain.clear();
            for (Transform* t = &world.leaf->GetTransform(); t; t = t->GetParent())
                chain.push_back(t);
            // There are six transforms from leaf to root, so one iteration adds 600 000.
            links += int64_t(chain.size());
        }
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetLabel("links " + std::to_string(links / (state.iterations() ? state.iterations() : 1)));
    state.SetItemsProcessed(state.iterations() * kChains);
}
void BM_DispatchEvent(benchmark::State& state)
{
    World& world = GetWorld();
    UI::EventFunctor<UI::IPointerDownReceiver>* functor = UI::EventDispatch_get_pointerDownFunctor();
    UI::DispatchEvent<UI::IPointerDownReceiver>(world.pressTarget, world.press, functor); // warm-up: pools filled
    const size_t before = quarn_gc_allocated_bytes();
    // The warm-up dispatch has already counted its presses, so the counter starts again here, or
    // the exact comparison below would fail.
    s_Presses = 0;
    for (auto _ : state)
        for (int i = 0; i < kDispatches; ++i)
            benchmark::DoNotOptimize(UI::DispatchEvent<UI::IPointerDownReceiver>(world.pressTarget, world.press, functor));
    const size_t grown = quarn_gc_allocated_bytes() - before;
    state.counters["gc_bytes"] = double(grown);
    if (grown != 0)
        state.SkipWithError("dispatch allocated on the managed heap");
    // Two presses per dispatch make 200 000 an iteration. The test is for equality, so a call to
    // the disabled component on top of these would fail it as well.
    if (s_Presses != int64_t(state.iterations()) * kDispatches * 2)
        state.SkipWithError("not every dispatch reached both handlers");
    state.SetItemsProcessed(state.iterations() * kDispatches);
}

void BM_DispatchEvent_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    s_Presses = 0;
    // Slot 0 of the interface is called on the two stored handlers, with no search for components
    // and no test of whether they are enabled.
    for (auto _ : state)
        for (int i = 0; i < kDispatches; ++i)
            for (QuarnObject* handler : world.handlers)
                quarn_call_interface<void>(0, QuarnClassOf<UI::IPointerDownReceiver>, handler, world.press);
    benchmark::DoNotOptimize(s_Presses);
    state.SetItemsProcessed(state.iterations() * kDispatches);
}

/// One quad's corners, each channel set.
M::UIVertex QuadCorner(int i)
{
    // The low bit of i is x and the next one y, so 0 to 3 give (0,0), (1,0), (0,1) and (1,1).
    const float x = float(i & 1), y = float(i >> 1);
    // uv1 is uv0 with its axes swapped, so the two channels hold different data at corners 1 and
    // 2.
    return {M::Vector3{x, y, 0}, M::Vector3{0, 0, -1}, M::Color32{255, 128, 64, 255},
            M::Vector2{x, y},    M::Vector2{y, x},    M::Vector4{1, 0, 0, -1}};
}

/// Mesh wrappers of the fill benchmarks, kept for the program.
M::Mesh* NewHeldMesh()
{
    M::Mesh* mesh = M::Mesh_ctor();
    // The handle is not kept, so each call leaves one more mesh alive for good; the callers
    // therefore make theirs before the timed loop.
    quarn_gc_handle_new(mesh, false);
    return mesh;
}

void BM_VertexHelperFill(benchmark::State& state)
{
    // Called for its effect: it starts the runtime and scripting if no earlier benchmark has, as
    // when a filter selects this one alone.
    GetWorld();
    M::Mesh* mesh = NewHeldMesh();
    QuarnArray* quad = quarn_array_new(QuarnClassOf<M::UIVertex>, 4);
    quarn_gc_handle_new(quad, false);
    for (int i = 0; i < 4; ++i)
        quad->Data<M::UIVertex>()[i] = QuadCorner(i);
    UI::VertexHelper* helper = UI::VertexHelper_ctor();
    quarn_gc_handle_new(helper, false);
    // The first round has to grow the helper's lists to 40 000 vertices, so the baseline is read
    // at its end and not before the loop.
    size_t before = 0;
    bool first = true;
    for (auto _ : state)
    {
        UI::VertexHelper_Clear(helper);
        for (int q = 0; q < kQuads; ++q)
            UI::VertexHelper_AddUIVertexQuad(helper, quad);
        UI::VertexHelper_FillMesh(helper, mesh);
        if (first)
            before = quarn_gc_allocated_bytes(); // the lists have grown now
        first = false;
    }
    // Taken before Mesh_get_vertices below, which hands back a managed array that is no part of
    // the fill.
    const size_t grown = quarn_gc_allocated_bytes() - before;
    state.counters["gc_bytes"] = double(grown);
    if (grown != 0)
        state.SkipWithError("the fill allocated on the managed heap after the first round");
    if (quarn_array_length(M::Mesh_get_vertices(mesh)) != kQuads * 4)
        state.SkipWithError("the mesh lacks vertices");
    UI::VertexHelper_Dispose(helper);
    state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_VertexHelperFill_Reference(benchmark::State& state)
{
    GetWorld();
    // The reference works on the native mesh behind a wrapper made the same way as the helper's,
    // so both fill the same kind of object.
    Mesh& mesh = *static_cast<Mesh*>(GetCachedPtrFromScriptingObject(NewHeldMesh()));
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uv0, uv1;
    std::vector<Vector4f> tangents;
    std::vector<uint32_t> indices;
    for (auto _ : state)
    {
        // Clearing keeps the capacity, so from the second round on the vectors no longer allocate,
        // much like the helper's reused lists.
        positions.clear(), normals.clear(), colors.clear(), uv0.clear(), uv1.clear(), tangents.clear();
        indices.clear();
        for (int q = 0; q < kQuads; ++q)
        {
            // Taken before the four corners are pushed, so it is the index of the quad's first
            // vertex: for q = 2 it is 8, and the indices below are 8, 9, 10, 10, 11, 8.
            const uint32_t s = uint32_t(positions.size());
            for (int i = 0; i < 4; ++i)
            {
                const M::UIVertex v = QuadCorner(i);
                positions.push_back(Vector3f(v.position.x, v.position.y, v.position.z));
                colors.push_back(ColorRGBA32(v.color.r, v.color.g, v.color.b, v.color.a));
                uv0.push_back(Vector2f(v.uv0.x, v.uv0.y));
                uv1.push_back(Vector2f(v.uv1.x, v.uv1.y));
                normals.push_back(Vector3f(v.normal.x, v.normal.y, v.normal.z));
                tangents.push_back(Vector4f(v.tangent.x, v.tangent.y, v.tangent.z, v.tangent.w));
            }
            for (uint32_t k : {s, s + 1, s + 2, s + 2, s + 3, s})
                indices.push_back(k);
        }
        // The old contents go first, then come the vertex channels and last the triangles, whose
        // indices refer to those vertices. The bounds depend on the positions, so they are
        // recalculated at the end.
        mesh.Clear(true);
        const uint32_t n = uint32_t(positions.size());
        mesh.SetVertices(positions.data(), n);
        mesh.SetColors(colors.data(), n);
        mesh.SetUV(0, uv0.data(), n);
        mesh.SetUV(1, uv1.data(), n);
        mesh.SetNormals(normals.data(), n);
        mesh.SetTangents(tangents.data(), n);
        mesh.SetTriangles(indices.data(), uint32_t(indices.size()), 0);
        mesh.RecalculateBounds();
    }
    // 10 000 quads of four corners leave 40 000 vertices, the same figure the helper's mesh is
    // checked for.
    if (mesh.GetVertexCount() != uint32_t(kQuads * 4))
        state.SkipWithError("the mesh lacks vertices");
    state.SetItemsProcessed(state.iterations() * kQuads);
}
} // namespace

// target: <= 2x
BENCHMARK(BM_BuildEventChain);
// reference: the same parent walk over the engine's transforms into a reserved std::vector
BENCHMARK(BM_BuildEventChain_Reference);
// target: <= 1.5x
BENCHMARK(BM_DispatchEvent);
// reference: the two handlers' pointer-down calls made directly through the interface's slot
BENCHMARK(BM_DispatchEvent_Reference);
// target: <= 1.3x
BENCHMARK(BM_VertexHelperFill);
// reference: the same vertices written into plain arrays and set by the engine mesh's array setters
BENCHMARK(BM_VertexHelperFill_Reference);
