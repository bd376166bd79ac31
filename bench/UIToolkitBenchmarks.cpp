// The UI toolkit's event chain: 100 000 chains built from a leaf six levels deep into the
// dispatcher's one chain list, beside the same parent walk over the engine's transforms
// into a reserved std::vector. After warm-up the chain allocates nothing on the managed heap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/EventDispatch.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace
{
constexpr int kChains = 100000;
constexpr int kDepth = 6;

struct World
{
    GameObject* leaf = nullptr;
    OrvexEngine::GameObject* leafWrapper = nullptr;

    World()
    {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineUIAssembly();
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetOrvexEngineUIImage()});
        StartScriptComponentClasses(&RegisterClass_MonoManager);
        auto* mono =
            static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        LoadCoreScriptingClasses(mono->GetCoreScriptingClasses());
        mono->RebuildClassIDToScriptingClass();
        SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);

        GameObject* parent = nullptr;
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
            links += chain->size;
        }
        benchmark::DoNotOptimize(chain->items);
    }
    const size_t grown = quarn_gc_allocated_bytes() - before;
    state.counters["gc_bytes"] = double(grown);
    if (grown != 0)
        state.SkipWithError("building the chain allocated on the managed heap");
    state.SetLabel("links " + std::to_string(links / (state.iterations() ? state.iterations() : 1)));
    state.SetItemsProcessed(state.iterations() * kChains);
}

void BM_BuildEventChain_Reference(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<Transform*> chain;
    chain.reserve(30);
    int64_t links = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kChains; ++i)
        {
            chain.clear();
            for (Transform* t = &world.leaf->GetTransform(); t; t = t->GetParent())
                chain.push_back(t);
            links += int64_t(chain.size());
        }
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetLabel("links " + std::to_string(links / (state.iterations() ? state.iterations() : 1)));
    state.SetItemsProcessed(state.iterations() * kChains);
}
} // namespace

// target: <= 2x
BENCHMARK(BM_BuildEventChain);
// reference: the same parent walk over the engine's transforms into a reserved std::vector
BENCHMARK(BM_BuildEventChain_Reference);
