// Script components per frame: one Update pass over 10 000 behaviours whose script has an
// empty Update, beside 10 000 indirect C++ calls; and one broadcast of a message by name
// through a 200-part hierarchy, as SendMessage and BroadcastMessage walk it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Builds one world of scripted GameObjects on first use and times two ways of reaching script
// methods: the manager's pass over its behaviours, and a recursive walk that looks the method up
// by name on each part. World registers the script class, fills the flat set of behaviours, runs
// one pass, and then builds the hierarchy. A shared ping counter lets the broadcast check that its
// calls arrived, and a set of plain C++ virtual objects gives the scale for the update pass.
constexpr int kBehaviours = 10000;
constexpr int kBehavioursPerObject = 100;
constexpr int kHierarchyParts = 200;

struct BenchScript : OrvexEngine::MonoBehaviour
{
};
int64_t s_Pings = 0;
void BenchScript_Update(BenchScript*) {}
void BenchScript_OnPing(BenchScript*)
{
    ++s_Pings;
}

GameObject& MakeGameObject()
{
    return CreateGameObject("", "Transform", nullptr);
}

struct World
{
    QuarnClass* script = nullptr;
    GameObject* hierarchyRoot = nullptr;

    World()
    {
        StartScriptComponentClasses();

        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        QuarnImage* image = quarn_assembly_image(quarn_register_assembly("BenchScripts.dll"));
        script = QuarnDeclareClass<BenchScript>(image, "Bench", "EmptyUpdate")
                     .Parent(QuarnClassOf<OrvexEngine::MonoBehaviour>)
                     .Method("Update", &BenchScript_Update)
                     .Method("OnPing", &BenchScript_OnPing);
        SetScriptingAssemblyImages({GetOrvexEngineImage(), image});

        // 10000 / 100 = 100 objects. The division must leave no remainder, or fewer behaviours are
        // made than the item count reports.
        for (int i = 0; i < kBehaviours / kBehavioursPerObject; ++i)
        {
            GameObject& gameObject = MakeGameObject();
            for (int j = 0; j < kBehavioursPerObject; ++j)
                AddScriptComponent(gameObject, script);
        }
        // The first pass runs the Start steps; the measured passes are steady frames.
        GetBehaviourManager().Update();

        // A chain of ten-part branches under one root.
        hierarchyRoot = &MakeGameObject();
        AddScriptComponent(*hierarchyRoot, script);
        Transform* branch = &hierarchyRoot->GetTransform();
        // Parts 1, 11, 21 and so on hang from the root and the rest from the part before, so 2 to
        // 10 go down from 1. Counting stops at 199, which leaves the last of the 20 branches, the
        // one from 191, with nine parts.
        for (int i = 1; i < kHierarchyParts; ++i)
        {
            GameObject& part = MakeGameObject();
            AddScriptComponent(part, script);
            part.GetTransform().SetParent(i % 10 == 1 ? &hierarchyRoot->GetTransform() : branch);
            branch = &part.GetTransform();
        }
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

/// What BroadcastMessage does for a parameterless message: every script component of the
/// GameObject and its descendants, the method found by name and called.
void Broadcast(Transform& transform, const char* name)
{
    GameObject& gameObject = *transform.GetGameObjectPtr();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // The class ID must match exactly, which is what makes the cast below valid.
        if (gameObject.GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour))
            continue;
        auto& behaviour = static_cast<MonoBehaviour&>(gameObject.GetComponentAtIndex(i));
        if (ScriptingMethodPtr method = behaviour.FindMethod(name))
            behaviour.InvokeMethodOrCoroutine(method, nullptr);
    }
    // Children come after the object's own scripts, so the walk is depth first, with parents ahead
    // of their descendants.
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        Broadcast(transform.GetChild(i), name);
}

void BM_BehaviourUpdate10k(benchmark::State& state)
{
    GetWorld();
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(BM_BehaviourUpdate10k);

struct Updatable
{
    virtual ~Updatable() = default;
    virtual void Update() = 0;
};
struct EmptyUpdatable : Updatable
{
    // Kept out of line and given a memory clobber, so that the compiler neither folds the empty
    // body into the loop nor drops the call.
    __attribute__((noinline)) void Update() override { benchmark::ClobberMemory(); }
};

void BM_BehaviourUpdate10k_Reference(benchmark::State& state)
{
    std::vector<std::unique_ptr<Updatable>> objects;
    for (int i = 0; i < kBehaviours; ++i)
        objects.push_back(std::make_unique<EmptyUpdatable>());
    for (auto _ : state)
        for (const auto& object : objects)
        {
            Updatable* target = object.get();
            // Hides where the pointer came from, so the compiler cannot prove the object's type
            // and turn the virtual call into a direct one.
            benchmark::DoNotOptimize(target);
            target->Update();
        }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
// reference: 10,000 indirect C++ calls
BENCHMARK(BM_BehaviourUpdate10k_Reference);

void BM_BroadcastMessage200(benchmark::State& state)
{
    World& world = GetWorld();
    // The counter is never reset and the benchmark may run several times with different iteration
    // counts, so the pings made earlier are subtracted.
    const int64_t before = s_Pings;
    for (auto _ : state)
        Broadcast(world.hierarchyRoot->GetTransform(), "OnPing");
    const int64_t calls = s_Pings - before;
    // Each of the 200 parts, root included, has one script: 1000 iterations must add 200000 pings.
    if (calls != state.iterations() * kHierarchyParts)
        state.SkipWithError("a part missed the broadcast");
    // kIsRate divides the count by the elapsed time, giving script calls per second.
    state.counters["calls"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BroadcastMessage200);
} // namespace
