/*
 * Runs the per-frame calls of behaviours from lists grouped by execution order, and owns the four
 * managers and the shared node pool. InsertBehaviour puts a node in its group's pending list; the
 * next pass merges pending into running, then walks the groups and calls each member or lets a
 * direct-call runner do it. The pool has a lock because nodes are made on any thread, whereas the
 * lists and manager pointers have none. CreateBehaviourManagers must come before the Get functions
 * are used.
 */
#include "Runtime/Objects/BehaviourManager.h"

#include <cstdint>
#include <new>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/MemoryPool.h"
#include "Runtime/Objects/Behaviour.h"

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
UpdateManager* s_UpdateManager = nullptr;
constexpr int kNodeBytes = 64;
// The pool hands out blocks of this fixed size, so a node that grows past it would overrun its
// neighbour.
static_assert(sizeof(BehaviourListNode) <= kNodeBytes);

struct NodePool
{
    Mutex mutex;
    MemoryPool pool{false, "BehaviourListNodes", kNodeBytes, 16 * 1024, kMemBaseObject, kNodeBytes};
};
// Never destroyed: behaviours may outlive any static destructor's turn.
NodePool& GetNodePool()
{
    alignas(NodePool) static unsigned char storage[sizeof(NodePool)];
    // Placement new into static storage registers no destructor, and the language makes this first
    // initialisation thread-safe.
    static NodePool* pool = new (storage) NodePool();
    return *pool;
}
} // namespace

BehaviourListNode* NewPooledBehaviourListNode(Behaviour* owner)
{
    NodePool& nodes = GetNodePool();
    void* memory;
    {
        // Only the pool is shared, so the node is constructed after the lock is released.
        AutoLock lock(nodes.mutex);
        memory = nodes.pool.Allocate();
    }
    return memory ? new (memory) BehaviourListNode(owner) : nullptr;
}

void DeletePooledBehaviourListNode(BehaviourListNode* node)
{
    if (!node)
        return;
    node->~BehaviourListNode();
    NodePool& nodes = GetNodePool();
    AutoLock lock(nodes.mutex);
    nodes.pool.Deallocate(node);
}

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
    // A node sits in one list at a time, so inserting it again under another key moves it, and its
    // turn waits for the next pass.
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
    // Members still waiting in a walk's private list are in neither of these, so they are not
    // counted during a pass.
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
    // during the walk is safe; it holds only pending nodes and calls nothing now. A member
    // with a direct call is not entered at all: its runner reads the node alone.
    for (auto& entry : m_Groups)
    {
        BehaviourPassWalk walk(*entry.second.running);
        while (BehaviourListNode* node = walk.Front())
        {
            // The runner has to take at least this member off the walk; otherwise Front returns it
            // again and the loop never ends.
            if (BehaviourDirectCall::Runner runner = node->direct.runner)
            {
                runner(walk);
                continue;
            }
            // The node goes back to the running list before the call, and is not touched after it,
            // because the call may unlink or delete its own member.
            const uintptr_t ahead = walk.TakeFront();
            Behaviour* behaviour = node->GetData();
            // Nodes packed 64 bytes apart give 6 * 64 = 384 bytes ahead; the first member gives 0.
            // The address may be no real object, which is harmless because a prefetch does not
            // fault.
            __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(behaviour) + ahead));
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
    // One pointer answers for all four, since they are created and destroyed together.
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
    // Cleared so that AreBehaviourManagersCreated turns false and a later CreateBehaviourManagers
    // builds new ones instead of returning early.
    s_BehaviourManager = nullptr;
    s_FixedBehaviourManager = nullptr;
    s_LateBehaviourManager = nullptr;
    s_UpdateManager = nullptr;
}
