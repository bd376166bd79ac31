#include "Runtime/Objects/BehaviourManager.h"

#include <cstdint>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/Behaviour.h"

namespace
{
constexpr int kPrefetchStrides = 6;

BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& entry : m_Groups)
    {
        ORVEX_DELETE(entry.second.running, kMemManager);
        ORVEX_DELETE(entry.second.pending, kMemManager);
    }
}

void BaseBehaviourManager::InsertBehaviour(BehaviourListNode& node, int executionOrder)
{
    auto it = m_Groups.find(executionOrder);
    if (it == m_Groups.end())
    {
        Group group;
        group.running = ORVEX_NEW(List<Behaviour>, kMemManager)();
        group.pending = ORVEX_NEW(List<Behaviour>, kMemManager)();
        it = m_Groups.emplace(executionOrder, group).first;
    }
    node.RemoveFromList();
    it->second.pending->push_back(node);
}

void BaseBehaviourManager::MergePendingLists()
{
    for (auto& entry : m_Groups)
        entry.second.pending->SpliceAllTo(*entry.second.running);
}

bool BaseBehaviourManager::IsEmpty() const
{
    for (const auto& entry : m_Groups)
        if (!entry.second.running->empty() || !entry.second.pending->empty())
            return false;
    return true;
}

template <class Call>
void BaseBehaviourManager::CommonUpdate(Call call)
{
    MergePendingLists();
    // Groups are never removed and map iterators survive insertions, so a group created
    // during the walk is safe; it holds only pending nodes and calls nothing now.
    // The walk is SafeListIterator's: the members taken into a private list and handed
    // back one by one, so one unlinked before its turn is not visited and one inserted
    // lands in the running list only. Behaviours made one after another sit at a
    // near-constant stride, so fetching a few strides ahead breaks the chain of dependent
    // loads a list walk otherwise is; a wrong guess only wastes a prefetch.
    for (auto& entry : m_Groups)
    {
        List<Behaviour>& running = *entry.second.running;
        List<Behaviour> walk;
        running.SpliceAllTo(walk);
        uintptr_t previous = 0;
        while (BehaviourListNode* node = walk.front())
        {
            walk.MoveFrontToBackOf(running);
            Behaviour* behaviour = node->GetData();
            const uintptr_t here = reinterpret_cast<uintptr_t>(node);
            if (previous)
            {
                const uintptr_t ahead = kPrefetchStrides * (here - previous);
                __builtin_prefetch(reinterpret_cast<const void*>(here + ahead));
                __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(behaviour) + ahead));
            }
            previous = here;
            call(*behaviour);
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.Update(); });
}
void FixedBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.FixedUpdate(); });
}
void LateBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.LateUpdate(); });
}
void UpdateManager::Update()
{
    CommonUpdate([](Behaviour& behaviour) { behaviour.Update(); });
}

BaseBehaviourManager& GetBehaviourManager()
{
    Assert(s_BehaviourManager);
    return *s_BehaviourManager;
}
BaseBehaviourManager& GetFixedBehaviourManager()
{
    Assert(s_FixedBehaviourManager);
    return *s_FixedBehaviourManager;
}
BaseBehaviourManager& GetLateBehaviourManager()
{
    Assert(s_LateBehaviourManager);
    return *s_LateBehaviourManager;
}
BaseBehaviourManager& GetUpdateManager()
{
    Assert(s_UpdateManager);
    return *s_UpdateManager;
}

bool AreBehaviourManagersCreated()
{
    return s_BehaviourManager != nullptr;
}

void CreateBehaviourManagers()
{
    if (s_BehaviourManager)
        return;
    s_BehaviourManager = ORVEX_NEW(BehaviourManager, kMemManager)();
    s_FixedBehaviourManager = ORVEX_NEW(FixedBehaviourManager, kMemManager)();
    s_LateBehaviourManager = ORVEX_NEW(LateBehaviourManager, kMemManager)();
    s_UpdateManager = ORVEX_NEW(UpdateManager, kMemManager)();
}

void DestroyBehaviourManagers()
{
    ORVEX_DELETE(s_BehaviourManager, kMemManager);
    ORVEX_DELETE(s_FixedBehaviourManager, kMemManager);
    ORVEX_DELETE(s_LateBehaviourManager, kMemManager);
    ORVEX_DELETE(s_UpdateManager, kMemManager);
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
    s_UpdateManager = nullptr;
}
