// The pointer module's hover walk beside plain code: one pointer alternates between the
// leaves of two six-level branches under one root, so each move exits five objects and
// enters five, every object carrying an enter and an exit receiver. The toolkit's run goes
// through the module's ProcessPointerMove and must not allocate on the managed heap after
// warm-up; the reference walks plain C++ parent pointers to the shared ancestor with direct
// virtual calls and a reserved hovered list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Managed/OrvexEngine.UI/Events/EventReceivers.h"
#include "Managed/OrvexEngine.UI/Events/EventSystem.h"
#include "Managed/OrvexEngine.UI/Events/PointerModule.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "bench/BenchUIWorld.h"

namespace
{
namespace UI = OrvexEngine::UI;
namespace M = OrvexEngine;

constexpr int kMoves = 10000;
constexpr int kDepth = 6;

int64_t s_Events = 0;

struct HoverCounter : M::MonoBehaviour
{
};
void HoverCounter_Enter(HoverCounter*, UI::PointerEventRecord*)
{
    ++s_Events;
}
void HoverCounter_Exit(HoverCounter*, UI::PointerEventRecord*)
{
    ++s_Events;
}

/// A pointer module that does nothing of its own each frame.
struct BenchModule : UI::PointerModule
{
};
void BenchModule_ctor(BenchModule* self)
{
    UI::PointerModule_ctor(self);
}
void BenchModule_Process(BenchModule*) {}

void RegisterBenchClasses()
{
    RegisterClass_MonoManager();
}

struct World
{
    UI::PointerModule* module = nullptr;
    UI::PointerEventRecord* record = nullptr;
    M::GameObject* leaves[2] = {};

    World()
    {
        QuarnImage* bench = StartUIBenchRuntime("UIPointerBench.dll");
        QuarnClass* counter = QuarnDeclareClass<HoverCounter>(bench, "Bench", "HoverCounter")
                                  .Parent(QuarnClassOf<M::MonoBehaviour>)
                                  .Interface(QuarnClassOf<UI::IPointerEnterReceiver>)
                                  .Interface(QuarnClassOf<UI::IPointerExitReceiver>)
                                  .Virtual("OnPointerEntered", &HoverCounter_Enter)
                                  .Virtual("OnPointerExited", &HoverCounter_Exit);
        QuarnClass* moduleClass =
            QuarnDeclareClass<BenchModule>(bench, "Bench", "BenchModule")
                .Parent(QuarnClassOf<UI::PointerModule>)
                .Method(".ctor", &BenchModule_ctor, kQuarnMethodPublic | kQuarnMethodSpecialName)
                .Virtual("Process", &BenchModule_Process);
        StartUIBenchScripting(bench, &RegisterBenchClasses);

        GameObject& events = CreateGameObject("", "Transform", nullptr);
        auto* system = static_cast<UI::EventSystem*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(events, QuarnClassOf<UI::EventSystem>)));
        module = static_cast<UI::PointerModule*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(events, moduleClass)));
        quarn_gc_handle_new(module, false);

        GameObject& root = CreateGameObject("", "Transform", nullptr);
        AddScriptComponent(root, counter);
        for (M::GameObject*& leaf : leaves)
        {
            GameObject* parent = &root;
            for (int level = 1; level < kDepth; ++level)
            {
                GameObject& node = CreateGameObject("", "Transform", nullptr);
                node.GetTransform().SetParent(&parent->GetTransform());
                AddScriptComponent(node, counter);
                parent = &node;
            }
            leaf = static_cast<M::GameObject*>(GetOrCreateScriptingWrapper(parent));
            quarn_gc_handle_new(leaf, false);
        }
        record = UI::NewPointerEventRecord(system);
        quarn_gc_handle_new(record, false);
    }
};

World& GetWorld()
{
    static World s_World;
    return s_World;
}

void BM_PointerEnterExit(benchmark::State& state)
{
    World& world = GetWorld();
    auto move = [&world](int i)
    {
        world.record->pointerCurrentRaycast.m_GameObject = world.leaves[i & 1];
        UI::PointerModule_ProcessPointerMove(world.module, world.record);
    };
    for (int i = 0; i < 4; ++i) // warm-up: wrappers, pools and the hovered list exist now
        move(i);
    const size_t before = quarn_gc_allocated_bytes();
    s_Events = 0;
    for (auto _ : state)
        for (int i = 0; i < kMoves; ++i)
            move(i);
    const size_t grown = quarn_gc_allocated_bytes() - before;
    state.counters["gc_bytes"] = double(grown);
    if (grown != 0)
        state.SkipWithError("the hover walk allocated on the managed heap");
    if (s_Events != int64_t(state.iterations()) * kMoves * 2 * (kDepth - 1))
        state.SkipWithError("not every move exited and entered each branch object");
    state.SetItemsProcessed(state.iterations() * kMoves);
}

/// The reference's receivers: a node with a parent and direct virtual handlers.
struct Node
{
    Node* parent = nullptr;
    virtual ~Node() = default;
    virtual void OnEnter() { ++s_Events; }
    virtual void OnExit() { ++s_Events; }
};

Node* SharedAncestor(Node* a, Node* b)
{
    for (Node* x = a; x; x = x->parent)
        for (Node* y = b; y; y = y->parent)
            if (x == y)
                return x;
    return nullptr;
}

void BM_PointerEnterExit_Reference(benchmark::State& state)
{
    std::vector<Node> nodes(1 + 2 * (kDepth - 1));
    Node* leaves[2] = {};
    for (int branch = 0; branch < 2; ++branch)
    {
        Node* parent = &nodes[0];
        for (int level = 1; level < kDepth; ++level)
        {
            Node& node = nodes[size_t(branch * (kDepth - 1) + level)];
            node.parent = parent;
            parent = &node;
        }
        leaves[branch] = parent;
    }
    std::vector<Node*> hovered;
    hovered.reserve(16);
    Node* entered = nullptr;
    auto move = [&](Node* target)
    {
        if (entered == target)
            return;
        Node* root = SharedAncestor(entered, target);
        for (Node* n = entered; n && n != root; n = n->parent)
        {
            n->OnExit();
            hovered.erase(std::find(hovered.begin(), hovered.end(), n));
        }
        entered = target;
        for (Node* n = target; n && n != root; n = n->parent)
        {
            n->OnEnter();
            hovered.push_back(n);
        }
    };
    move(leaves[1]);
    s_Events = 0;
    for (auto _ : state)
        for (int i = 0; i < kMoves; ++i)
            move(leaves[i & 1]);
    benchmark::DoNotOptimize(hovered.data());
    state.SetItemsProcessed(state.iterations() * kMoves);
}
} // namespace

// target: <= 3x
BENCHMARK(BM_PointerEnterExit);
// reference: the same shared-ancestor walk over plain C++ parent pointers with direct virtual calls
BENCHMARK(BM_PointerEnterExit_Reference);
