#pragma once
// The behaviour managers: global lists of behaviours walked once per pass, calling
// Update, FixedUpdate or LateUpdate in ascending execution-order key, insertion order
// within a key. A behaviour may be added or removed at any moment, also from inside its
// own call, without disturbing the walk; a pass allocates nothing. Main thread only.
#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Objects/ListNode.h"

class Behaviour;

class BehaviourPassWalk;

/// A call a pass can make for a member without entering it. The member sets it when the
/// call is all its update step would do (every check of the step passes, and stays so while
/// the member is in the list) and takes it back as soon as that stops being so. The pass
/// hands the walk to the runner at such a member; the runner calls it and the members after
/// it that share the runner, and returns at the first other one, so that what each call
/// costs besides the call itself is paid once a run.
struct BehaviourDirectCall
{
    typedef void (*Runner)(BehaviourPassWalk& walk);
    Runner runner = nullptr;
    void* method = nullptr;
    void* target = nullptr;
    int context = 0;
};

class BehaviourListNode : public ListNode<Behaviour>
{
public:
    explicit BehaviourListNode(Behaviour* owner = nullptr) : ListNode<Behaviour>(owner) {}
    BehaviourDirectCall direct;
    /// Set when a run of direct calls reaches the node, so that a run whose list changed
    /// under it can tell the members it already called from those still to come.
    uint64_t runStamp = 0;
};

/// The walk of one group's running list in a pass, SafeListIterator's: the members are
/// taken into a private list and handed back one by one, so one unlinked before its turn
/// is not visited and one inserted lands in the running list only. Behaviours made one
/// after another sit at a near-constant stride, so fetching a few strides ahead breaks the
/// chain of dependent loads a list walk otherwise is; a wrong guess only wastes a fetch.
class BehaviourPassWalk
{
public:
    explicit BehaviourPassWalk(List<Behaviour>& running) : m_Running(running) { running.SpliceAllTo(m_Walk); }
    BehaviourPassWalk(const BehaviourPassWalk&) = delete;
    BehaviourPassWalk& operator=(const BehaviourPassWalk&) = delete;

    /// The member whose turn is next, null at the end. Every node of a manager's lists is
    /// a BehaviourListNode (InsertBehaviour takes no other).
    BehaviourListNode* Front() const { return static_cast<BehaviourListNode*>(m_Walk.front()); }
    /// Puts the front member back at the end of the running list before its call; returns
    /// the distance a few members ahead, for the caller's own fetches.
    uintptr_t TakeFront()
    {
        const uintptr_t here = reinterpret_cast<uintptr_t>(m_Walk.front());
        m_Walk.MoveFrontToBackOf(m_Running);
        const uintptr_t ahead = m_Previous ? kPrefetchStrides * (here - m_Previous) : 0;
        m_Previous = here;
        __builtin_prefetch(reinterpret_cast<const void*>(here + ahead));
        return ahead;
    }

    /// For a runner that calls members in place: the members from the front through last
    /// were called; they go back to the running list at once.
    void TakeThrough(BehaviourListNode& last) { m_Walk.SpliceFrontThroughTo(last, m_Running); }
    /// The same after the list changed under the runner (a member it called may be gone):
    /// the leading members carrying the run's stamp are the called ones.
    void TakeStamped(uint64_t stamp)
    {
        while (BehaviourListNode* node = Front())
        {
            if (node->runStamp != stamp)
                return;
            m_Walk.MoveFrontToBackOf(m_Running);
        }
    }
    /// A stamp no member carries yet.
    static uint64_t NewRunStamp() { return ++s_RunStamps; }
    /// For a runner stepping from node to next: fetches a few of next's strides ahead.
    static void PrefetchAhead(const BehaviourListNode& node, const BehaviourListNode* next)
    {
        const uintptr_t here = reinterpret_cast<uintptr_t>(next);
        __builtin_prefetch(
            reinterpret_cast<const void*>(here + kPrefetchStrides * (here - reinterpret_cast<uintptr_t>(&node))));
    }
    /// The member after node (one still in the walk), null at the end.
    BehaviourListNode* After(const BehaviourListNode& node) const
    {
        return static_cast<BehaviourListNode*>(m_Walk.NextOf(node));
    }

private:
    static inline uint64_t s_RunStamps = 0;
    static constexpr uintptr_t kPrefetchStrides = 6;
    List<Behaviour> m_Walk;
    List<Behaviour>& m_Running;
    uintptr_t m_Previous = 0;
};

/// A node from the shared node pool, where the nodes of one manager's members lie packed
/// together, a cache line each, so that a pass walks consecutive memory rather than one
/// line in every member. Any thread (behaviours are also made while loading).
BehaviourListNode* NewPooledBehaviourListNode(Behaviour* owner);
/// Unlinks the node and gives it back; null is ignored.
void DeletePooledBehaviourListNode(BehaviourListNode* node);

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    /// Frees the groups; the behaviours' nodes are expected to be unlinked by then.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    /// Into the pending list of the key's group (created on first use); a node already in
    /// a list is unlinked first. It is first called in the next pass.
    void InsertBehaviour(BehaviourListNode& node, int executionOrder);
    /// Every group's pending list onto the end of its running list, keys ascending.
    void MergePendingLists();
    bool IsEmpty() const;

protected:
    struct Group
    {
        List<Behaviour>* running;
        List<Behaviour>* pending;
    };
    template <class Call>
    void CommonUpdate(Call call);

    std::map<int, Group, std::less<int>, stl_allocator<std::pair<const int, Group>, kMemManager>> m_Groups;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};
/// Walks with Behaviour::Update, late in the frame; no component here joins it.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
BaseBehaviourManager& GetUpdateManager();
/// True between the Behaviour class's initialisation and clean-up.
bool AreBehaviourManagersCreated();

void CreateBehaviourManagers();
void DestroyBehaviourManagers();
